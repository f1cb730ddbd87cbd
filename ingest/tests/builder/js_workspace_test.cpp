/*
 * Checks how JavaScript and TypeScript import specifiers are turned into module paths, from the
 * text of config files up to the final candidate list. The early tests pin the helpers for comment
 * stripping and path joining, and the discovery tests pin which tsconfig aliases and package names
 * a workspace keeps. The last, parameterized test feeds one fixed workspace to the resolver with
 * varying importers and specifiers. Most tests build their workspace from in-memory texts; one
 * walks a temporary directory tree.
 */
#include "builder/js_workspace/js_workspace.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"
#include "support/param_names.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::js_workspace {
namespace {

using test_fixture::file;
using testing_support::TempTree;
using Strings = std::vector<std::string>;

// Each tuple is file name, directory, text. Configs are added in the order listed, so a test can
// put the losing duplicate first or last.
JsWorkspace from(std::initializer_list<std::tuple<std::string_view, std::string_view, std::string_view>> configs) {
  JsWorkspace ws;
  for (const auto& [name, directory, text] : configs) add_config_file(ws, name, directory, text);
  return ws;
}

TEST(StripJsonComments, DropsCommentsAndTrailingCommasOutsideStrings) {
  // The comma before " ]" goes but its space stays. The comma after the array survives because a
  // comment stands between it and the brace.
  EXPECT_EQ(strip_json_comments("{\"a\": \"x//y\", // note\n \"b\": [1, 2, ], /* c */ }"),
            "{\"a\": \"x//y\", \n \"b\": [1, 2 ],  }");
  EXPECT_EQ(strip_json_comments("{\"q\": \"a\\\"/*b\"}"), "{\"q\": \"a\\\"/*b\"}");
  EXPECT_EQ(strip_json_comments("[1, /* x */ ]"), "[1,  ]");  // a comment before the bracket keeps the comma
  // An unterminated comment of either kind runs to the end of the input, and a comma with no
  // closing bracket after it is kept.
  EXPECT_EQ(strip_json_comments("[1, // open"), "[1, ");
  EXPECT_EQ(strip_json_comments("[1 /* open"), "[1 ");
  EXPECT_EQ(strip_json_comments("[1,   "), "[1,   ");
}

TEST(JoinNormalized, ResolvesDotsAndDropsClimbsAboveTheTop) {
  EXPECT_EQ(join_normalized("web", "./src/../lib"), "web/lib");
  // The climb is dropped here, yet the resolver gives no module for a relative specifier that
  // climbs above the root, as the relative_above_the_root case shows.
  EXPECT_EQ(join_normalized("", "../x"), "x");
  EXPECT_EQ(join_normalized("a", "."), "a");
  EXPECT_EQ(join_normalized("", ""), "");
}

TEST(Discovery, TsconfigAliasesNeedAUsablePathsObject) {
  const JsWorkspace ws = from({{"tsconfig.json", "a", R"({"compilerOptions": {"baseUrl": "src"}})"},
                               {"tsconfig.json", "b", R"({"compilerOptions": {"paths": {}}})"},
                               {"tsconfig.json", "c", R"({"compilerOptions": {"paths": {"x": "y", "z/*": ["w/*"]}}})"},
                               {"tsconfig.json", "d", R"({"compilerOptions": {"paths": {"lib/*": ["src/lib/*", 42]},},})"},
                               {"tsconfig.json", "e", R"({"compilerOptions": {"paths": {"lib/*": ["x"]}}, ,})"}});
  ASSERT_EQ(ws.tsconfigs.size(), 1u);
  const TsPathConfig& d = ws.tsconfigs.at("d");
  // With no baseUrl, targets are relative to the config's own directory.
  EXPECT_EQ(d.base_url, "d");
  EXPECT_EQ(d.paths.at("lib/*"), (Strings{"src/lib/*"}));
}

TEST(Discovery, DuplicatePackageNamesKeepTheShallowestThenSmallestDirectory) {
  // "legacy/old/ui" sorts before "packages/ui" but is one level deeper, so depth decides first.
  // "a/ui" wins its tie although added after "b/ui". Names are trimmed, and blank or non-string
  // ones are ignored.
  JsWorkspace ws = from({{"package.json", "legacy/old/ui", R"({"name": "acme-ui"})"},
                         {"package.json", "packages/ui", R"({"name": " acme-ui "})"},
                         {"package.json", "b/ui", R"({"name": "other"})"},
                         {"package.json", "a/ui", R"({"name": "other"})"},
                         {"package.json", "x", R"({"name": "   "})"},
                         {"package.json", "y", R"({"name": 3})"}});
  EXPECT_EQ(ws.packages, (std::map<std::string, std::string, std::less<>>{{"acme-ui", "packages/ui"}, {"other", "a/ui"}}));
}

TEST(Discovery, WalksTheTreeAndSkipsPrunedAndBrokenFiles) {
  TempTree tree;
  tree.write("package.json", R"({"name": "root"})");
  tree.write("web/tsconfig.json", "{ // comment\n \"compilerOptions\": {\"paths\": {\"~/*\": [\"./src/*\"]}}}");
  tree.write("node_modules/dep/package.json", R"({"name": "dep"})");
  tree.write("broken/package.json", R"({"name": )");
  // The byte 0xff never occurs in valid UTF-8, so this package must be left out without stopping
  // the walk.
  tree.write("bad/package.json", std::string("{\"name\": \"\xff\"}"));
  const JsWorkspace ws = discover_js_workspace(tree.root());
  EXPECT_EQ(ws.packages, (std::map<std::string, std::string, std::less<>>{{"root", ""}}));
  ASSERT_EQ(ws.tsconfigs.size(), 1u);
  EXPECT_EQ(ws.tsconfigs.at("web").base_url, "web");
  EXPECT_EQ(resolve_js_specifier(file("web/src/pages/a.tsx", "typescript"), "~/lib/util", ws), (Strings{"web/src/lib/util"}));
}

struct SpecifierCase {
  std::string name;
  std::string importer;
  std::string specifier;
  Strings expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages.
void PrintTo(const SpecifierCase& c, std::ostream* os) { *os << c.name; }
class Specifier : public ::testing::TestWithParam<SpecifierCase> {};

TEST_P(Specifier, ListsTheModulesInPreferenceOrder) {
  const JsWorkspace ws = from({{"tsconfig.json", "web", R"({"compilerOptions": {"baseUrl": ".", "paths": {
                                   "~/*": ["./src/*"], "config": ["cfg/main.ts"], "*": ["types/*", "vendor/*"],
                                   "app/*": ["a/*"], "app/ui/*": ["ui/*"]}}})"},
                               {"tsconfig.json", "web/sibling", R"({"compilerOptions": {"paths": {"~/*": ["no/*"]}}})"},
                               {"package.json", "packages/ui", R"({"name": "acme-ui"})"}});
  const std::string language = GetParam().importer.ends_with(".py") ? "python" : "typescript";
  EXPECT_EQ(resolve_js_specifier(file(GetParam().importer, language), GetParam().specifier, ws), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Specifiers, Specifier,
    ::testing::Values(
        SpecifierCase{"alias_from_the_nearest_config_up", "web/src/pages/a.tsx", "~/lib/util", {"web/src/lib/util"}},
        SpecifierCase{"exact_pattern_wins_over_star", "web/a.ts", "config", {"web/cfg/main"}},
        SpecifierCase{"longest_prefix_wins", "web/a.ts", "app/ui/button", {"web/ui/button"}},
        SpecifierCase{"star_substitutes_everywhere", "web/a.ts", "lodash", {"web/types/lodash", "web/vendor/lodash"}},
        SpecifierCase{"package_alone", "lib/x.ts", "acme-ui", {"packages/ui", "packages/ui/src", "packages/ui/src/index"}},
        SpecifierCase{"package_path", "lib/x.ts", "acme-ui/button", {"packages/ui/button", "packages/ui/src/button"}},
        SpecifierCase{"package_name_must_end_at_a_slash", "lib/x.ts", "acme-uix", {}},
        SpecifierCase{"relative_with_extension_and_index", "web/src/a.ts", "./index.ts", {"web/src/index", "web/src"}},
        SpecifierCase{"relative_sibling", "web/src/a.ts", "./util", {"web/src/util"}},
        SpecifierCase{"relative_above_the_root", "web/a.ts", "../../../x", {}},
        SpecifierCase{"other_languages_get_nothing", "web/a.py", "./util", {}}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::js_workspace
