/*
 * Checks the facts derived for a whole Rust file: its stored path, its module path, whether it
 * counts as test code, and its number of lines. The first three come from rust_file_facts, which
 * is called with a path and the root "/r" and no source text. The line count is read from the file
 * record that a full parse_rust run produces.
 */
#include "parsers/rust/rust_file_facts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using testing::param_name;
using testing::parse_rust;

// A file below or outside the root, with the path and the module expected for it.
struct ModuleCase {
  const char* name;
  const char* file;
  const char* path;
  const char* module;
};
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class RustModulePathTest : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(RustModulePathTest, StoredPathAndModule) {
  const FileFacts facts = rust_file_facts(GetParam().file, "/r");
  EXPECT_EQ(facts.path, GetParam().path);
  EXPECT_EQ(facts.module, GetParam().module);
}

// The root is cut off, the extension dropped and the remaining components joined behind "crate".
// For /r/src/net/mod.rs this leaves src, net and mod; mod falls away and the result is
// crate::src::net. A final lib falls away likewise, but main stays. A file outside the root keeps
// its leading slash as a component of its own. Backslashes change only in the stored path; the
// module keeps them, so a\b remains one component there.
INSTANTIATE_TEST_SUITE_P(
    Paths, RustModulePathTest,
    ::testing::Values(ModuleCase{"LibAtRootIsCrate", "/r/lib.rs", "lib.rs", "crate"},
                      ModuleCase{"MainIsKept", "/r/main.rs", "main.rs", "crate::main"},
                      ModuleCase{"SrcIsAComponent", "/r/src/lib.rs", "src/lib.rs", "crate::src"},
                      ModuleCase{"SrcMain", "/r/src/main.rs", "src/main.rs", "crate::src::main"},
                      ModuleCase{"ModRsNamesItsDirectory", "/r/src/net/mod.rs", "src/net/mod.rs", "crate::src::net"},
                      ModuleCase{"NestedFile", "/r/src/net/tcp.rs", "src/net/tcp.rs", "crate::src::net::tcp"},
                      ModuleCase{"NoExtension", "/r/build", "build", "crate::build"},
                      ModuleCase{"OutsideTheRootKeepsTheWholePath", "/other/x.rs", "/other/x.rs", "crate::/::other::x"},
                      ModuleCase{"TheRootItself", "/r", "", "crate"},
                      ModuleCase{"BackslashesBecomeSlashes", "/r/a\\b.rs", "a/b.rs", "crate::a\\b"}),
    param_name<ModuleCase>);

struct TestFileCase {
  const char* name;
  const char* file;
  bool is_test;
};
void PrintTo(const TestFileCase& c, std::ostream* os) { *os << c.name; }

class RustTestFileTest : public ::testing::TestWithParam<TestFileCase> {};

TEST_P(RustTestFileTest, Classifies) {
  // Each file is placed below the root, so the directory rules see the path relative to it.
  EXPECT_EQ(rust_file_facts(std::string("/r/") + GetParam().file, "/r").is_test, GetParam().is_test);
}

// A stem counts when it is exactly "tests", starts with "test_" or ends in "_test" or "_tests", so
// test.rs and testing.rs do not. A directory must match as a whole component at some depth:
// x/tests/a.rs counts, src/tests.d/x.rs does not.
INSTANTIATE_TEST_SUITE_P(Files, RustTestFileTest,
                         ::testing::Values(TestFileCase{"TestsStem", "tests.rs", true},
                                           TestFileCase{"TestSuffix", "parser_test.rs", true},
                                           TestFileCase{"TestsSuffix", "parser_tests.rs", true},
                                           TestFileCase{"TestPrefix", "test_utils.rs", true},
                                           TestFileCase{"TestsDirectoryAtTop", "tests/a.rs", true},
                                           TestFileCase{"TestsDirectoryBelow", "x/tests/a.rs", true},
                                           TestFileCase{"BenchesAtTop", "benches/b.rs", true},
                                           TestFileCase{"BenchesBelow", "x/benches/b.rs", true},
                                           TestFileCase{"TestAloneIsNot", "test.rs", false},
                                           TestFileCase{"TestingIsNot", "testing.rs", false},
                                           TestFileCase{"DottedDirectoryIsNot", "src/tests.d/x.rs", false}),
                         param_name<TestFileCase>);

struct LineCase {
  const char* name;
  const char* text;
  std::uint32_t lines;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RustLineCountTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RustLineCountTest, CountsLines) {
  const ParseResult result = parse_rust(GetParam().text);
  // A fatal check, because the next line indexes the vector.
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].loc, GetParam().lines);
}

// A final newline ends the last line and opens no new one, so "fn a() {}\n" has 1 line, while text
// after the last newline counts as one more. Blank lines count too: two bare newlines give 2.
INSTANTIATE_TEST_SUITE_P(Texts, RustLineCountTest,
                         ::testing::Values(LineCase{"Empty", "", 0}, LineCase{"NoNewline", "fn a() {}", 1},
                                           LineCase{"EndsWithNewline", "fn a() {}\n", 1},
                                           LineCase{"NewlineInTheMiddle", "fn a() {}\nfn b() {}", 2},
                                           LineCase{"TwoNewlinesOnly", "\n\n", 2}),
                         param_name<LineCase>);

}  // namespace
}  // namespace vantrel::ingest::rust
