include(TestEntries)

# Test-only targets (test binaries, listing tools, preloaded helpers) stay out of the product build that `make run`
# asks for; `make test` builds them through `vantrel_tests`.
add_custom_target(vantrel_tests)
function(vantrel_test_only target)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  add_dependencies(vantrel_tests ${target})
endfunction()

# Where this checkout's sources and test fixtures are, for the tests that read them (`source_paths.hpp`).
set(VANTREL_SOURCE_PATHS_DIR ${CMAKE_BINARY_DIR}/generated/source_paths)
configure_file(${CMAKE_CURRENT_LIST_DIR}/source_paths.hpp.in ${VANTREL_SOURCE_PATHS_DIR}/source_paths.hpp @ONLY)

# Unity batches: up to sixteen sources of one folder compile as one translation unit, so the standard library, the
# engine's own headers and the templates they instantiate are parsed, instantiated and optimised once per batch instead
# of once per file. Much of a batch's time goes to that shared part: two batches of eight compiled as one of sixteen
# took 27-37% less CPU time than the two apart for the libraries and 18% less for the largest tests, for about a fifth
# more memory (a library batch needs at most 1.5 GB, a test batch 1.1 GB on average and 2.3 GB at most). Batches are
# keyed by folder: a folder with fewer than sixteen sources joins its parent's batches, and within a folder's batches
# sources keep their path order, so adding or moving a file regroups only the batches of its own folder and every other
# batch (and its compiler-cache entry) stays as it was. Sources of one batch share a translation unit: in a component
# built this way, file-local names (anonymous namespaces, static functions) must be unique within a namespace, and a
# file-local function must not share its name with a standard one (`bind`, `visit`, ...): once another source of the
# batch includes the standard header, argument-dependent lookup may prefer the standard template, with no error.
# Likewise a name a file declares in its unnamed namespace hides a name of the enclosing namespace from the files after
# it in the batch (a test's own list named like a fixture's set).
# Test sources of a component that passes TEST_UNITY follow the same rule: helpers two test files share live in a
# test-support header, and gtest and the engine-wide test support are named `::testing::` and `tessel::testing::`,
# since a support namespace `testing` declared by an earlier file of the batch hides both.
# The front ends' libraries compile the same way, so each of their tool and command files names its description,
# schema and log target after its own concept (`kExploreDescription`, `kStateLogTarget`), and helpers two of their
# files need live in a shared header (`tools/tool_result.hpp`).
option(VANTREL_UNITY "Compile the components that ask for it in unity batches" ON)
set(VANTREL_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

# Puts each of `sources` (all under `root`) in the unity batch of its folder, as described above.
function(vantrel_unity_batches target root)
  set(sources ${ARGN})
  list(SORT sources)
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    if(NOT DEFINED "count_${folder_id}")
      set("count_${folder_id}" 0)
    endif()
    math(EXPR "count_${folder_id}" "${count_${folder_id}} + 1")
  endforeach()
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    # A folder holding no source of its own (only subfolders) counts as holding none.
    while(NOT folder STREQUAL root AND (NOT DEFINED "count_${folder_id}" OR
                                        "${count_${folder_id}}" LESS ${VANTREL_UNITY_BATCH}))
      get_filename_component(folder "${folder}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    endwhile()
    if(NOT DEFINED "placed_${folder_id}")
      set("placed_${folder_id}" 0)
    endif()
    math(EXPR batch "${placed_${folder_id}} / ${VANTREL_UNITY_BATCH}")
    math(EXPR "placed_${folder_id}" "${placed_${folder_id}} + 1")
    file(RELATIVE_PATH group "${root}" "${folder}")
    if(group STREQUAL "")
      set(group "top")
    endif()
    string(MAKE_C_IDENTIFIER "${group}_${batch}" group)
    set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# A component is one static library built from every source under <dir>/src (the include root), in unity batches
# when it passes UNITY, and one GoogleTest binary built from every source under <dir>/tests, in unity batches when
# it passes TEST_UNITY, registered with ctest suite by suite (TestEntries.cmake).
# Sources are globbed so that adding a file never means editing a shared list.
function(vantrel_component target)
  cmake_parse_arguments(ARG "UNITY;TEST_UNITY" "TEST_BINARY" "LINK;TEST_LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
    # Line tables keep file and line in backtraces and profiles; full debug info took about a third of a batch's
    # compile time and nearly two thirds of its object's size.
    target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS} -g1)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    if(ARG_UNITY AND VANTREL_UNITY)
      vantrel_unity_batches(${target} ${CMAKE_CURRENT_SOURCE_DIR}/src ${sources})
    endif()
  else()
    # No code yet: an interface library keeps dependants linking until the first source lands.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
  endif()

  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # The bodies of the shared test helpers build once, into the test-support library the test binaries link.
  list(FILTER test_sources EXCLUDE REGEX "/tests/support/[^/]*\\.cpp$")
  if(test_sources AND ARG_TEST_BINARY)
    add_executable(${ARG_TEST_BINARY} ${test_sources})
    vantrel_test_only(${ARG_TEST_BINARY})
    target_include_directories(${ARG_TEST_BINARY} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    # Line tables are all a failing test needs from its own code; full debug info of the test sources took
    # about a third of their compile time (the library keeps -g). The tests' own code (fixtures, tables,
    # checks) compiles at -O1, which took about 30% less time than -O2 on the largest batches; the code
    # under test is the library's, which keeps the build type's optimisation.
    target_compile_options(${ARG_TEST_BINARY} PRIVATE ${VANTREL_WARNINGS} -g1 -O1)
    # A test object names no path of its checkout, so that another checkout's compiler cache serves it: the
    # checkout's paths come from a generated header that only the tests reading its files include (as
    # definitions on every test's command line they kept all of them out of the cache), and the file names
    # that gtest's checks print are relative to the checkout (`engine/tests/...`).
    target_compile_options(${ARG_TEST_BINARY} PRIVATE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
    target_include_directories(${ARG_TEST_BINARY} PRIVATE ${VANTREL_SOURCE_PATHS_DIR})
    target_link_libraries(${ARG_TEST_BINARY} PRIVATE ${target} ${ARG_TEST_LINK} GTest::gmock GTest::gtest_main)
    if(ARG_TEST_UNITY AND VANTREL_UNITY)
      vantrel_unity_batches(${ARG_TEST_BINARY} ${CMAKE_CURRENT_SOURCE_DIR}/tests ${test_sources})
    endif()
    vantrel_test_entries(${ARG_TEST_BINARY} 60)
  endif()
endfunction()
