# SPDX-License-Identifier: MIT
# The batch benchmark: the texture library's loadTextures against a loop of loadTexture, in a GL
# context of freeglut's. It has no baseline of another library and so needs no stb_image.
if(TARGET glimmerpane_texture)
  find_package(GLUT)
endif()
if(NOT GLUT_FOUND)
  message(STATUS "freeglut or the texture library is missing; the batch benchmark is not built")
  return()
endif()
add_executable(glimmerpane-batch-bench
  ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heap_meter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_picture.cpp
)
target_include_directories(glimmerpane-batch-bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(glimmerpane-batch-bench PRIVATE
  glimmerpane_test_writers glimmerpane_texture GLUT::GLUT)
