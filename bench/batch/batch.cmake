# SPDX-License-Identifier: MIT
# The batch benchmark: the texture library's loadTextures against a loop of loadTexture, and
# loadImages against decoding one by one, in a GL context of freeglut's, and compressed textures
# from the driver, from stb_dxt (libstb-dev, a baseline only) and from the library's own encoder.
if(TARGET glimmerpane_texture)
  find_package(GLUT)
endif()
if(NOT GLUT_FOUND)
  message(STATUS "freeglut or the texture library is missing; the batch benchmark is not built")
  return()
endif()
find_path(STB_DXT_INCLUDE_DIR stb_dxt.h PATH_SUFFIXES stb)
if(NOT STB_DXT_INCLUDE_DIR)
  message(WARNING "stb_dxt.h not found (Debian: libstb-dev); the batch benchmark is not built")
  return()
endif()
file(STRINGS "${STB_DXT_INCLUDE_DIR}/stb_dxt.h" stb_dxt_banner REGEX "stb_dxt.h - v[0-9.]+"
  LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+\\.[0-9]+" stb_dxt_version "${stb_dxt_banner}")
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_executable(glimmerpane-batch-bench
  ${dir}/main.cpp
  ${dir}/batch_files.cpp
  ${dir}/batch_timing.cpp
  ${dir}/compressed_rows.cpp
  ${dir}/encoder_table.cpp
  ${dir}/stb_dxt_blocks.cpp
  ${dir}/stb_dxt_impl.cpp
  ${dir}/upload_layouts.cpp
  # The tests' decoder reads every encoder's blocks, so that one decoder judges them all.
  ${PROJECT_SOURCE_DIR}/tests/block_decoder.cpp
  # The stb_dxt rows filter their levels as the library does, and the encoder table times our
  # encoder alone; the texture library keeps both to itself.
  $<TARGET_OBJECTS:glimmerpane_texel_objects>
)
target_include_directories(glimmerpane-batch-bench SYSTEM PRIVATE ${STB_DXT_INCLUDE_DIR})
target_compile_definitions(glimmerpane-batch-bench PRIVATE
  GLIMMERPANE_BENCH_STB_DXT_VERSION="${stb_dxt_version}")
set_source_files_properties(${dir}/stb_dxt_impl.cpp PROPERTIES COMPILE_OPTIONS "-w")
target_link_libraries(glimmerpane-batch-bench PRIVATE glimmerpane_bench_common
  glimmerpane_test_writers $<BUILD_INTERFACE:glimmerpane_block_encoder> glimmerpane_texture
  GLUT::GLUT)
