#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cpp_test_support.hpp"

namespace vantrel::ingest::cpp {
namespace {

using testing::CaseName;
using testing::parse_cpp;

// Every name a macro may stand for is learnt from the code around it, and every export macro is found after a
// `class` keyword in code: a comment, literal or directive read as code teaches a name (`HANDLE_T void` makes
// `HANDLE_T` a specifier, which loses `open_handle`), and code read as a literal hides a keyword (the class is
// then named after its export macro).
struct ReadingCase {
  const char* name;
  const char* source;
  std::vector<std::string> definitions;  // "qualified name:first line" of every function and class, sorted
};
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class CppCodeReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(CppCodeReadingTest, DefinitionsAroundCommentsLiteralsAndDirectives) {
  const ReadingCase& c = GetParam();
  const ParseResult result = parse_cpp(c.source);
  std::vector<std::string> definitions;
  for (const ParsedFunction& f : result.functions) {
    definitions.push_back(f.qualified_name + ":" + std::to_string(f.line_number));
  }
  for (const ParsedClass& k : result.classes) {
    definitions.push_back(k.qualified_name + ":" + std::to_string(k.line_number));
  }
  std::sort(definitions.begin(), definitions.end());
  EXPECT_EQ(definitions, c.definitions);
}

INSTANTIATE_TEST_SUITE_P(
    Reading, CppCodeReadingTest,
    ::testing::Values(
        ReadingCase{"macro_words_in_a_line_comment",
                    "// HANDLE_T void was the old spelling\nHANDLE_T open_handle(int flags);\n", {"M::open_handle:2"}},
        ReadingCase{"macro_words_in_a_block_comment",
                    "/* HANDLE_T void\n   was the old spelling */\nHANDLE_T open_handle(int flags);\n",
                    {"M::open_handle:3"}},
        ReadingCase{"macro_words_in_a_string",
                    "const char* s = \"HANDLE_T void\";\nHANDLE_T open_handle(int flags);\n", {"M::open_handle:2"}},
        // A directive ends at the first line feed no backslash escapes.
        ReadingCase{"macro_words_on_a_continued_directive_line",
                    "#define DECLARE_CLOSE \\\n  HANDLE_T void close_handle(int h);\n"
                    "HANDLE_T open_handle(int flags);\n",
                    {"M::open_handle:3"}},
        // A raw string ends at its parenthesis, delimiter and quote only.
        ReadingCase{"raw_string_holding_a_quote",
                    "const char* usage = R\"(one \" quote)\";\nclass LIB_API Widget {};\nconst char* tail = \"x\";\n",
                    {"M::Widget:2"}},
        ReadingCase{"raw_string_with_a_delimiter",
                    "const char* usage = R\"doc(a )\" b)doc\";\nclass LIB_API Widget {};\nconst char* tail = \"x\";\n",
                    {"M::Widget:2"}},
        ReadingCase{"character_literal_holding_a_double_quote",
                    "const char q = '\"';\nclass LIB_API Widget {};\nconst char* tail = \"x\";\n", {"M::Widget:2"}},
        ReadingCase{"character_literal_holding_an_escaped_quote",
                    "const char q = '\\'';\nclass LIB_API Widget {};\nconst char r = '\\'';\n", {"M::Widget:2"}},
        // Of a conditional that splits a definition's head, the branch an unconfigured compilation takes is
        // read: the `#else` one after `#if 0`, the first after `#if 1`.
        ReadingCase{"head_split_after_if_0", "#if 0\nvoid run(int a) {\n#else\nvoid run() {\n#endif\n  g();\n}\n",
                    {"M::run:4"}},
        ReadingCase{"head_split_after_if_1", "#if 1\nvoid run(int a) {\n#else\nvoid run() {\n#endif\n  g();\n}\n",
                    {"M::run:2"}},
        // A brace in a comment, a literal or a directive of a branch opens nothing: these branches split no
        // head, and both definitions stay.
        ReadingCase{"braces_in_comments_of_branches",
                    "#ifdef X\nvoid f() {} // {\n#else\nvoid g() {} /* { */\n#endif\n", {"M::f:2", "M::g:4"}},
        ReadingCase{"braces_in_literals_of_branches",
                    "#ifdef X\nvoid f() { h(\"{\"); }\n#else\nvoid g() { h('{'); }\n#endif\n", {"M::f:2", "M::g:4"}},
        ReadingCase{"braces_in_directives_of_branches",
                    "#ifdef X\nvoid f() {}\n#define OPEN {\n#else\nvoid g() {}\n#define OPEN {\n#endif\n",
                    {"M::f:2", "M::g:5"}}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::cpp
