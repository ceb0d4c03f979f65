# Installs the build tree into a fresh prefix, then builds and runs programs against that install
# alone: through find_package, through pkg-config, and the installed glimmerpane-info.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX=... -DGENERATOR=...
#       -DPKG_CONFIG=... -DVERSION=... -DLIBDIR=... -DINCLUDEDIR=... -DBINDIR=...
#       -DWITH_TEXTURE=ON|OFF [-DCONFIG=...] -P install_and_consume.cmake
cmake_minimum_required(VERSION 3.16)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(require_installed relative)
  if(NOT EXISTS "${prefix}/${relative}")
    message(FATAL_ERROR "not installed: ${relative}")
  endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(include "${prefix}/${INCLUDEDIR}/glimmerpane")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# Shared builds: let the programs find the installed libraries.
set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}")

set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args})

set(texture_files)
if(WITH_TEXTURE)
  set(texture_files "${INCLUDEDIR}/glimmerpane/texture/texture_manager.h"
    "${LIBDIR}/cmake/glimmerpane/glimmerpaneTextureTargets.cmake" "${LIBDIR}/pkgconfig/glimmerpane.pc")
endif()
foreach(relative
    "${INCLUDEDIR}/glimmerpane/image/image_readers.h"
    "${INCLUDEDIR}/glimmerpane/image/pixel_buffer.h"
    "${LIBDIR}/cmake/glimmerpane/glimmerpaneConfig.cmake"
    "${LIBDIR}/cmake/glimmerpane/glimmerpaneConfigVersion.cmake"
    "${LIBDIR}/pkgconfig/glimmerpane-image.pc"
    "${BINDIR}/glimmerpane-info"
    ${texture_files})
  require_installed("${relative}")
endforeach()
if(EXISTS "${include}/image/reader_support.h")
  message(FATAL_ERROR "the readers' internal header was installed")
endif()

message(STATUS "find_package consumers")
set(build "${WORK_DIR}/consumer")
run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${build}" -G "${GENERATOR}"
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DGLIMMERPANE_PREFIX=${prefix}"
  "-DGLIMMERPANE_INCLUDEDIR=${prefix}/${INCLUDEDIR}" "-DGLIMMERPANE_EXPECTED_VERSION=${VERSION}"
  "-DCONSUME_TEXTURE=${WITH_TEXTURE}")
run("${CMAKE_COMMAND}" --build "${build}" -j2)
run("${build}/image/image_consumer" "${WORK_DIR}/from-cmake.tga")
if(WITH_TEXTURE)
  run("${build}/texture/texture_consumer")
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
  run("${CXX}" -std=c++17 -O1 "${CONSUMER_DIR}/${program}.cpp" ${flags}
    -o "${WORK_DIR}/pc_${program}")
endforeach()
run("${WORK_DIR}/pc_image_consumer" "${WORK_DIR}/from-pkg-config.tga")
if(WITH_TEXTURE)
  run("${WORK_DIR}/pc_texture_consumer")
endif()

message(STATUS "installed glimmerpane-info")
run("${prefix}/${BINDIR}/glimmerpane-info" "${WORK_DIR}/from-cmake.tga")
set(expected "${WORK_DIR}/from-cmake.tga: TGA 3 x 2, 3 components\n")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "glimmerpane-info printed\n${run_output}instead of\n${expected}")
endif()
