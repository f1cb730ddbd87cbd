# Writes the ctest entries of one GoogleTest binary (see TestEntries.cmake), run as a script after each link:
#   cmake -D TEST_BINARY=... -D TEST_WORKING_DIRECTORY=... -D ENTRIES_FILE=... -D ENTRY_CASES=N
#         -D LIST_TIMEOUT=SECONDS -P TestEntriesWrite.cmake
foreach(input TEST_BINARY TEST_WORKING_DIRECTORY ENTRIES_FILE ENTRY_CASES LIST_TIMEOUT)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    message(FATAL_ERROR "TestEntriesWrite.cmake needs -D ${input}=...")
  endif()
endforeach()
if(NOT ENTRY_CASES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "ENTRY_CASES must be a positive count, not \"${ENTRY_CASES}\"")
endif()

execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
  TIMEOUT ${LIST_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_status)
if(NOT listing_status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_BINARY} failed (${listing_status}):\n"
                      "${listing_errors}${listing}")
endif()

# The listing is "Suite." lines, each followed by its "  Test" lines; either may end in "  # <printed parameter>",
# which may hold any byte and is dropped first. gtest_main's banner line comes before the first suite.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "^Running main\\(\\) from [^\n]*\n" "" listing "${listing}")
string(REGEX MATCH "[^A-Za-z0-9_/. \n]" stray "${listing}")
if(NOT stray STREQUAL "")
  message(FATAL_ERROR "The test listing of ${TEST_BINARY} holds a name with \"${stray}\", which this "
                      "script cannot pass to --gtest_filter:\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")

# gtest treats a test as disabled when its suite or its own name starts with DISABLED_, also after a prefix.
function(is_disabled name result)
  if(name MATCHES "^DISABLED_" OR name MATCHES "/DISABLED_")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Appends the entries of `suite`, whose enabled tests are `cases`, to `entries`. gtest lists each suite once,
# with all its tests.
function(append_suite_entries suite cases)
  list(LENGTH cases count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR parts "(${count} + ${ENTRY_CASES} - 1) / ${ENTRY_CASES}")
  math(EXPR last_part "${parts} - 1")
  foreach(part RANGE ${last_part})
    math(EXPR first "${part} * ${ENTRY_CASES}")
    list(SUBLIST cases ${first} ${ENTRY_CASES} part_cases)
    list(LENGTH part_cases part_count)
    list(JOIN part_cases ":" filter)
    if(parts EQUAL 1)
      set(name "${suite}")
    else()
      math(EXPR number "${part} + 1")
      set(name "${suite}#${number}/${parts}")
    endif()
    if(part_count EQUAL 1)
      set(counted "1 test")
    else()
      set(counted "${part_count} tests")
    endif()
    # Skipped only when gtest's summary says every test of the entry was skipped and nothing follows the list
    # of skipped tests (a failure would be listed after it).
    string(APPEND entries
      "add_test([==[${name}]==] \"${TEST_BINARY}\" [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${TEST_WORKING_DIRECTORY}\" "
      "SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] ${counted}, listed below:\n"
      "(\\[  SKIPPED \\] [^\n]*\n)*[ \n]*$]==])\n")
  endforeach()
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

set(entries "")
set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  elseif(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    append_suite_entries("${suite}" "${cases}")
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
    set(test "${suite}.${CMAKE_MATCH_1}")
    is_disabled("${suite}" suite_disabled)
    is_disabled("${CMAKE_MATCH_1}" test_disabled)
    if(suite_disabled OR test_disabled)
      # Listed so that ctest reports it as disabled, as for any test; never run by an entry of its suite.
      string(APPEND entries
        "add_test([==[${test}]==] \"${TEST_BINARY}\" [==[--gtest_filter=${test}]==] --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${test}]==] PROPERTIES DISABLED TRUE "
        "WORKING_DIRECTORY \"${TEST_WORKING_DIRECTORY}\")\n")
    else()
      list(APPEND cases "${test}")
    endif()
  else()
    message(FATAL_ERROR "Unexpected line in the test listing of ${TEST_BINARY}: \"${line}\"")
  endif()
endforeach()
append_suite_entries("${suite}" "${cases}")

file(WRITE "${ENTRIES_FILE}" "${entries}")
