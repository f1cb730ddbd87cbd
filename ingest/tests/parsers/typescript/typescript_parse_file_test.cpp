/*
 * Checks the parser's result as a whole: the file record, the cases where little or nothing is
 * parsed, and the agreement between the two languages. Most tests hand text to parse_script; one
 * goes through parse_file with a real directory, and one builds the parsers from the language
 * table. The last suite wraps one call in thousands of nested constructs, to show that depth in
 * the source does not become depth on the call stack.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "parsers/mod/language_table.hpp"
#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::parse_script;
using testing::qualified_names;

using Texts = std::vector<std::string>;

TEST(TypeScriptParseFile, FileRecord) {
  // The root "/w/web" is cut from the path, and the module is the same relative path without its
  // extension. The text has two line breaks but three lines.
  const ParseResult result =
      parse_script("// TODO: tidy\nexport const a = 1;\nconst b = 2;", "/w/web/src/components/Button.tsx");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.path, "src/components/Button.tsx");
  EXPECT_EQ(file.filename, "Button.tsx");
  EXPECT_EQ(file.module, "src/components/Button");
  EXPECT_EQ(file.language, "typescript");
  EXPECT_EQ(file.loc, 3u);  // the last line has no newline and counts
  EXPECT_FALSE(file.is_test);
  EXPECT_FALSE(file.skip_reason.has_value());
  // Needed before the `->` below, which is undefined on an empty optional.
  ASSERT_TRUE(file.annotations.has_value());
  EXPECT_EQ(file.annotations->front().kind, "TODO");
  EXPECT_EQ(result.constants.front().file_path, "src/components/Button.tsx");
}

// An empty source still gives a file record. Its annotations are unset, not an empty list, so
// readers must test for the value first.
TEST(TypeScriptParseFile, EmptyFileHasOnlyItsRecord) {
  const ParseResult result = parse_script("", "/w/web/empty.js");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].loc, 0u);
  EXPECT_EQ(result.files[0].language, "javascript");
  EXPECT_FALSE(result.files[0].annotations.has_value());
  EXPECT_TRUE(result.functions.empty() && result.constants.empty());
}

TEST(TypeScriptParseFile, MinifiedTextIsRecordedWithoutParsing) {
  // Each function is 22 bytes long, so the loop stops at 50 of them: one line of exactly 1100
  // bytes with no line break.
  std::string minified = "function a(){return 1}";
  while (minified.size() < 1100) minified += "function b(){return 2}";
  const ParseResult result = parse_script(minified, "/w/web/bundle.js");
  ASSERT_EQ(result.files.size(), 1u);
  // The reason is optional, and an unset one compares unequal to any text, so this also checks
  // that it is there.
  EXPECT_EQ(result.files[0].skip_reason, "minified");
  EXPECT_EQ(result.files[0].loc, 1u);
  EXPECT_TRUE(result.functions.empty());
}

TEST(TypeScriptParseFile, SameContentDiffersOnlyInLanguage) {
  // Plain enough to be valid in both languages, so that the two results can be compared record by
  // record.
  const char* source = "export function f(a) { return g(a); }\nclass C { m() {} }\n";
  ParseResult as_js = parse_script(source, "/w/web/a.js");
  ParseResult as_ts = parse_script(source, "/w/web/a.ts");
  ASSERT_EQ(as_js.files.size(), 1u);
  EXPECT_EQ(as_js.files[0].language, "javascript");
  EXPECT_EQ(as_ts.files[0].language, "typescript");
  // The language, the path and everything derived from the extension must differ, so they are
  // copied over before the comparison. Whatever still differs after that is a real difference
  // between the two parses. The module needs no copy, as it has no extension.
  as_js.files[0].language = as_ts.files[0].language;
  as_js.files[0].path = as_ts.files[0].path;
  as_js.files[0].filename = as_ts.files[0].filename;
  for (auto& f : as_js.functions) f.file_path = as_ts.functions.front().file_path;
  // Type relations hold method records of their own, each with its own file path, so changing the
  // functions above does not reach them.
  for (auto& r : as_js.type_relations) {
    for (auto& m : r.methods) m.file_path = as_ts.functions.front().file_path;
  }
  for (auto& c : as_js.classes) c.file_path = as_ts.classes.front().file_path;
  EXPECT_EQ(as_js, as_ts);
}

TEST(TypeScriptParseFile, InvalidUtf8IsParsedWithEmptyTexts) {
  // The byte 0xff cannot occur in UTF-8. The constant keeps its record with a preview that is set
  // but empty, and the function after it is still found.
  const ParseResult result = parse_script("const a = \"\xff\";\nfunction f() {}\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app.f"}));
  ASSERT_EQ(result.constants.size(), 1u);
  EXPECT_EQ(result.constants[0].value_preview, "");
}

TEST(TypeScriptParseFile, FilesOnDiskAndMissingFiles) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ts_parse_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "src");
  // The stream is a temporary, so it is closed and its text written out at the end of this
  // statement, before parse_file reads the file.
  std::ofstream(dir / "src" / "index.ts") << "export function main() {}\n";
  const TypeScriptParser parser("typescript");
  const ParseResult result = parser.parse_file(dir / "src" / "index.ts", dir);
  ASSERT_EQ(result.files.size(), 1u);
  // An index file takes the name of its folder: src/index.ts becomes the module "src", and its
  // function is "src.main", not "src.index.main".
  EXPECT_EQ(result.files[0].module, "src");
  EXPECT_EQ(qualified_names(result.functions), (Texts{"src.main"}));
  // A file that cannot be found gives a wholly empty result without even a file record, unlike an
  // empty file, which has one.
  EXPECT_EQ(parser.parse_file(dir / "src" / "vanished.ts", dir), ParseResult{});
  std::filesystem::remove_all(dir);
}

TEST(TypeScriptParseFile, LanguageTableMakesBothParsers) {
  for (const char* name : {"typescript", "javascript"}) {
    const LanguageEntry* entry = language_entry(name);
    ASSERT_NE(entry, nullptr);
    // The pointer is called on the next line, so a null one must stop the test.
    ASSERT_NE(entry->make_parser, nullptr);
    const std::unique_ptr<LanguageParser> parser = entry->make_parser();
    EXPECT_EQ(parser->name(), name);
    // The table and the parser each give a list of extensions; the two must agree in content and
    // in order.
    EXPECT_EQ(std::vector<std::string_view>(parser->extensions().begin(), parser->extensions().end()),
              std::vector<std::string_view>(entry->extensions.begin(), entry->extensions.end()));
  }
}

// Sources nest without bound; none of these may exhaust the parser thread's stack.
struct DepthCase {
  const char* name;
  const char* open;
  const char* close;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DepthCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.open << " ... " << c.close; }

class TypeScriptDeepNestingTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(TypeScriptDeepNestingTest, ParsesWithoutExhaustingTheStack) {
  constexpr int kDepth = 20000;
  std::string source = "function top() {\n";
  // The opening text is repeated 20000 times, then comes one `leaf();`, then as many closing
  // texts. For Blocks that is 20000 `{`, the call and 20000 `}`, all inside `top`.
  for (int i = 0; i < kDepth; ++i) source += GetParam().open;
  source += "leaf();";
  for (int i = 0; i < kDepth; ++i) source += GetParam().close;
  source += "\n}\n";
  const ParseResult result = parse_script(source);
  ASSERT_EQ(result.files.size(), 1u);
  ASSERT_FALSE(result.functions.empty());
  // The outermost function must come first, also in the shapes that declare thousands of functions
  // inside it.
  EXPECT_EQ(result.functions[0].qualified_name, "app.top");
}

// Blocks and Calls nest only statements or expressions, while the other shapes put functions or
// classes inside each other. A level of Classes opens two bodies, the class's and the method's.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TypeScriptDeepNestingTest,
    ::testing::Values(DepthCase{"Blocks", "{", "}"}, DepthCase{"Calls", "f(", ")"},
                      DepthCase{"NestedFunctions", "function g() {", "}"},
                      DepthCase{"BoundArrows", "const h = () => {", "};"},
                      DepthCase{"CurriedCalls", "const c = w(", ")(function () {});"},
                      DepthCase{"Classes", "class K { m() {", "} }"}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::typescript
