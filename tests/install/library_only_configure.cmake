# SPDX-License-Identifier: MIT
# Configures and builds the libraries and glimmerpane-info, as a packager would with the tests and
# the demo off, on a machine without anything the tests or the demo need: their packages cannot be
# found and their programs are neither on PATH nor in the system folders. That must succeed. Then
# the same machine configured with the tests on must fail, naming the missing package and the
# script that installs it.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DGENERATOR=... -DMAKE_PROGRAM=...
#       -DWITH_TEXTURE=ON|OFF -P library_only_configure.cmake
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake")

start_in_empty_folder("${WORK_DIR}")

# PATH holds the assembler and linker that the compiler runs, and nothing else; the compiler, the
# build tool and the archiver are named by their full paths. The system's program folders are
# ignored too, since CMake searches them whatever PATH says.
set(toolchain "${WORK_DIR}/toolchain")
file(MAKE_DIRECTORY "${toolchain}")
foreach(program as ld)
  find_program(found_${program} ${program} REQUIRED)
  file(CREATE_LINK "${found_${program}}" "${toolchain}/${program}" SYMBOLIC)
endforeach()
find_program(AR ar REQUIRED)
find_program(RANLIB ranlib REQUIRED)
set(ENV{PATH} "${toolchain}")

set(preload "${WORK_DIR}/unfindable.cmake")
file(WRITE "${preload}" "
foreach(package GTest GLUT PkgConfig X11)
  set(CMAKE_DISABLE_FIND_PACKAGE_\${package} ON CACHE BOOL \"\")
endforeach()
set(CMAKE_IGNORE_PATH /usr/local/bin /usr/bin /bin /usr/local/sbin /usr/sbin /sbin CACHE STRING \"\")
set(CMAKE_CXX_COMPILER \"${CXX}\" CACHE FILEPATH \"\")
set(CMAKE_MAKE_PROGRAM \"${MAKE_PROGRAM}\" CACHE FILEPATH \"\")
set(CMAKE_AR \"${AR}\" CACHE FILEPATH \"\")
set(CMAKE_RANLIB \"${RANLIB}\" CACHE FILEPATH \"\")
")
set(unfindable -C "${preload}" -G "${GENERATOR}")

message(STATUS "the libraries alone")
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/libraries" ${unfindable}
  -DBUILD_TESTING=OFF -DGLIMMERPANE_BUILD_DEMO=OFF "-DGLIMMERPANE_BUILD_TEXTURE=${WITH_TEXTURE}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/libraries" -j2)

message(STATUS "the tests on, without GoogleTest")
run_expecting_failure("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/with-tests"
  ${unfindable} -DGLIMMERPANE_BUILD_DEMO=OFF "-DGLIMMERPANE_BUILD_TEXTURE=${WITH_TEXTURE}")
if(NOT run_output MATCHES "libgtest-dev" OR NOT run_output MATCHES "scripts/run-tests.sh")
  message(FATAL_ERROR "a configure without GoogleTest did not say what to install:\n${run_output}")
endif()
