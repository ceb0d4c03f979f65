# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh prefix, then builds and runs programs against that install
# alone: through find_package, through pkg-config, and the installed glimmerpane-info. Asking for
# a component the package does not have must fail and name it.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DTESTS_DIR=... -DCXX=... -DGENERATOR=... -DPKG_CONFIG=...
#       -DVERSION=... -DLIBDIR=... -DINCLUDEDIR=... -DBINDIR=... -DWITH_TEXTURE=ON|OFF
#       -DWITH_INFO=ON|OFF [-DCONFIG=...] [-DEXTRA_FLAGS=...] -P install_and_consume.cmake
#
# EXTRA_FLAGS: compiler and linker flags the installed libraries were built with that programs
# linking them need too (the sanitizer build's), separated by spaces.
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake")

set(prefix "${WORK_DIR}/prefix")
set(consumer_dir "${TESTS_DIR}/consumer")
start_in_empty_folder("${WORK_DIR}")
# Shared builds: let the programs find the installed libraries.
set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}")

set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args})

# The public headers and nothing else: the readers' own plumbing stays out.
set(expected_headers
  glimmerpane/image/export.h glimmerpane/image/image_batch.h glimmerpane/image/image_readers.h
  glimmerpane/image/pixel_buffer.h glimmerpane/version.h)
if(WITH_TEXTURE)
  list(APPEND expected_headers glimmerpane/texture/export.h glimmerpane/texture/texture_manager.h)
endif()
list(SORT expected_headers)
list_files_under("${prefix}/${INCLUDEDIR}" installed_headers)
require_text("${installed_headers}" "${expected_headers}" "the installed headers")

set(other_files "${LIBDIR}/cmake/glimmerpane/glimmerpaneConfig.cmake"
  "${LIBDIR}/cmake/glimmerpane/glimmerpaneConfigVersion.cmake"
  "${LIBDIR}/pkgconfig/glimmerpane-image.pc" share/doc/glimmerpane/LICENSE
  share/doc/glimmerpane/CHANGELOG.md share/doc/glimmerpane/library.md)
if(WITH_TEXTURE)
  list(APPEND other_files "${LIBDIR}/cmake/glimmerpane/glimmerpaneTextureTargets.cmake"
    "${LIBDIR}/pkgconfig/glimmerpane.pc")
endif()
if(WITH_INFO)
  list(APPEND other_files "${BINDIR}/glimmerpane-info" share/man/man1/glimmerpane-info.1)
endif()
foreach(relative IN LISTS other_files)
  if(NOT EXISTS "${prefix}/${relative}")
    message(FATAL_ERROR "not installed: ${relative}")
  endif()
endforeach()

message(STATUS "find_package consumers")
set(build "${WORK_DIR}/consumer")
set(find_args -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("${CMAKE_COMMAND}" -S "${consumer_dir}" -B "${build}" ${find_args}
  -DCMAKE_BUILD_TYPE=Release "-DGLIMMERPANE_PREFIX=${prefix}"
  "-DGLIMMERPANE_INCLUDEDIR=${prefix}/${INCLUDEDIR}" "-DGLIMMERPANE_EXPECTED_VERSION=${VERSION}"
  "-DCONSUME_TEXTURE=${WITH_TEXTURE}" "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run("${CMAKE_COMMAND}" --build "${build}" -j2)
run("${build}/image/image_consumer" "${WORK_DIR}/from-cmake.tga")
if(WITH_TEXTURE)
  run("${build}/texture/texture_consumer")
endif()

message(STATUS "an unknown component")
run_expecting_failure("${CMAKE_COMMAND}" -S "${TESTS_DIR}/unknown_component"
  -B "${WORK_DIR}/unknown-component" ${find_args})
if(NOT run_output MATCHES "Unknown component \"bogus\": glimmerpane has the components")
  message(FATAL_ERROR "find_package(glimmerpane COMPONENTS bogus) did not name it:\n${run_output}")
endif()

message(STATUS "pkg-config consumers")
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
set(pc_consumers "glimmerpane-image=image_consumer")
if(WITH_TEXTURE)
  list(APPEND pc_consumers "glimmerpane=texture_consumer")
endif()
foreach(pair IN LISTS pc_consumers)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 module)
  list(GET pair 1 program)
  run("${PKG_CONFIG}" --cflags --libs "${module}")
  string(STRIP "${run_output}" flags)
  if(module STREQUAL "glimmerpane-image" AND flags MATCHES "-lGL")
    message(FATAL_ERROR "glimmerpane-image links GL: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(extra_flags UNIX_COMMAND "${EXTRA_FLAGS}")
  run("${CXX}" -std=c++17 -O1 ${extra_flags} "${consumer_dir}/${program}.cpp" ${flags}
    -o "${WORK_DIR}/pc_${program}")
endforeach()
run("${WORK_DIR}/pc_image_consumer" "${WORK_DIR}/from-pkg-config.tga")
if(WITH_TEXTURE)
  run("${WORK_DIR}/pc_texture_consumer")
endif()

if(WITH_INFO)
  message(STATUS "installed glimmerpane-info")
  run("${prefix}/${BINDIR}/glimmerpane-info" "${WORK_DIR}/from-cmake.tga")
  string(CONCAT expected_line "${WORK_DIR}/from-cmake.tga: TGA 3 x 2, 3 components "
    "(type 2, 24-bit, bottom-left, 0 alpha bits)\n")
  require_text("${run_output}" "${expected_line}" "what glimmerpane-info printed")
  run("${prefix}/${BINDIR}/glimmerpane-info" --version)
  require_text("${run_output}" "glimmerpane-info ${VERSION}\n" "glimmerpane-info --version")
endif()
