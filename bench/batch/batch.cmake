# SPDX-License-Identifier: MIT
# The batch benchmark: the texture library's loadTextures against a loop of loadTexture, and
# loadImages against decoding one by one, in a GL context of freeglut's. It has no baseline of
# another library and uses only the libraries' public calls.
if(TARGET glimmerpane_texture)
  find_package(GLUT)
endif()
if(NOT GLUT_FOUND)
  message(STATUS "freeglut or the texture library is missing; the batch benchmark is not built")
  return()
endif()
add_executable(glimmerpane-batch-bench
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_files.cpp
)
target_link_libraries(glimmerpane-batch-bench PRIVATE glimmerpane_bench_common
  glimmerpane_test_writers glimmerpane_texture GLUT::GLUT)
