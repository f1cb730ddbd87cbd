/*
 * Pins the helpers that classify file paths and build qualified names. Test-path detection and
 * module paths run from tables of literal cases, and the remaining helpers are called directly.
 * The scope helpers share the extra properties of ParsedFunction: set_scope_props writes
 * nesting_depth there, and disambiguate_nested_functions depends on that property when it decides
 * which repeated names to change.
 */
#include "parsers/shared/naming.hpp"
#include "support/param_names.hpp"

#include <gtest/gtest.h>
#include "support/exact_json.hpp"

namespace vantrel::ingest {
namespace {

struct TestPathCase {
  const char* path;
  // Passed separately from the path, so a row can leave it empty and show that the path's
  // components alone are enough.
  const char* file_name;
  bool expected;
};

void PrintTo(const TestPathCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.path); }

class IsTestPath : public ::testing::TestWithParam<TestPathCase> {};

// The suffixes come from the caller and must end the file name: x_test.go matches "_test.go",
// x_test.go.bak does not.
TEST_P(IsTestPath, SuffixOrTestComponent) {
  const std::string_view suffixes[] = {"_test.go", ".test.js"};
  EXPECT_EQ(is_test_path(GetParam().path, GetParam().file_name, suffixes), GetParam().expected) << GetParam().path;
}

// Components are compared whole, so "latest" does not count although it contains "test". A
// backslash separates components like a slash does, and the last component counts too, as "specs"
// shows.
INSTANTIATE_TEST_SUITE_P(Paths, IsTestPath,
                         ::testing::Values(TestPathCase{"src/__tests__/a.js", "a.js", true},
                                           TestPathCase{"Spec/x", "x", false}, TestPathCase{"a\\tests\\b.cs", "b.cs", true},
                                           TestPathCase{"pkg/x_test.go", "x_test.go", true},
                                           TestPathCase{"pkg/x_test.go.bak", "x_test.go.bak", false},
                                           TestPathCase{"specs", "specs", true}, TestPathCase{"test", "", true},
                                           TestPathCase{"latest/a.py", "a.py", false},
                                           TestPathCase{"app.test.js", "app.test.js", true}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.path); });

struct ModuleCase {
  const char* file;
  const char* root;
  // Goes between the parts of the result, whatever separator the file path itself uses.
  char separator;
  const char* expected;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.file); }

class ModulePath : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModulePath, RootNameDirectoriesAndStem) {
  EXPECT_EQ(module_path_for_file(GetParam().file, GetParam().root, GetParam().separator), GetParam().expected);
}

// The result is the last component of the root without its leading dot, then the directories, then
// the stem: /work/.myproj with pkg/sub/mod.py gives myproj.pkg.sub.mod. A file outside the root
// keeps just its stem (proj.mod), and a root of "." adds no name. One extension is dropped, so
// archive.tar.gz leaves archive.tar, while .env counts as a stem and yields "r..env".
INSTANTIATE_TEST_SUITE_P(
    Files, ModulePath,
    ::testing::Values(ModuleCase{"/work/.myproj/pkg/sub/mod.py", "/work/.myproj", '.', "myproj.pkg.sub.mod"},
                      ModuleCase{"/elsewhere/x/mod.py", "/work/proj", '.', "proj.mod"},
                      ModuleCase{"./pkg/mod.py", ".", '.', "pkg.mod"},
                      ModuleCase{"/r/App/Http/Kernel.php", "/r", '\\', "r\\App\\Http\\Kernel"},
                      ModuleCase{"/r/.env", "/r", '.', "r..env"},
                      ModuleCase{"/r/archive.tar.gz", "/r", '/', "r/archive.tar"}),
    [](const auto& info) {
      return tessel::test_support::gtest_literal_name(std::string(info.param.file) + " in " + info.param.root);
    });

TEST(Naming, JoinsAndScopes) {
  const std::vector<std::string> scopes = {"Outer", "inner"};
  EXPECT_EQ(join_scoped_name("m", scopes, "f"), "m.Outer.inner.f");
  // An empty module still leaves its separator here, whereas join_owner_or_module below drops it
  // and answers "f".
  EXPECT_EQ(join_scoped_name("", {}, "f"), ".f");
  // The owner is already qualified, so it replaces the module instead of following it.
  EXPECT_EQ(join_owner_or_module("m", "m.C", "f"), "m.C.f");
  EXPECT_EQ(join_owner_or_module("m", "", "f"), "m.f");
  EXPECT_EQ(join_owner_or_module("", "", "f"), "f");
  // No stack stays no stack, which is different from an empty stack: that one gains the name.
  EXPECT_EQ(push_scope(std::nullopt, "a"), std::nullopt);
  const ScopeStack empty = std::vector<std::string>{};
  EXPECT_EQ(push_scope(empty, "a"), (ScopeStack{{"a"}}));
  // push_scope returns a new stack and leaves its argument as it was.
  EXPECT_TRUE(empty->empty());

  ParsedFunction function;
  // A stale value, to show that set_scope_props replaces an existing property.
  function.extra.set_text("parent_scope", "old");
  set_scope_props(function, "m", scopes, 2);
  EXPECT_EQ(function.extra.at("parent_scope"), nlohmann::json("m.Outer.inner"));
  // Plain JSON equality treats 2 and 2.0 as equal, so it would not pin the stored number type.
  EXPECT_THAT(function.extra.at("nesting_depth"), tessel::testing::IsExactJson(nlohmann::json(std::uint64_t{2})));
  ParsedFunction top;
  // With no scopes and depth 0 neither property is written.
  set_scope_props(top, "m", {}, 0);
  EXPECT_TRUE(top.extra.empty());
}

TEST(Naming, NestedFunctionsAreDisambiguatedByLine) {
  std::vector<ParsedFunction> functions(4);
  for (auto [i, line] : {std::pair{0, 3u}, std::pair{1, 9u}, std::pair{2, 12u}, std::pair{3, 15u}}) {
    functions[static_cast<std::size_t>(i)].qualified_name = "m.f";
    functions[static_cast<std::size_t>(i)].line_number = line;
  }
  functions[0].extra.set_count("nesting_depth", 1);
  functions[1].extra.set_count("nesting_depth", 1);
  functions[3].extra.set_count("nesting_depth", 0);
  disambiguate_nested_functions(functions);
  EXPECT_EQ(functions[0].qualified_name, "m.f");
  EXPECT_EQ(functions[1].qualified_name, "m.f#9");
  EXPECT_EQ(functions[2].qualified_name, "m.f");  // no positive nesting depth
  EXPECT_EQ(functions[3].qualified_name, "m.f");
}

// "A" is refused while "A1" and "__" pass: one character is too few, and no letter is required.
// The last refused name starts with a non-ASCII capital in UTF-8.
TEST(Naming, UpperSnakeIdentifiers) {
  for (const char* name : {"_X", "MAX_SIZE", "__", "A1"}) EXPECT_TRUE(is_upper_snake_identifier(name)) << name;
  for (const char* name : {"A", "Max", "1A", "", "A-B", "\xC3\x89T"}) EXPECT_FALSE(is_upper_snake_identifier(name)) << name;
}

}  // namespace
}  // namespace vantrel::ingest
