# SPDX-License-Identifier: MIT
# Builds Glimmerpane's shared libraries and tools from the sources, installs them into a prefix
# chosen only at install time, and checks that:
# - the installed glimmerpane-info starts and reads a picture with no library search path set,
#   also after the whole prefix has been moved elsewhere;
# - each shared library exports exactly the public names of EXPORTS (standard-library template
#   instantiations aside) and nothing of the internals;
# - each library's SONAME carries the major and minor version while the major version is 0, and
#   the major version alone from 1 on, and the installed links lead to the VERSION file;
# - the uninstall target removes every file the install wrote.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DEXPORTS=... -DCXX=... -DGENERATOR=... -DVERSION=...
#       -DWITH_TEXTURE=ON|OFF -P shared_install.cmake
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake")

start_in_empty_folder("${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")
set(moved "${WORK_DIR}/moved")
# Two levels deep, as Debian's multiarch folders are, so the programs' path back to it has to be
# worked out rather than assumed.
set(libdir "lib/multiarch")
unset(ENV{LD_LIBRARY_PATH})

run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX}" -DBUILD_SHARED_LIBS=ON -DGLIMMERPANE_BUILD_TESTS=OFF
  -DGLIMMERPANE_BUILD_DEMO=OFF "-DGLIMMERPANE_BUILD_TEXTURE=${WITH_TEXTURE}"
  "-DCMAKE_INSTALL_LIBDIR=${libdir}")
run("${CMAKE_COMMAND}" --build "${build}" -j2)
run("${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}")

message(STATUS "exported symbols")
find_program(NM nm REQUIRED)
find_program(CXXFILT c++filt REQUIRED)
file(STRINGS "${EXPORTS}" expected_lines REGEX "^[^#]")
set(libraries glimmerpane_image)
if(WITH_TEXTURE)
  list(APPEND libraries glimmerpane_texture)
endif()
foreach(library IN LISTS libraries)
  run("${NM}" -D --defined-only --format=posix "${prefix}/${libdir}/lib${library}.so")
  string(REGEX MATCHALL "[^\n]+" symbols "${run_output}")
  set(mangled)
  foreach(line IN LISTS symbols)
    string(REGEX REPLACE " .*" "" symbol "${line}")
    # The standard library's templates, instantiated for the public types, may stay visible.
    if(NOT symbol MATCHES "^_Z(N|NK|TV|TI|TS)?St" AND NOT symbol MATCHES "^_ZN9__gnu_cxx")
      list(APPEND mangled "${symbol}")
    endif()
  endforeach()
  run("${CXXFILT}" ${mangled})
  string(REGEX MATCHALL "[^\n]+" names "${run_output}")
  set(exported)
  foreach(name IN LISTS names)
    string(REGEX REPLACE "\\(.*" "" name "${name}")
    string(REGEX REPLACE "\\[abi:[^]]*\\]" "" name "${name}")
    list(APPEND exported "${library} ${name}")
  endforeach()
  list(SORT exported)
  set(expected "${expected_lines}")
  list(FILTER expected INCLUDE REGEX "^${library} ")
  list(SORT expected)
  require_text("${exported}" "${expected}" "what lib${library}.so exports")
endforeach()

message(STATUS "library versions")
find_program(READELF readelf REQUIRED)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
if(CMAKE_MATCH_1 EQUAL 0)
  set(soversion "0.${CMAKE_MATCH_2}")
else()
  set(soversion "${CMAKE_MATCH_1}")
endif()
foreach(library IN LISTS libraries)
  set(file "${prefix}/${libdir}/lib${library}.so")
  run("${READELF}" -d "${file}")
  string(REGEX MATCH "Library soname: \\[[^]]*\\]" soname "${run_output}")
  require_text("${soname}" "Library soname: [lib${library}.so.${soversion}]"
    "the SONAME of lib${library}.so")
  get_filename_component(real "${file}" REALPATH)
  get_filename_component(real "${real}" NAME)
  require_text("${real}" "lib${library}.so.${VERSION}" "the file lib${library}.so leads to")
endforeach()

message(STATUS "installed glimmerpane-info, then moved")
set(picture "${SOURCE_DIR}/assets/blend.tga")
set(expected_line
  "${picture}: TGA 256 x 256, 4 components (type 2, 32-bit, bottom-left, 8 alpha bits)\n")
run("${prefix}/bin/glimmerpane-info" "${picture}")
require_text("${run_output}" "${expected_line}" "what the installed glimmerpane-info printed")
file(RENAME "${prefix}" "${moved}")
run("${moved}/bin/glimmerpane-info" "${picture}")
require_text("${run_output}" "${expected_line}" "what the moved glimmerpane-info printed")
file(RENAME "${moved}" "${prefix}")

message(STATUS "uninstall")
run("${CMAKE_COMMAND}" --build "${build}" --target uninstall)
list_files_under("${prefix}" left)
require_text("${left}" "" "what the uninstall left in the prefix")
