#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "parsers/shared/thread_parser.hpp"

namespace vantrel::ingest {
namespace {

// The address space this process holds now, in bytes (0 when it cannot be read).
unsigned long long address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

// The child's run: parses a large text under an address-space ceiling barely above what the process holds,
// then again without it. Ends the process with 0 when the refused parse threw and the next one parsed.
[[noreturn]] void parse_under_a_ceiling_then_again() {
  std::string text;
  for (int line = 0; line < 400000; ++line) text += "value = [first, second(third, 4), {5: six}]\n";
  // The parser itself is made before the ceiling: what is refused is the parse's own memory.
  if (!parse_with_thread_parser(Grammar::Python, "x = 1\n")) std::_Exit(4);
  const unsigned long long in_use = address_space_in_use();
  if (in_use == 0) std::_Exit(5);
  rlimit ceiling{in_use + (32ull << 20), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &ceiling) != 0) std::_Exit(6);
  try {
    (void)parse_with_thread_parser(Grammar::Python, text);
    std::_Exit(2);  // the whole tree fit: the ceiling refused nothing
  } catch (const std::bad_alloc&) {
  }
  ceiling.rlim_cur = RLIM_INFINITY;
  if (::setrlimit(RLIMIT_AS, &ceiling) != 0) std::_Exit(6);
  const SyntaxTree again = parse_with_thread_parser(Grammar::Python, "y = 2\n");
  std::_Exit(again && !ts_node_has_error(ts_tree_root_node(again.get())) ? 0 : 3);
}

// A parse the address space cannot hold is std::bad_alloc on the parsing thread, never the end of the
// process, and the thread parses again once memory is back. The ceiling is set in a child of the test.
TEST(ParserAllocationDeathTest, AParseRefusedMemoryThrowsAndTheThreadParsesAgain) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space ceiling";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(parse_under_a_ceiling_then_again(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel::ingest
