# SPDX-License-Identifier: MIT
# Builds the dist target and checks that its archive lists exactly the files tracked at HEAD, each
# under NAME/.
#
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DGIT=... -DARCHIVE=... -DNAME=... -P release_archive.cmake
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake")

file(REMOVE "${ARCHIVE}")
run("${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target dist)
run("${GIT}" -C "${SOURCE_DIR}" ls-tree -r --name-only HEAD)
string(REGEX MATCHALL "[^\n]+" tracked "${run_output}")
list(TRANSFORM tracked PREPEND "${NAME}/")
list(SORT tracked)
run("${CMAKE_COMMAND}" -E tar tf "${ARCHIVE}")
string(REGEX MATCHALL "[^\n]+" packed "${run_output}")
# The archive lists its folders too; only the files are compared.
list(FILTER packed EXCLUDE REGEX "/$")
list(SORT packed)
require_text("${packed}" "${tracked}" "what ${ARCHIVE} holds")
