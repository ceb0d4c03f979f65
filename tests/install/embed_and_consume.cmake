# SPDX-License-Identifier: MIT
# Builds a parent project that takes Glimmerpane in with add_subdirectory or with FetchContent
# (from an archive of the source tree, made here: no network), then runs the parent's tests and
# its install. The parent's tests must be its own alone, and its install must hold its own files
# alone, in the prefix it chose.
#
# cmake -DMETHOD=add_subdirectory|FetchContent -DSOURCE_DIR=... -DTESTS_DIR=... -DWORK_DIR=...
#       -DCXX=... -DGENERATOR=... -DCTEST=... -DWITH_TEXTURE=ON|OFF -P embed_and_consume.cmake
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake")

start_in_empty_folder("${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")

set(source_args "-DGLIMMERPANE_SOURCE=${SOURCE_DIR}")
if(METHOD STREQUAL "FetchContent")
  # The tree as a release archive holds it: no build folders, no repository.
  file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*" "${SOURCE_DIR}/.*")
  list(FILTER entries EXCLUDE REGEX "^(build.*|out|\\.git)$")
  set(archive "${WORK_DIR}/glimmerpane.tar.gz")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${archive}" -- ${entries}
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not pack ${SOURCE_DIR} into ${archive}")
  endif()
  set(source_args "-DGLIMMERPANE_ARCHIVE=${archive}")
endif()

# The documented form configures without a warning (CMake's CMP0135 on the archive's timestamps).
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${TESTS_DIR}/embedder" -B "${build}"
  -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_INSTALL_PREFIX=${prefix}"
  "-DEMBED_WITH=${METHOD}" ${source_args} "-DCONSUME_TEXTURE=${WITH_TEXTURE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR err MATCHES "CMake (Warning|Deprecation)")
  message(FATAL_ERROR "configuring the parent failed or warned (${status}):\n${out}\n${err}")
endif()
run("${CMAKE_COMMAND}" --build "${build}" -j2)

set(expected_tests "image_consumer")
set(expected_files "bin/image_consumer")
if(WITH_TEXTURE)
  list(APPEND expected_tests "texture_consumer")
  list(APPEND expected_files "bin/texture_consumer")
endif()

execute_process(COMMAND "${CTEST}" --output-on-failure WORKING_DIRECTORY "${build}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent's tests failed:\n${out}")
endif()
execute_process(COMMAND "${CTEST}" -N WORKING_DIRECTORY "${build}" OUTPUT_VARIABLE listing)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${listing}")
set(tests)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
  list(APPEND tests "${name}")
endforeach()
require_text("${tests}" "${expected_tests}" "the parent's test list")

run("${CMAKE_COMMAND}" --install "${build}")
list_files_under("${prefix}" installed)
require_text("${installed}" "${expected_files}" "what the parent's install put in its prefix")
