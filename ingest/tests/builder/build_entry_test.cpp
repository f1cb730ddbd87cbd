#include "builder/build_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/recording_parser.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::RecordingParser;
using testing_support::TempTree;

const SourceParseSetup kRecording{RecordingParser::make, nullptr};

std::expected<PreparedBuild, std::string> prepare(const std::filesystem::path& source, bool include_tests = true) {
  return prepare_code_tree(source, false, include_tests, std::nullopt, kRecording);
}

// Sorting makes the comparison independent of the order in which the files were parsed. Duplicates
// are kept, so a file parsed twice shows up as two entries.
std::vector<std::string> parsed_paths(const PreparedBuild& build) {
  std::vector<std::string> paths;
  for (const ParsedFile& file : build.result.files) paths.push_back(file.path);
  std::ranges::sort(paths);
  return paths;
}

// Naming a manifest file makes its directory the root and that file the source of the name, so
// crate_name wins although py_name stands beside it. The expected root is canonical because the
// build reports a resolved path.
TEST(BuildEntry, ManifestFileSetsRootAndIsReadEvenBesidePyproject) {
  TempTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"crate_name\"\nversion = \"0.1.0\"\n");
  tree.write("pyproject.toml", "[project]\nname = \"py_name\"\n");
  tree.write("src/lib.rs", "fn f() {}\n");
  auto build = prepare(tree / "Cargo.toml");
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(build->root_dir, std::filesystem::canonical(tree.root()));
  ASSERT_TRUE(build->manifest.has_value());
  EXPECT_EQ(build->manifest->name, "crate_name");
}

// An unrecognised file, an absent path and a manifest that does not parse each end in an error
// value. For the broken TOML just the prefix is compared, since the rest is the parser's own
// wording.
TEST(BuildEntry, SourcesThatCannotBeBuiltGiveTheirErrors) {
  TempTree tree;
  tree.write("README.md", "# x\n");
  auto readme = prepare(tree / "README.md");
  ASSERT_FALSE(readme.has_value());
  EXPECT_EQ(readme.error(), "Not a recognised manifest file: README.md");

  auto missing = prepare(tree / "absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Not a file or directory: " + (tree / "absent").string());

  tree.write("bad/pyproject.toml", "[project\n");
  auto broken = prepare(tree / "bad");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("failed to read " + std::filesystem::canonical(tree / "bad").string() +
                                         "/pyproject.toml: "))
      << broken.error();
}

// app already contains app/pkg, so walking both roots separately would list app/pkg/b.py twice.
// outside/c.py lies under neither declared root and is left out.
TEST(BuildEntry, NestedDeclaredRootsAreParsedOnce) {
  TempTree tree;
  tree.write("pyproject.toml",
             "[project]\nname = \"demo\"\n[tool.poetry]\npackages = [{include = \"app/pkg\"}, {include = \"app\"}]\n");
  tree.write("app/a.py", "x = 1\n");
  tree.write("app/pkg/b.py", "y = 2\n");
  tree.write("outside/c.py", "z = 3\n");
  auto build = prepare(tree.root());
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(parsed_paths(*build), (std::vector<std::string>{"app/a.py", "app/pkg/b.py"}));
}

// The one declared root does not exist on disk, and the build then parses the whole project
// directory instead of ending with no files.
TEST(BuildEntry, MissingDeclaredRootsFallBackToTheWholeRoot) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"demo\"\n[tool.poetry]\npackages = [{include = \"gone\"}]\n");
  tree.write("m.py", "x = 1\n");
  auto build = prepare(tree.root());
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(parsed_paths(*build), (std::vector<std::string>{"m.py"}));
}

TEST(BuildEntry, DirectoryWithoutManifestGetsOneNamedAfterIt) {
  TempTree tree;
  tree.write("myproj/m.py", "x = 1\n");
  tree.write("myproj/main.go", "package main\n");
  auto build = prepare(tree / "myproj");
  ASSERT_TRUE(build.has_value()) << build.error();
  ASSERT_TRUE(build->manifest.has_value());
  EXPECT_EQ(build->manifest->name, "myproj");
  EXPECT_EQ(build->manifest->manifest_path, "(inferred)");
  EXPECT_EQ(build->manifest->languages, (std::vector<std::string>{"python", "go"}));
}

TEST(BuildEntry, ExcludedTestsDropTestFilesAndWhatTheyDefine) {
  TempTree tree;
  tree.write("pkg/m.py", "def keep():\n    pass\n");
  tree.write("tests/test_m.py", "def test_x():\n    pass\n");
  // The real parsers mark test files; the stand-in parser does not.
  auto with_tests = prepare_code_tree(tree.root(), false, true, std::nullopt);
  auto without_tests = prepare_code_tree(tree.root(), false, false, std::nullopt);
  ASSERT_TRUE(with_tests.has_value() && without_tests.has_value());
  // Proves that the full parse does mark a test file, so its absence from the second build comes
  // from the exclusion.
  ASSERT_TRUE(std::ranges::any_of(with_tests->result.files, [](const ParsedFile& f) { return f.is_test; }));
  EXPECT_EQ(parsed_paths(*without_tests), (std::vector<std::string>{"pkg/m.py"}));
  ASSERT_EQ(without_tests->result.functions.size(), 1u);
  EXPECT_EQ(without_tests->result.functions[0].name, "keep");
}

struct LanguageCase {
  const char* name;
  std::vector<std::string> listed;
  std::vector<std::string> found;
  std::vector<std::string> expected;
};
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class DetectedLanguages : public ::testing::TestWithParam<LanguageCase> {};

// Languages already listed keep their place and duplicates add nothing: with python listed and go,
// rust, python found, rust and go are appended in table order, not in the order found.
TEST_P(DetectedLanguages, AppendTableOrderThenOthers) {
  ProjectManifest manifest;
  manifest.languages = GetParam().listed;
  std::vector<ParsedFile> files;
  for (const std::string& language : GetParam().found) {
    ParsedFile file;
    file.language = language;
    files.push_back(std::move(file));
  }
  add_detected_languages(manifest, files);
  EXPECT_EQ(manifest.languages, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    BuildEntry, DetectedLanguages,
    ::testing::Values(LanguageCase{"listed_first_then_table_order", {"python"}, {"go", "rust", "python"}, {"python", "rust", "go"}},
                      LanguageCase{"unknown_after_table_in_byte_order", {}, {"zeta", "alpha", "r"}, {"r", "alpha", "zeta"}},
                      LanguageCase{"existing_order_kept", {"go", "rust"}, {"rust"}, {"go", "rust"}},
                      LanguageCase{"empty_language_ignored", {}, {"", "css"}, {"css"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::ingest
