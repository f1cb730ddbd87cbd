/*
 * Checks which names are recorded for code that stands outside every function. Each case is a
 * short script that is parsed from memory; the one test body expects a single file record and
 * compares its names_outside_functions with the case's list. The comparison is exact, so order and
 * repeats count: the expected lists are in byte order, capitals before small letters, and hold a
 * name once however often the script writes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::CaseName;
using testing::parse_script;

using Texts = std::vector<std::string>;

// A file and the names its code outside every function writes.
struct OutsideCase {
  // Used unchanged as the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  std::string name;
  // Lies under the root "/w/web" that parse_script passes on. The extension picks the language
  // value: .ts and .tsx give "typescript", .js gives "javascript".
  std::string path;
  std::string source;
  // Must be written sorted and without repeats. The enum case writes Read twice, as a member and
  // in `Read << 1`, and lists it once.
  Texts names;
};

class TypeScriptOutsideNamesTest : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(TypeScriptOutsideNamesTest, NamesOutsideFunctions) {
  const OutsideCase& c = GetParam();
  const ParseResult result = parse_script(c.source, c.path);
  // Stops the test here on a wrong count, because files[0] on an empty vector is undefined.
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].names_outside_functions, c.names);
}

// What a list leaves out matters as much as what it holds. `inner` and `resize` are called in
// function bodies and are absent, as are the method name `grow`, the class names Box and View and
// the alias names Pick and Step. The names of the enum, its members and the namespace are present.
INSTANTIATE_TEST_SUITE_P(
    Contexts, TypeScriptOutsideNamesTest,
    ::testing::Values(
        OutsideCase{"TopLevelCallbackButNotTheFunctionsOwnLines", "/w/web/app.ts",
                    "register(handler);\nfunction handler() {\n  inner();\n}\n", {"handler", "register"}},
        OutsideCase{"ClassFieldInitialiser", "/w/web/app.ts",
                    "class Box {\n  size = measure(seed);\n  grow() {\n    resize();\n  }\n}\n",
                    {"measure", "seed", "size"}},
        OutsideCase{"Decorator", "/w/web/app.ts", "@Component(options)\nclass View {}\n", {"Component", "options"}},
        OutsideCase{"ExportDefaultExpression", "/w/web/app.ts", "export default wrap(base);\n", {"base", "wrap"}},
        OutsideCase{"EnumInitialiser", "/w/web/app.ts", "enum Flags {\n  Read = mask(1),\n  Write = Read << 1,\n}\n",
                    {"Flags", "Read", "Write", "mask"}},
        OutsideCase{"TypeAlias", "/w/web/app.ts",
                    "type Pick = typeof chooser;\ntype Step = (value: string) => void;\n", {"chooser", "value"}},
        OutsideCase{"Namespace", "/w/web/app.ts",
                    "namespace Tools {\n  export const run = start;\n}\n",
                    {"Tools", "run", "start"}},
        OutsideCase{"ShorthandPropertyInCommonJsExports", "/w/web/app.js", "module.exports = { handler };\n",
                    {"exports", "handler", "module"}},
        // Literals whose text spells a name write none; a template's substitution is code.
        OutsideCase{"StringRegexAndPredefinedTypeHoldNoName", "/w/web/app.ts",
                    "const label: string = 'handler';\nconst pattern = /handler/g;\n", {"label", "pattern"}},
        OutsideCase{"TemplateSubstitution", "/w/web/app.ts", "const greeting = `hi ${person}`;\n",
                    {"greeting", "person"}},
        OutsideCase{"TemplateSubstitutionInAJsxAttribute", "/w/web/app.tsx",
                    "const view = <Panel title={`n ${count}`} />;\n", {"Panel", "count", "title", "view"}},
        // Where the parser recovers from an error inside a literal, what it kept there is walked.
        OutsideCase{"LineBreakInsideAString", "/w/web/app.ts", "const s = 'abc\nhandler' + x;\n", {"handler", "s", "x"}},
        OutsideCase{"LineBreakInsideAnImportSource", "/w/web/app.ts", "import x from 'a\nb';\n", {"b", "x"}},
        OutsideCase{"LineBreakInsideARegex", "/w/web/app.ts", "const r = /a\nhandler/g;\n", {"handler", "r"}}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::typescript
