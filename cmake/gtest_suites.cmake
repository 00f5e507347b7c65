# Run after a GoogleTest program is linked (cmake -P): lists its cases and
# writes the ctest script that adds one test per suite ("Suite", run with
# --gtest_filter=Suite.*), or one per case for the suites that must have a
# process each (CASES_APART). See zot_test in cmake/zot.cmake.
#
# Inputs (-D): TEST_EXECUTABLE, CTEST_FILE, WORKING_DIR, TIMEOUT (of the
# listing), ENVIRONMENT (";"-list, given with "|" between items),
# CASES_APART (a regular expression of suite names, may be empty).
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" environment "${ENVIRONMENT}")
if(NOT EXISTS "${TEST_EXECUTABLE}")
  message(FATAL_ERROR "No test program at ${TEST_EXECUTABLE}")
endif()
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

# A ctest argument, quoted so that any text of a name survives.
function(zot_quote text out)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

set(script "")
set(suite "")
macro(zot_emit name filter)
  zot_quote("${name}" qname)
  zot_quote("${filter}" qfilter)
  zot_quote("${TEST_EXECUTABLE}" qexe)
  zot_quote("${WORKING_DIR}" qdir)
  zot_quote("${environment}" qenv)
  string(APPEND script "add_test(${qname} ${qexe} ${qfilter})\n"
    "set_tests_properties(${qname} PROPERTIES WORKING_DIRECTORY ${qdir} ENVIRONMENT ${qenv})\n")
endmacro()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  if(line MATCHES "gtest_main\\.cc" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    # "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    elseif(CASES_APART AND suite MATCHES "${CASES_APART}")
      set(apart ON)
    else()
      set(apart OFF)
      zot_emit("${suite}" "--gtest_filter=${suite}.*")
    endif()
  elseif(apart AND NOT suite STREQUAL "")
    string(STRIP "${line}" case)
    string(REGEX REPLACE " +#.*" "" case "${case}")
    if(NOT case MATCHES "^DISABLED_")
      zot_emit("${suite}.${case}" "--gtest_filter=${suite}.${case}")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
