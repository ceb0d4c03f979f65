# SPDX-License-Identifier: MIT
# Pieces the libraries' and programs' CMake files share.

# The public headers, laid out in the build tree as they are installed, so that
# <glimmerpane/image/image_readers.h> resolves the same way from an install, from
# add_subdirectory and from FetchContent.
set(GLIMMERPANE_INCLUDE_DIR "${PROJECT_BINARY_DIR}/include")

# The shared libraries' ABI version: while the major version is 0 every minor release may break
# the interface, so the minor version is part of it (libglimmerpane_image.so.0.2); from 1 on the
# major version alone.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(GLIMMERPANE_SOVERSION "0.${PROJECT_VERSION_MINOR}")
else()
  set(GLIMMERPANE_SOVERSION "${PROJECT_VERSION_MAJOR}")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/version.h.in"
  "${GLIMMERPANE_INCLUDE_DIR}/glimmerpane/version.h" @ONLY)
if(GLIMMERPANE_INSTALL)
  install(FILES "${GLIMMERPANE_INCLUDE_DIR}/glimmerpane/version.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/glimmerpane")
endif()

# Puts each of `ARGN`, headers of the current source folder, under glimmerpane/FOLDER in the
# build-tree include folder and in the install. Copied rather than linked, so the layout works on
# any file system; a changed header is copied again before the next build.
function(glimmerpane_public_headers folder)
  foreach(header IN LISTS ARGN)
    configure_file("${header}" "${GLIMMERPANE_INCLUDE_DIR}/glimmerpane/${folder}/${header}"
      COPYONLY)
  endforeach()
  if(GLIMMERPANE_INSTALL)
    install(FILES ${ARGN} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/glimmerpane/${folder}")
  endif()
endfunction()

# Lets a target of a shared build, installed into `folder` (under the prefix, as
# CMAKE_INSTALL_BINDIR is), find the libraries relative to itself, in whatever prefix it was
# installed to: $ORIGIN/../lib from a program, $ORIGIN from a library beside the other. Static
# builds need no search path and get none. Nor do installs into a folder the linker searches
# anyway, as a distribution's package makes (/usr/lib/x86_64-linux-gnu): there a search path of
# our own would only override the system's, and distributions' checkers refuse it.
function(glimmerpane_find_libraries_from_install target folder)
  set(system_folders ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES}
    ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  if(NOT BUILD_SHARED_LIBS OR "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST system_folders)
    return()
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(path "${CMAKE_INSTALL_LIBDIR}")
  elseif(IS_ABSOLUTE "${folder}")
    set(path "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH relative "/prefix/${folder}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
    if(relative STREQUAL "")
      set(path "$ORIGIN")
    else()
      set(path "$ORIGIN/${relative}")
    endif()
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${path}")
endfunction()

# Limits what a shared library exports to the names of its version script, cmake/TARGET.map:
# hidden visibility alone lets the standard library's template instances out. ELF linkers only;
# static builds export nothing and need none.
function(glimmerpane_export_public_names_only target)
  if(NOT BUILD_SHARED_LIBS OR APPLE OR WIN32)
    return()
  endif()
  set(map "${PROJECT_SOURCE_DIR}/cmake/${target}.map")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
endfunction()
