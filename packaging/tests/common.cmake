# Helpers of the packaging tests (cmake -P scripts).
cmake_minimum_required(VERSION 3.25)

# Runs a command; stores its standard output in <out> and its exit code in
# <rc_out>, and fails the test when the code is not <expected_rc>.
# Usage: vl_run(<out> <expected_rc> [WORKING_DIRECTORY dir] [ENV k=v...] COMMAND args...)
function(vl_run out expected_rc)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "WORKING_DIRECTORY" "ENV;COMMAND")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${arg_ENV} -- ${arg_COMMAND}
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE rc)
  if(NOT "${rc}" STREQUAL "${expected_rc}")
    list(JOIN arg_COMMAND " " shown)
    message(FATAL_ERROR "`${shown}` in ${arg_WORKING_DIRECTORY} exited with ${rc}, "
      "expected ${expected_rc}\nstdout:\n${stdout}\nstderr:\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# Fails the test with <message> unless <text> matches <regex>.
function(vl_expect_match text regex message)
  if(NOT "${text}" MATCHES "${regex}")
    message(FATAL_ERROR "${message}\n  expected to match: ${regex}\n  got:\n${text}")
  endif()
endfunction()

# Fails the test unless the sorted lists <actual> and <expected> are equal.
function(vl_expect_same_set what actual expected)
  list(SORT actual)
  list(SORT expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    list(JOIN actual "\n  " a)
    list(JOIN expected "\n  " e)
    message(FATAL_ERROR "${what} differ\n expected:\n  ${e}\n got:\n  ${a}")
  endif()
endfunction()

# The words the completion script offers when <partial> is being completed
# after the words <preceding>... (partial may be empty: a new word). Run in
# the filesystem root, so that no project around the build offers its ids.
# Usage: vl_completions(<out> <script> <partial> <preceding>...)
function(vl_completions out script partial)
  execute_process(COMMAND bash ${COMPLETE} ${script} ${ARGN} "${partial}"
    WORKING_DIRECTORY /
    OUTPUT_VARIABLE offered ERROR_VARIABLE stderr RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "completing '${partial}' after '${ARGN}' with ${script} exited "
      "with ${rc}:\n${stderr}")
  endif()
  string(REGEX REPLACE "\n$" "" offered "${offered}")
  string(REPLACE "\n" ";" offered "${offered}")
  set(${out} "${offered}" PARENT_SCOPE)
endfunction()

# What `man -l` shows of a page, as plain text on long lines with no
# hyphenation, so that every word can be searched for whole.
function(vl_render_manual out page)
  vl_run(text 0 ENV LC_ALL=C MANWIDTH=250 MANROFFOPT=-rHY=0 MANPAGER=cat PAGER=cat
    COMMAND man -l ${page})
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
