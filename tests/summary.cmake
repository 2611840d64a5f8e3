# SPDX-License-Identifier: MIT
# The line that ends the test command's output: every row of every table
# ("N passed, F failed, S skipped", the last line of each table's output)
# and each other test, as one passed, failed or skipped row, counted
# together from the log of the last ctest run; before it, why each row or
# test that was skipped was, one line each ("skipped: TEST: ROW: WHY").
#
# usage: cmake -DLOG=Testing/Temporary/LastTest.log -P summary.cmake
file(STRINGS "${LOG}" lines)
set(passed 0)
set(failed 0)
set(skipped 0)
set(counted FALSE)
set(test "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+/[0-9]+ Testing: (.*)$")
    set(counted FALSE)
    set(test "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^skip: (.*)$")
    # A row of a table that cannot run here, and why (tests/rows.sh's skip).
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${test}: ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$")
    math(EXPR passed "${passed} + ${CMAKE_MATCH_1}")
    math(EXPR failed "${failed} + ${CMAKE_MATCH_2}")
    math(EXPR skipped "${skipped} + ${CMAKE_MATCH_3}")
    set(counted TRUE)
  elseif(NOT counted AND line MATCHES "^Test (Passed|Failed|Skipped|Not Run)")
    if(CMAKE_MATCH_1 STREQUAL "Passed")
      math(EXPR passed "${passed} + 1")
    elseif(CMAKE_MATCH_1 STREQUAL "Skipped")
      math(EXPR skipped "${skipped} + 1")
      execute_process(COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${test} (it gave no reason)")
    else()
      math(EXPR failed "${failed} + 1")
    endif()
    set(counted TRUE)
  elseif(NOT counted AND line MATCHES "^skipped: (.*)$")
    # A test that skips itself (exit status 77) says so first.
    math(EXPR skipped "${skipped} + 1")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${test}: ${CMAKE_MATCH_1}")
    set(counted TRUE)
  elseif(NOT counted AND line MATCHES "^Test Fail Reason:")
    math(EXPR failed "${failed} + 1")
    set(counted TRUE)
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${passed} passed, ${failed} failed, ${skipped} skipped")
