# SPDX-License-Identifier: MIT
# Helpers of the install and embedding tests, which drive cmake, compilers and the programs built.

# Empties `dir`, or makes it: every run starts from nothing left by an earlier one.
function(start_in_empty_folder dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
endfunction()

# Runs a command that must succeed; its standard output is left in `run_output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Runs a command that must fail; its standard output and error together are left in
# `run_output`.
function(run_expecting_failure)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "succeeded but should have failed: ${command}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Compares a text or a list (shown one element a line).
function(require_text text expected what)
  if(NOT text STREQUAL expected)
    string(REPLACE ";" "\n" text "${text}")
    string(REPLACE ";" "\n" expected "${expected}")
    message(FATAL_ERROR "${what} is\n${text}\ninstead of\n${expected}")
  endif()
endfunction()

# Every file under `root`, as paths relative to it, sorted, in `variable`.
function(list_files_under root variable)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(SORT files)
  set(${variable} "${files}" PARENT_SCOPE)
endfunction()
