# ctest entries of a GoogleTest binary, one per test suite.
#
# Every start of a test binary registers all of its tests before it runs the one a filter names: the engine's
# binary, with over nine thousand tests, spends about 0.2 s of CPU on that (the tables of its parameterised
# tests, their names, the filter, the teardown at exit) before its first test, and as much with no test at all.
# One process per test made that start most of the suite's time. Tests of one suite share a fixture and are
# written to run one after another in one process (as a plain run of the binary does), so an entry runs a suite,
# and a suite larger than `VANTREL_TEST_ENTRY_CASES` is cut into entries of that many tests so that ctest can
# still spread it over its jobs. An entry names its tests one by one, so it knows how many it runs: it is reported
# skipped only when gtest skipped every one of them (a match on any "[  SKIPPED ]" line would report an entry
# with one skipped and one failed test as skipped, whatever its exit status). gtest's output, which
# --output-on-failure shows, names each test that failed.
set(VANTREL_TEST_ENTRY_CASES 40)
set(VANTREL_TEST_ENTRIES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestEntriesWrite.cmake")

# After each link of `target`, lists its tests and writes the ctest entries of its suites; ctest reads them
# through the directory's test include file. The listing may take at most `timeout` seconds.
function(vantrel_test_entries target timeout)
  set(entries_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_entries_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${entries_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_BINARY=$<TARGET_FILE:${target}>"
      -D "TEST_WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "ENTRIES_FILE=${entries_file}"
      -D "ENTRY_CASES=${VANTREL_TEST_ENTRY_CASES}"
      -D "LIST_TIMEOUT=${timeout}"
      -P "${VANTREL_TEST_ENTRIES_SCRIPT}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${entries_file}\")\n"
    "  include(\"${entries_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
