# Writes the CTest list of a GoogleTest executable's suites: one CTest test
# per suite, named "<Suite>.*", that runs every case of the suite in one
# process. Run after each link of the executable (see vorlex_add_test_suites
# in VorlexModule.cmake), so that the listing runs in parallel with the rest
# of the build:
#
#   cmake -D EXECUTABLE=<path> -D LIST_FILE=<output> -D PROPERTIES_FILE=<file>
#         -D CASE_TIMEOUT=<seconds> -P VorlexTestSuites.cmake
#
# PROPERTIES_FILE holds the properties every suite's test gets, written as
# CMake arguments. The timeout grows with the suite's number of cases up to
# 15 minutes, so that a hang still ends in reasonable time.

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${LIST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}): ${errors}")
endif()
file(READ "${PROPERTIES_FILE}" properties)
string(STRIP "${properties}" properties)

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(content "")
set(suite "")
set(cases 0)
# A suite line ends with its point, maybe followed by a comment
# ("Suite.  # TypeParam = int"); its cases follow, indented. The last
# line closes the last suite.
foreach(line IN LISTS lines ITEMS "end.")
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    if(suite)
      math(EXPR timeout "${CASE_TIMEOUT} * ${cases}")
      if(timeout GREATER 900)
        set(timeout 900)
      endif()
      string(APPEND content
             "add_test([=[${suite}.*]=] [=[${EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
             "set_tests_properties([=[${suite}.*]=] PROPERTIES TIMEOUT ${timeout} ${properties})\n")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
# Written whole at once: CTest never reads half a list.
file(WRITE "${LIST_FILE}.new" "${content}")
file(RENAME "${LIST_FILE}.new" "${LIST_FILE}")
