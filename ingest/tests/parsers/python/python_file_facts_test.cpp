/*
 * Checks the facts that are derived from a file's path or text without parsing any Python.
 * python_file_facts takes a file and a root and yields the stored path, the dotted module name,
 * the file name and the test-file flag; line_count works on the text alone. Each check is a table
 * of literal cases, so no file has to exist under the paths used here.
 */
#include "parsers/python/python_file_facts.hpp"
#include "support/param_names.hpp"

#include <gtest/gtest.h>

namespace vantrel::ingest::python {
namespace {

// The first two members are the input; the other three are the expected results.
struct FactsCase {
  const char* file;
  const char* root;
  const char* path;
  const char* module;
  const char* filename;
};

void PrintTo(const FactsCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.file); }

class PythonFileFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(PythonFileFactsTest, StoredPathModuleAndName) {
  const FactsCase& c = GetParam();
  const FileFacts facts = python_file_facts(c.file, c.root);
  EXPECT_EQ(facts.path, c.path);
  EXPECT_EQ(facts.module, c.module);
  EXPECT_EQ(facts.filename, c.filename);
}

// The stored path is the file relative to the root, and the module is the root's name plus the
// path parts without .py or .pyi: app/models.py under /w/proj gives proj.app.models. An
// __init__.py stands for its directory. A root of "." adds no name, and the dot of ".cfg" is
// dropped. When file and root are the same, the path is empty but the file name is still "proj". A
// backslash becomes a slash in the stored path, while module and file name keep it.
INSTANTIATE_TEST_SUITE_P(
    ModulePaths, PythonFileFactsTest,
    ::testing::Values(FactsCase{"/w/proj/app/models.py", "/w/proj", "app/models.py", "proj.app.models", "models.py"},
                      // the first part equals the root name and is not repeated
                      FactsCase{"/w/proj/proj/core.py", "/w/proj", "proj/core.py", "proj.core", "core.py"},
                      FactsCase{"/w/proj/app/__init__.py", "/w/proj", "app/__init__.py", "proj.app", "__init__.py"},
                      FactsCase{"/w/proj/__init__.py", "/w/proj", "__init__.py", "proj", "__init__.py"},
                      FactsCase{"/w/proj/stubs/api.pyi", "/w/proj", "stubs/api.pyi", "proj.stubs.api", "api.pyi"},
                      FactsCase{"./app/models.py", ".", "app/models.py", "app.models", "models.py"},
                      FactsCase{"/w/.cfg/x.py", "/w/.cfg", "x.py", "cfg.x", "x.py"},
                      FactsCase{"/w/proj/", "/w/proj/", "", "proj", "proj"},
                      // outside the root the whole path is kept and its root component counts as a part
                      FactsCase{"/other/x.py", "/w/proj", "/other/x.py", "proj./.other.x", "x.py"},
                      FactsCase{"/w/proj/a\\b.py", "/w/proj", "a/b.py", "proj.a\\b", "a\\b.py"}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.file); });

struct TestFileCase {
  const char* file;
  bool is_test;
};

void PrintTo(const TestFileCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.file); }

class PythonTestFileTest : public ::testing::TestWithParam<TestFileCase> {};

// The root is the same for all cases, so the table varies the file alone.
TEST_P(PythonTestFileTest, Classifies) {
  EXPECT_EQ(python_file_facts(GetParam().file, "/w/proj").is_test, GetParam().is_test) << GetParam().file;
}

// A file counts as a test when its name starts with "test_", its stem ends in "_test", or a
// directory above it is called exactly "tests". That last rule covers fixtures.py and conftest.py,
// but not mytests/x.py, nor tests.py, where the word is the file's own name. The extension is not
// needed: "test_" alone qualifies, while "test" lacks the underscore.
INSTANTIATE_TEST_SUITE_P(TestFiles, PythonTestFileTest,
                         ::testing::Values(TestFileCase{"/w/proj/test_api.py", true},
                                           TestFileCase{"/w/proj/api_test.py", true},
                                           TestFileCase{"/w/proj/api_test.pyi", true},
                                           TestFileCase{"/w/proj/pkg/tests/fixtures.py", true},
                                           TestFileCase{"/w/proj/tests/conftest.py", true},
                                           TestFileCase{"/w/proj/test.py", false},
                                           TestFileCase{"/w/proj/tests.py", false},
                                           TestFileCase{"/w/proj/testing.py", false},
                                           TestFileCase{"/w/proj/contest.py", false},
                                           TestFileCase{"/w/proj/mytests/x.py", false},
                                           TestFileCase{"/w/proj/_test.py", true},
                                           TestFileCase{"/w/proj/a/test_", true},
                                           TestFileCase{"/w/proj/test", false}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.file); });

struct LineCase {
  const char* text;
  std::uint32_t lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.text); }

class PythonLineCountTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PythonLineCountTest, Counts) { EXPECT_EQ(line_count(GetParam().text), GetParam().lines); }

// A newline ends a line rather than opening a new one, so "x = 1" and "x = 1\n" both give 1, and
// an unfinished last line still counts: "a\nb" gives 2. A "\r\n" pair counts once, and empty text
// has no lines.
INSTANTIATE_TEST_SUITE_P(Lines, PythonLineCountTest,
                         ::testing::Values(LineCase{"", 0}, LineCase{"x = 1", 1}, LineCase{"x = 1\n", 1},
                                           LineCase{"a\nb", 2}, LineCase{"\n\n", 2}, LineCase{"a\r\nb\r\n", 2}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.text); });

}  // namespace
}  // namespace vantrel::ingest::python
