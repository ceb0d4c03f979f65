# SPDX-License-Identifier: MIT
# The decode benchmark. Its baselines are benchmark-only dependencies: stb_image is required,
# SDL2_image and DevIL are used when found, Wuffs when its single-file release is given. It links
# the image library's internal copy, since it allocates its limits' buffers as the readers do.
find_path(STB_IMAGE_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb)
if(NOT STB_IMAGE_INCLUDE_DIR)
  message(WARNING "stb_image.h not found (Debian: libstb-dev); the decode benchmark is not built")
  return()
endif()
file(STRINGS "${STB_IMAGE_INCLUDE_DIR}/stb_image.h" stb_image_banner
  REGEX "stb_image - v[0-9.]+" LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+\\.[0-9]+" stb_image_version "${stb_image_banner}")

set(dir ${CMAKE_CURRENT_LIST_DIR})
add_executable(glimmerpane-bench
  ${dir}/main.cpp
  ${dir}/decoders.cpp
  ${dir}/fixtures.cpp
  ${dir}/run.cpp
  ${dir}/variant_fixtures.cpp
  ${dir}/stb_image_decoder.cpp
  ${dir}/stb_image_impl.cpp
)
target_include_directories(glimmerpane-bench SYSTEM PRIVATE ${STB_IMAGE_INCLUDE_DIR})
target_link_libraries(glimmerpane-bench PRIVATE glimmerpane_bench_common
  glimmerpane_image_internal glimmerpane_test_writers)
set_source_files_properties(${dir}/stb_image_impl.cpp PROPERTIES COMPILE_OPTIONS "-w")
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
target_compile_definitions(glimmerpane-bench PRIVATE
  GLIMMERPANE_BENCH_STB_IMAGE_VERSION="${stb_image_version}"
  GLIMMERPANE_BENCH_BUILD_FLAGS="${CMAKE_BUILD_TYPE} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")

# Wuffs is no Debian package: the benchmark compares against it when given its single-file
# release (scripts/run-bench.sh passes the copy beside the repository when there is one).
set(GLIMMERPANE_BENCH_WUFFS_SOURCE "" CACHE FILEPATH
  "wuffs-v0.4.c, Wuffs' single-file release, to compare against (optional)")
if(GLIMMERPANE_BENCH_WUFFS_SOURCE)
  if(NOT EXISTS "${GLIMMERPANE_BENCH_WUFFS_SOURCE}")
    message(FATAL_ERROR "GLIMMERPANE_BENCH_WUFFS_SOURCE: no file ${GLIMMERPANE_BENCH_WUFFS_SOURCE}")
  endif()
  get_filename_component(wuffs_dir "${GLIMMERPANE_BENCH_WUFFS_SOURCE}" DIRECTORY)
  get_filename_component(wuffs_file "${GLIMMERPANE_BENCH_WUFFS_SOURCE}" NAME)
  target_sources(glimmerpane-bench PRIVATE ${dir}/wuffs_decoder.cpp ${dir}/wuffs_impl.cpp)
  # A system directory, so that the warnings of its declarations are not ours either.
  target_include_directories(glimmerpane-bench SYSTEM PRIVATE "${wuffs_dir}")
  set_source_files_properties(${dir}/wuffs_impl.cpp PROPERTIES COMPILE_OPTIONS "-w")
  target_compile_definitions(glimmerpane-bench PRIVATE GLIMMERPANE_BENCH_HAVE_WUFFS
    "GLIMMERPANE_BENCH_WUFFS_HEADER=<${wuffs_file}>")
else()
  message(STATUS "No GLIMMERPANE_BENCH_WUFFS_SOURCE given; the benchmark runs without Wuffs")
endif()

find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(SDL2_IMAGE IMPORTED_TARGET SDL2_image)
  pkg_check_modules(DEVIL IMPORTED_TARGET IL)
endif()
if(SDL2_IMAGE_FOUND)
  target_sources(glimmerpane-bench PRIVATE ${dir}/sdl_image_decoder.cpp)
  target_link_libraries(glimmerpane-bench PRIVATE PkgConfig::SDL2_IMAGE)
  target_compile_definitions(glimmerpane-bench PRIVATE GLIMMERPANE_BENCH_HAVE_SDL_IMAGE)
else()
  message(STATUS "SDL2_image not found (Debian: libsdl2-image-dev); the benchmark runs without it")
endif()
if(DEVIL_FOUND)
  target_sources(glimmerpane-bench PRIVATE ${dir}/devil_decoder.cpp)
  target_link_libraries(glimmerpane-bench PRIVATE PkgConfig::DEVIL)
  target_compile_definitions(glimmerpane-bench PRIVATE GLIMMERPANE_BENCH_HAVE_DEVIL)
else()
  message(STATUS "DevIL not found (Debian: libdevil-dev); the benchmark runs without it")
endif()
