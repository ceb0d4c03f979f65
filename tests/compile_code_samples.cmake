# SPDX-License-Identifier: MIT
# Compiles every C++ block of the given markdown files on its own, as a reader would paste it:
# nothing but the block, the public include folder and the standard and GL headers.
#
# cmake -DCXX=... -DINCLUDE_DIR=... -DWORK_DIR=... -DDOCUMENTS=a.md|b.md -P compile_code_samples.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(opening "```cpp\n")
string(LENGTH "${opening}" opening_length)
set(failures "")
string(REPLACE "|" ";" documents "${DOCUMENTS}")
foreach(document IN LISTS documents)
  get_filename_component(stem "${document}" NAME_WE)
  # Read whole, never as a list: C++ is full of semicolons.
  file(READ "${document}" text)
  set(block 0)
  while(TRUE)
    string(FIND "${text}" "${opening}" start)
    if(start EQUAL -1)
      break()
    endif()
    math(EXPR start "${start} + ${opening_length}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "\n```" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${document}: a C++ block is not closed")
    endif()
    string(SUBSTRING "${text}" 0 ${end} code)
    string(SUBSTRING "${text}" ${end} -1 text)
    math(EXPR block "${block} + 1")
    set(source "${WORK_DIR}/${stem}_${block}.cpp")
    file(WRITE "${source}" "${code}\n")
    execute_process(COMMAND "${CXX}" -std=c++17 -fsyntax-only -Wall -Wextra -Werror
        "-I${INCLUDE_DIR}" "${source}"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      string(APPEND failures "${document}, C++ block ${block}:\n${out}\n")
    endif()
  endwhile()
  if(block EQUAL 0)
    message(FATAL_ERROR "${document} has no C++ block")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "code samples that do not compile as shown:\n${failures}")
endif()
