/*
 * Checks two things read from the source around a declaration: its docstring and its visibility.
 * The docstring suite puts each comment above the same function, and the visibility suite puts
 * each member into the same class. Both then look the record up by its qualified name, which
 * starts with "app" because parse_script's default path is /w/web/app.ts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::only_named;
using testing::parse_script;

struct DocCase {
  const char* name;
  const char* comment;  // written directly above `function f() {}`
  // None means that no docstring is recorded, which the comparison tells apart from an empty one.
  std::optional<std::string> docstring;
};

void PrintTo(const DocCase& c, std::ostream* out) { *out << c.comment; }

class TypeScriptDocstringTest : public ::testing::TestWithParam<DocCase> {};

TEST_P(TypeScriptDocstringTest, ReadsTheCommentDirectlyBefore) {
  // The line break added here ends a `//` comment. A comment text that already ends in one
  // therefore leaves a blank line above the function.
  const ParseResult result = parse_script(std::string(GetParam().comment) + "\nfunction f() {}\n");
  EXPECT_EQ(only_named(result.functions, "app.f").docstring, GetParam().docstring);
}

INSTANTIATE_TEST_SUITE_P(
    Comments, TypeScriptDocstringTest,
    ::testing::Values(DocCase{"TwoLines", "/** A\n *  B */", "A\n B"},
                      DocCase{"StarWithoutSpace", "/**\n *A\n *B\n */", "A\nB"},
                      DocCase{"EmptyComment", "/**/", "/"},
                      DocCase{"OnlyStars", "/** */", std::nullopt},
                      DocCase{"BlockCommentIsNoDoc", "/* plain */", std::nullopt},
                      DocCase{"LineCommentIsNoDoc", "// plain", std::nullopt},
                      DocCase{"BlankLineBetweenIsFine", "/** Kept. */\n", "Kept."},
                      DocCase{"AnotherNodeBetween", "/** Lost. */\nconst x = 1;", std::nullopt}),
    testing::CaseName{});

struct VisibilityCase {
  const char* name;
  const char* member;  // a member of class K
  const char* qualified_name;
  const char* visibility;
};

void PrintTo(const VisibilityCase& c, std::ostream* out) { *out << c.member; }

class TypeScriptVisibilityTest : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(TypeScriptVisibilityTest, FromExportOrModifier) {
  const ParseResult result = parse_script(std::string("class K {\n  ") + GetParam().member + "\n}\n");
  // A member is recorded either as a function or as a field, so both lists are searched. Without
  // this flag a member that was not recorded at all would pass, since neither loop would compare
  // anything.
  bool found = false;
  for (const ParsedFunction& f : result.functions) {
    if (f.qualified_name != GetParam().qualified_name) continue;
    EXPECT_EQ(f.visibility, GetParam().visibility);
    found = true;
  }
  for (const ParsedField& f : result.fields) {
    if (f.qualified_name != GetParam().qualified_name) continue;
    EXPECT_EQ(f.visibility, GetParam().visibility);
    found = true;
  }
  EXPECT_TRUE(found) << GetParam().qualified_name;
}

// A member without an access modifier counts as "private", although the language itself makes it
// public. `readonly` is no access modifier and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Members, TypeScriptVisibilityTest,
    ::testing::Values(VisibilityCase{"PublicMethod", "public m() {}", "app.K.m", "public"},
                      VisibilityCase{"ProtectedMethod", "protected m() {}", "app.K.m", "protected"},
                      VisibilityCase{"PrivateMethod", "private m() {}", "app.K.m", "private"},
                      VisibilityCase{"PlainMethod", "m() {}", "app.K.m", "private"},
                      VisibilityCase{"ReadonlyField", "readonly x = 1;", "app.K.x", "private"},
                      VisibilityCase{"PublicField", "public x = 1;", "app.K.x", "public"}),
    testing::CaseName{});

// At the top level the export keyword decides: a declaration with it has "export", with or without
// `default`, and one without it has "private".
TEST(TypeScriptReaders, ExportedDeclarationsAndDefaultExports) {
  const ParseResult result = parse_script("export default class D {}\nexport function f() {}\nclass P {}\n");
  EXPECT_EQ(only_named(result.classes, "app.D").visibility, "export");
  EXPECT_EQ(only_named(result.functions, "app.f").visibility, "export");
  EXPECT_EQ(only_named(result.classes, "app.P").visibility, "private");
}

}  // namespace
}  // namespace vantrel::ingest::typescript
