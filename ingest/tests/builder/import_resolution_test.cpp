/*
 * Checks how import texts become records from a file to a module and from a file to a file. The
 * row helpers run the two resolvers over a small set of parsed files and turn the records into
 * text, with the lookup tables built from the same files, so an import can reach just what the
 * test lists. Path-style imports, as in C, HTML and CSS, go through file paths; the other
 * languages go through module names or the JavaScript workspace. The last cases cover the path
 * joining on its own.
 */
#include "builder/other_edges/import_resolution.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"
#include "builder/shared/relative_join.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::other_edges {
namespace {

using test_fixture::file;
using Strings = std::vector<std::string>;

// "file -> module" per record.
Strings module_rows(const std::vector<ParsedFile>& files, const ModuleNames& names,
                    const js_workspace::JsWorkspace& workspace = {}) {
  // Order and repeats are kept as the resolver gives them, so the tests can see both.
  Strings rows;
  for (const ModuleImport& m : resolve_module_imports(files, names, workspace)) rows.push_back(m.file_path + " -> " + m.module);
  return rows;
}

// "source -> target xcount" per record.
Strings file_rows(const std::vector<ParsedFile>& files, const js_workspace::JsWorkspace& workspace = {}) {
  // The count in the text tells how many imports were folded into one pair of files.
  Strings rows;
  for (const FileImport& f : resolve_file_imports(files, module_to_file(files), workspace)) {
    rows.push_back(f.source + " -> " + f.target + " x" + std::to_string(f.import_count));
  }
  return rows;
}

ModuleNames names_of(const std::vector<ParsedFile>& files) {
  ModuleNames names;
  for (const ParsedFile& f : files) names.insert(f.module);
  return names;
}

// The importer carries the one import under test, and the listed paths decide which candidates can
// match. No value in expected means that the import resolves to nothing, even if a listed path
// looks like it.
struct PathCase {
  std::string name;
  ParsedFile importer;
  std::vector<std::string> parsed;  // paths of the other parsed files
  std::optional<std::string> expected;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
class PathImport : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathImport, NamesAParsedFileExactly) {
  std::vector<ParsedFile> files{GetParam().importer};
  // The module is made from the path, so the check on the second half of the result shows that the
  // module belongs to the file that was found.
  for (const std::string& p : GetParam().parsed) files.push_back(file(p, "c", {}, "mod:" + p));
  PathToModule map;
  // A later file replaces an earlier one of the same path. The fragment_only case lists a.html
  // twice, as importer and as parsed file, and so still has an entry that a wrong match could hit.
  for (const ParsedFile& f : files) map.insert_or_assign(f.path, f.module);
  const auto found = resolve_path_import(files[0], files[0].imports[0], map);
  // The fatal check comes first: once both sides agree on having a value, reading the expected one
  // inside the branch is valid.
  ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
  if (found) {
    EXPECT_EQ(std::string(found->first), *GetParam().expected);
    EXPECT_EQ(std::string(found->second), "mod:" + *GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Includes, PathImport,
    ::testing::Values(
        PathCase{"c_parent_directory", file("src/net/sock.c", "c", {"../util/str.h"}), {"src/util/str.h"}, "src/util/str.h"},
        PathCase{"c_never_from_the_root", file("src/a.c", "c", {"b.h"}), {"b.h"}, std::nullopt},
        PathCase{"c_absolute_has_no_candidate", file("src/a.c", "c", {"/abs/x.h"}), {"abs/x.h"}, std::nullopt},
        PathCase{"c_backslashes_read_as_slashes", file("src/a.c", "c", {"inc\\x.h"}), {"src/inc/x.h"}, "src/inc/x.h"},
        PathCase{"c_climbing_above_the_root", file("a/b.c", "c", {"../../x.h"}), {"x.h"}, std::nullopt},
        PathCase{"html_absolute_tries_the_root_first", file("site/index.html", "html", {"/static/app.css?v=3#top"}),
                 {"static/app.css", "site/static/app.css"}, "static/app.css"},
        PathCase{"html_absolute_then_next_to_the_file", file("site/index.html", "html", {"/static/app.css?v=3#top"}),
                 {"site/static/app.css"}, "site/static/app.css"},
        PathCase{"css_plain_name_gets_the_extension_last", file("styles/main.css", "css", {"theme"}),
                 {"theme.css", "styles/theme.css"}, "styles/theme.css"},
        PathCase{"css_name_itself_before_the_extension", file("styles/main.css", "css", {"theme"}),
                 {"theme", "styles/theme.css"}, "theme"},
        PathCase{"url_is_no_path", file("a.html", "html", {"https://x/y.css"}), {"https://x/y.css"}, std::nullopt},
        PathCase{"protocol_relative_is_no_path", file("a.html", "html", {"//cdn/x.css"}), {"cdn/x.css"}, std::nullopt},
        PathCase{"data_text_in_any_case", file("a.html", "html", {"DATA:x"}), {"DATA:x"}, std::nullopt},
        PathCase{"fragment_only", file("a.html", "html", {"#top"}), {"a.html"}, std::nullopt},
        PathCase{"python_is_not_path_style", file("a.py", "python", {"b.py"}), {"b.py"}, std::nullopt}),
    tessel::test_support::CaseName{});

TEST(ImportResolution, SystemIncludesYieldNothing) {
  const std::vector<ParsedFile> files = {file("a.cpp", "cpp", {"<vector>"}, "a"), file("vector", "cpp", {}, "vector")};
  EXPECT_TRUE(module_rows(files, names_of(files)).empty());
  EXPECT_TRUE(file_rows(files).empty());
}

// The two results differ on purpose: a file may import its own module, but a pair of a file with
// itself is left out.
TEST(ImportResolution, SelfIncludeGivesItsModuleButNoFilePair) {
  const std::vector<ParsedFile> files = {file("a.c", "c", {"a.c"}, "a")};
  EXPECT_EQ(module_rows(files, names_of(files)), (Strings{"a.c -> a"}));
  EXPECT_TRUE(file_rows(files).empty());
}

// Three texts reach pkg.b, the last by cutting f from pkg.b.f. The module records stay three,
// while the file pair appears once with a count of 3.
TEST(ImportResolution, RepeatedImportsRepeatModuleRecordsAndCountFilePairs) {
  const std::vector<ParsedFile> files = {file("pkg/a.py", "python", {".b", ".b", "pkg.b.f"}, "pkg.a"),
                                         file("pkg/b.py", "python", {}, "pkg.b")};
  EXPECT_EQ(module_rows(files, names_of(files)), (Strings{"pkg/a.py -> pkg.b", "pkg/a.py -> pkg.b", "pkg/a.py -> pkg.b"}));
  EXPECT_EQ(file_rows(files), (Strings{"pkg/a.py -> pkg/b.py x3"}));
}

// Both texts lead to the file's own module. The relative one is dropped and the absolute one kept,
// so one row is expected rather than two or none.
TEST(ImportResolution, RelativeImportOfTheOwnModuleIsDroppedButAPrefixMatchIsKept) {
  const std::vector<ParsedFile> files = {file("pkg/mod.py", "python", {".mod", "pkg.mod"}, "pkg.mod")};
  EXPECT_EQ(module_rows(files, names_of(files)), (Strings{"pkg/mod.py -> pkg.mod"}));
  EXPECT_TRUE(file_rows(files).empty());
}

TEST(ImportResolution, RustListEndsTheImportEvenWithoutAMatch) {
  // The plain path is tried under the crate root only; the whole-text prefix would have matched.
  const std::vector<ParsedFile> files = {file("acme/src/a.rs", "rust", {"other::x"}, "acme::src::a"),
                                         file("other/x.rs", "rust", {}, "other::x")};
  EXPECT_TRUE(module_rows(files, names_of(files)).empty());
}

// The whole name is tried, then the name without its last piece, and no shorter.
// com.acme.util.Strings reaches com.acme.util, but com.acme.io.Files stops at com.acme.io and does
// not fall back to com.acme, though that module is listed.
TEST(ImportResolution, JavaPrefixesStopOneAboveTheWhole) {
  const std::vector<ParsedFile> files = {file("A.java", "java", {"com.acme.util.Strings", "com.acme.io.Files"}, "app"),
                                         file("U.java", "java", {}, "com.acme.util"), file("C.java", "java", {}, "com.acme")};
  EXPECT_EQ(module_rows(files, names_of(files)), (Strings{"A.java -> com.acme.util"}));
  EXPECT_TRUE(file_rows(files).empty());  // Java never yields file pairs
}

// The same limit as for Java, with another separator: App\Models\User stops at App\Models and
// leaves the listed App alone.
TEST(ImportResolution, PhpPrefixesUseTheBackslash) {
  const std::vector<ParsedFile> files = {file("a.php", "php", {"App\\Http\\Kernel", "App\\Models\\User"}, "x"),
                                         file("k.php", "php", {}, "App\\Http"), file("m.php", "php", {}, "App")};
  EXPECT_EQ(module_rows(files, names_of(files)), (Strings{"a.php -> App\\Http"}));
}

TEST(ImportResolution, WorkspaceSpecifiersResolveThroughTheWorkspace) {
  js_workspace::JsWorkspace ws;
  // The package name maps to its directory, from which the lookup still has to find the entry
  // file, here src/index.ts. react is in no table and yields no row.
  ws.packages["acme-ui"] = "packages/ui";
  const std::vector<ParsedFile> files = {file("web/a.ts", "typescript", {"./util", "acme-ui", "react"}, "web/a"),
                                         file("web/util.ts", "typescript", {}, "web/util"),
                                         file("packages/ui/src/index.ts", "typescript", {}, "packages/ui/src")};
  EXPECT_EQ(module_rows(files, names_of(files), ws), (Strings{"web/a.ts -> web/util", "web/a.ts -> packages/ui/src"}));
  // The module rows above follow the order of the imports; these pairs are sorted, so packages
  // comes before web.
  EXPECT_EQ(file_rows(files, ws),
            (Strings{"web/a.ts -> packages/ui/src/index.ts x1", "web/a.ts -> web/util.ts x1"}));
}

TEST(ImportResolution, EmptyTablesLeaveOnlyPathStyleImports) {
  const std::vector<ParsedFile> files = {file("a.c", "c", {"b.h"}, "a"), file("b.h", "c", {}, "b"),
                                         file("p.py", "python", {"b"}, "p")};
  // The include is matched against the paths of the files passed in and so needs no names, whereas
  // the Python import of b has nothing to match without them.
  EXPECT_EQ(module_rows(files, {}), (Strings{"a.c -> b"}));
  EXPECT_EQ(resolve_file_imports(files, {}, {}).size(), 1u);
}

// Both the files and the imports of b.py are given out of order, so input order would not produce
// this result.
TEST(ImportResolution, FilePairsSortBySourceThenTarget) {
  const std::vector<ParsedFile> files = {file("b.py", "python", {"z", "a"}, "r.b"), file("a.py", "python", {"z"}, "r.a"),
                                         file("z.py", "python", {}, "r.z")};
  EXPECT_EQ(file_rows(files), (Strings{"a.py -> z.py x1", "b.py -> a.py x1", "b.py -> z.py x1"}));
}

struct JoinCase {
  std::string name;
  std::string directory;
  std::string relative;
  std::optional<std::string> expected;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }
class JoinRelative : public ::testing::TestWithParam<JoinCase> {};
TEST_P(JoinRelative, ResolvesDotSegments) {
  EXPECT_EQ(join_relative(GetParam().directory, GetParam().relative), GetParam().expected);
}
// Two dots remove one directory, and climbing past the root gives no value rather than a shortened
// path. A join that leaves nothing, such as web with "..", has no value either. Empty segments and
// single dots vanish, and so does a leading slash: "/a//b/" with ".//c" becomes a/b/c.
INSTANTIATE_TEST_SUITE_P(Paths, JoinRelative,
                         ::testing::Values(JoinCase{"sibling", "web/src", "./util", "web/src/util"},
                                           JoinCase{"parent", "web/src", "../x", "web/x"},
                                           JoinCase{"above_the_root", "web", "../../x", std::nullopt},
                                           JoinCase{"nothing_left", "web", "..", std::nullopt},
                                           JoinCase{"empty_segments", "/a//b/", ".//c", "a/b/c"}),
                         tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::other_edges
