# SPDX-License-Identifier: MIT
# Builds Glimmerpane's shared libraries and tools from the sources, installs them into a prefix
# chosen only at install time, and checks that:
# - the installed glimmerpane-info starts and reads a picture with no library search path set,
#   also after the whole prefix has been moved elsewhere;
# - each shared library exports exactly the public names of EXPORTS: nothing of the internals,
#   and no instance of a standard-library template (whose names change with the compiler);
# - each library's SONAME carries the major and minor version while the major version is 0, and
#   the major version alone from 1 on, and the installed links lead to the VERSION file;
# - the uninstall target removes every file the install wrote;
# - an install to /usr staged in a folder (DESTDIR), as a distribution's package is made, has .pc
#   files that say prefix=/usr, so that pkgconf leaves the system folders out of the flags and
#   PKG_CONFIG_SYSROOT_DIR puts the staging folder before each path once; configured for /usr
#   as a package is, with the system's multiarch library folder, its programs and libraries
#   carry no library search path of their own;
# - find_package without components fails, and says why, on an install without the texture
#   library, while COMPONENTS image and OPTIONAL_COMPONENTS texture succeed there.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DEXPORTS=... -DCXX=... -DGENERATOR=... -DVERSION=...
#       -DWITH_TEXTURE=ON|OFF [-DMULTIARCH=...] [-DPKG_CONFIG=...] -P shared_install.cmake
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/run_helpers.cmake")

# The dynamic symbols `library` defines that name an instance of a standard-library template,
# demangled, must be none: their names change with the compiler.
function(require_no_standard_library_exports library what)
  run("${NM}" -D --defined-only -C "${library}")
  string(REGEX MATCHALL "[^\n]*(std::|__gnu_cxx::)[^\n]*" leaked "${run_output}")
  require_text("${leaked}" "" "${what}")
endfunction()

start_in_empty_folder("${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")
set(moved "${WORK_DIR}/moved")
# Two levels deep, as Debian's multiarch folders are, so the programs' path back to it has to be
# worked out rather than assumed; the system's own, where known, so that pkgconf takes it for a
# system folder.
if(MULTIARCH)
  set(libdir "lib/${MULTIARCH}")
else()
  set(libdir "lib/multiarch")
endif()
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
    list(APPEND mangled "${symbol}")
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

message(STATUS "no standard-library instances")
foreach(library IN LISTS libraries)
  require_no_standard_library_exports("${prefix}/${libdir}/lib${library}.so"
    "what lib${library}.so exports of the standard library")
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

message(STATUS "a /usr install, staged")
# Configured for /usr, as a distribution's build is.
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -DCMAKE_INSTALL_PREFIX=/usr)
run("${CMAKE_COMMAND}" --build "${build}" -j2)
set(stage "${WORK_DIR}/stage")
set(ENV{DESTDIR} "${stage}")
run("${CMAKE_COMMAND}" --install "${build}")
unset(ENV{DESTDIR})
# The linker searches the multiarch folder anyway; any other folder under /usr needs the path.
set(installed "${stage}/usr/bin/glimmerpane-info")
foreach(library IN LISTS libraries)
  list(APPEND installed "${stage}/usr/${libdir}/lib${library}.so")
endforeach()
foreach(file IN LISTS installed)
  run("${READELF}" -d "${file}")
  string(REGEX MATCH "\\((RPATH|RUNPATH)\\)[^\n]*" search_path "${run_output}")
  if(MULTIARCH)
    require_text("${search_path}" "" "the library search path of the staged ${file}")
  elseif(search_path STREQUAL "")
    message(FATAL_ERROR "The staged ${file} has no library search path to find /usr/${libdir}")
  endif()
endforeach()
set(pc_dir "${stage}/usr/${libdir}/pkgconfig")
foreach(pc IN ITEMS glimmerpane-image glimmerpane)
  if(pc STREQUAL "glimmerpane" AND NOT WITH_TEXTURE)
    continue()
  endif()
  file(STRINGS "${pc_dir}/${pc}.pc" prefix_line REGEX "^prefix=")
  require_text("${prefix_line}" "prefix=/usr" "the prefix line of the staged ${pc}.pc")
endforeach()
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")
  run("${PKG_CONFIG}" --variable=pc_system_libdirs pkg-config)
  string(REPLACE ":" ";" system_libdirs "${run_output}")
  string(STRIP "${system_libdirs}" system_libdirs)
  # Left out are the folders the compiler searches anyway: /usr/include, and the library folder
  # where it is one of pkgconf's system folders (Debian's multiarch one is).
  if("/usr/${libdir}" IN_LIST system_libdirs)
    set(expected_flags "-lglimmerpane_image")
  else()
    set(expected_flags "-L/usr/${libdir} -lglimmerpane_image")
  endif()
  run("${PKG_CONFIG}" --cflags --libs glimmerpane-image)
  string(STRIP "${run_output}" flags)
  require_text("${flags}" "${expected_flags}" "pkg-config's flags for the /usr install")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${stage}")
  run("${PKG_CONFIG}" --cflags --libs glimmerpane-image)
  string(STRIP "${run_output}" flags)
  require_text("${flags}" "-I${stage}/usr/include -L${stage}/usr/${libdir} -lglimmerpane_image"
    "pkg-config's flags for the /usr install under PKG_CONFIG_SYSROOT_DIR")
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  unset(ENV{PKG_CONFIG_LIBDIR})
  unset(ENV{PKG_CONFIG_PATH})
endif()
foreach(library IN LISTS libraries)
  require_no_standard_library_exports("${stage}/usr/${libdir}/lib${library}.so"
    "what the staged lib${library}.so exports of the standard library")
endforeach()

message(STATUS "find_package on an install without the texture library")
set(image_only "${WORK_DIR}/image-only")
file(COPY "${stage}/usr/" DESTINATION "${image_only}")
file(GLOB texture_targets "${image_only}/${libdir}/cmake/glimmerpane/glimmerpaneTextureTargets*")
if(texture_targets)
  file(REMOVE ${texture_targets})
endif()
set(finder "${TESTS_DIR}/find_components")
set(find_args -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(WITH_TEXTURE)
  run("${CMAKE_COMMAND}" -S "${finder}" -B "${WORK_DIR}/find-whole-install" ${find_args}
    "-DCMAKE_PREFIX_PATH=${stage}/usr" -DEXPECT_TEXTURE=ON)
endif()
run("${CMAKE_COMMAND}" -S "${finder}" -B "${WORK_DIR}/find-image-only" ${find_args}
  "-DCMAKE_PREFIX_PATH=${image_only}" -DEXPECT_TEXTURE=OFF)
