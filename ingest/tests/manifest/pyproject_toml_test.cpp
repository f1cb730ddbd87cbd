/*
 * Checks how a pyproject.toml becomes a ProjectManifest: identity, dependencies, the merge with a
 * Rust crate, and source and test roots. Identity is looked for in [project], then in
 * [tool.poetry], and the name last in the directory name. The root tests create the files first,
 * parse the text after that, and compare each path with the origin that tells which rule found it.
 * Requirement strings are tested alone through pep508_dependency and then as merged and sorted
 * lists in the manifest.
 */
#include "manifest/pyproject_toml.hpp"

#include <gtest/gtest.h>

#include "support/manifest_reading.hpp"
#include "support/temp_tree.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::TempTree;

// The tree must already hold the files a test relies on, since roots are looked up on disk while
// the text is read.
ProjectManifest read_pyproject(const TempTree& tree, std::string_view text) {
  return testing_support::read_manifest_text(tree, "pyproject.toml", text, parse_pyproject);
}

// Reduces each root to its path below the tree and its origin, in list order, so expectations do
// not depend on where the tree lies. The + 1 skips the separator: below /tmp/t, the path
// /tmp/t/src/pkg becomes src/pkg. A path equal to the tree's root would make substr throw, so a
// root for the project itself must come as "/.".
std::vector<std::pair<std::string, std::string>> roots_of(const std::vector<SourceRoot>& roots, const TempTree& tree) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SourceRoot& root : roots) {
    // The stored path is the root joined with the manifest's texts, unnormalised.
    out.emplace_back(root.path.string().substr(tree.root().string().size() + 1), root.origin);
  }
  return out;
}

using Roots = std::vector<std::pair<std::string, std::string>>;

TEST(Pyproject, ProjectTableIdentity) {
  TempTree tree;
  const ProjectManifest manifest = read_pyproject(tree, R"(
[project]
name = "demo"
dynamic = ["version"]
description = "Demo"
authors = [{name = "Ada", email = ""}, {email = "x@y.z"}, "Plain", 5, {name = "Bob", email = "b@c.d"}]
license = {text = "MIT", file = "LICENSE"}
urls = {Homepage = "https://home", Source = "https://src", Other = "x"}
[build-system]
build-backend = "setuptools.build_meta"
[tool.poetry]
name = "ignored"
)");
  EXPECT_EQ(manifest.name, "demo");
  // The text has no version but lists it under dynamic, so the word "dynamic" is stored in its
  // place.
  EXPECT_EQ(manifest.version, "dynamic");
  EXPECT_EQ(manifest.description, "Demo");
  // An empty email is left off, which gives "Ada" alone. An author with only an email keeps the
  // space before the bracket. A plain string is taken as it is, and the number 5 is dropped.
  EXPECT_EQ(manifest.authors, (std::vector<std::string>{"Ada", " <x@y.z>", "Plain", "Bob <b@c.d>"}));
  // When a license table has both keys, text wins over file. Among the urls, Source wins over
  // Homepage.
  EXPECT_EQ(manifest.license, "MIT");
  EXPECT_EQ(manifest.repository_url, "https://src");
  EXPECT_EQ(manifest.build_system, "setuptools.build_meta");
  EXPECT_EQ(manifest.languages, (std::vector<std::string>{"python"}));
  EXPECT_EQ(manifest.manifest_path, "pyproject.toml");
}

TEST(Pyproject, PoetryFallbacksAndEmptyName) {
  TempTree tree;
  ProjectManifest manifest =
      read_pyproject(tree, "[tool.poetry]\nname = \"p\"\nversion = \"0.1\"\ndescription = \"d\"\n");
  EXPECT_EQ(manifest.name, "p");
  EXPECT_EQ(manifest.version, "0.1");
  EXPECT_EQ(manifest.description, "d");
  // Without a [build-system] table the build system is the word "unknown", not an absent value.
  EXPECT_EQ(manifest.build_system, "unknown");
  manifest = read_pyproject(tree, "[project]\nname = \"\"\nlicense = {file = \"COPYING\"}\nurls = {Docs = \"d\"}\n"
                                  "[tool.poetry]\nname = \"p\"\n");
  // An empty name in [project] counts as given, so neither the poetry name nor the directory name
  // replaces it.
  EXPECT_EQ(manifest.name, "");
  // With no text key the file name serves as the license. A Docs url is not taken for a
  // repository.
  EXPECT_EQ(manifest.license, "COPYING");
  EXPECT_EQ(manifest.repository_url, std::nullopt);
  manifest = read_pyproject(tree, "title = 1\n");
  // Neither table is present, so the directory name is the last resort.
  EXPECT_EQ(manifest.name, tree.root().filename().string());
}

// A requirement string with the two parts it must split into; version is nullopt when the string
// has no operator.
struct RequirementCase {
  const char* text;
  const char* name;
  std::optional<std::string> version;
};

void PrintTo(const RequirementCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.text); }

class Pep508 : public ::testing::TestWithParam<RequirementCase> {};

// The version part starts with the operator itself: "requests >= 2.0" gives "requests" and ">=
// 2.0". Extras stay in the name, as in "pkg[extra]".
TEST_P(Pep508, SplitsAtTheFirstOperator) {
  const DependencyRequirement dependency = pep508_dependency(GetParam().text);
  EXPECT_EQ(dependency.dep_id, GetParam().name);
  EXPECT_EQ(dependency.version_requirement, GetParam().version);
  // The string alone says nothing about dev, optional or group, so the split leaves all three
  // unset.
  EXPECT_FALSE(dependency.is_dev || dependency.is_optional || dependency.group);
}

// The escaped bytes in the fourth row are an em space and a no-break space, so trimming has to
// know Unicode spaces and not just ASCII ones. The test names are made from the requirement text,
// which has characters that GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(Requirements, Pep508,
                         ::testing::Values(RequirementCase{"requests >= 2.0", "requests", ">= 2.0"},
                                           RequirementCase{"numpy", "numpy", std::nullopt},
                                           RequirementCase{"pkg[extra]~=1.4", "pkg[extra]", "~=1.4"},
                                           RequirementCase{"\xE2\x80\x83spaced\xC2\xA0!= 3 ", "spaced", "!= 3"},
                                           RequirementCase{"x; python_version<'3.8'", "x; python_version", "<'3.8'"}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.text); });

TEST(Pyproject, DependenciesAreConsolidatedAndSorted) {
  TempTree tree;
  const ProjectManifest manifest = read_pyproject(tree, R"(
[project]
name = "d"
dependencies = ["zlib-ng", "numpy>=1.20", 4, "numpy<2", "numpy>=1.20"]
[project.optional-dependencies]
test = ["pytest>=7"]
dev = ["pytest", "numpy"]
)");
  // The three plain numpy entries become one: the repeated ">=1.20" is dropped and the remaining
  // versions are sorted as text and joined, giving "<2 || >=1.20". The numpy of the dev extra
  // stays apart because it belongs to a group. The order is by name, then the entry without a
  // group, then the groups by name, so dev comes before test.
  const std::vector<DependencyRequirement> expected = {
      {"numpy", "<2 || >=1.20", false, false, std::nullopt},
      {"numpy", std::nullopt, false, true, "dev"},
      {"pytest", std::nullopt, false, true, "dev"},
      {"pytest", ">=7", false, true, "test"},
      {"zlib-ng", std::nullopt, false, false, std::nullopt},
  };
  EXPECT_EQ(manifest.dependencies, expected);
}

// With maturin as build backend, the Cargo.toml beside the pyproject.toml is read as well and adds
// its language, roots and dependencies.
TEST(Pyproject, MaturinMergesTheCrate) {
  TempTree tree;
  tree.write("pkg/__init__.py");
  tree.mkdir("src");
  tree.write("Cargo.toml", "[package]\nname = \"core\"\nversion = \"9.9\"\n[dependencies]\nserde = \"1\"\n"
                           "[dev-dependencies]\nserde = \"1\"\npyo3 = \"0.20\"\n");
  ProjectManifest manifest = read_pyproject(tree, R"(
[project]
name = "pkg"
dependencies = ["serde"]
[build-system]
build-backend = "maturin"
)");
  EXPECT_EQ(manifest.languages, (std::vector<std::string>{"python", "rust"}));
  // [project] gives no version and does not list it as dynamic, so the crate's version fills the
  // gap.
  EXPECT_EQ(manifest.version, "9.9");
  EXPECT_EQ(roots_of(manifest.source_roots, tree), (Roots{{"pkg", "python-package"}, {"src", "rust-crate"}}));
  // serde is named three times: without a version in Python, as "1" in the crate, and as "1" for
  // dev. One entry remains. It takes the known version and is not a dev dependency, since a
  // regular use outweighs a dev use.
  const std::vector<DependencyRequirement> expected = {
      {"pyo3", "0.20", true, false, std::nullopt},
      {"serde", "1", false, false, std::nullopt},
  };
  EXPECT_EQ(manifest.dependencies, expected);

  manifest = read_pyproject(tree, "[project]\nname = \"pkg\"\ndynamic = [\"version\"]\n"
                                  "[build-system]\nbuild-backend = \"maturin\"\n");
  // Once the version is declared dynamic, that word stays, even though the crate still says 9.9.
  EXPECT_EQ(manifest.version, "dynamic");

  // A crate that cannot be parsed does not fail the Python project. Only its share is lost: the
  // rust language and the src root go, and the package root stays.
  tree.write("Cargo.toml", "[package\n");
  manifest = read_pyproject(tree, "[project]\nname = \"pkg\"\n[build-system]\nbuild-backend = \"maturin\"\n");
  EXPECT_EQ(manifest.languages, (std::vector<std::string>{"python"}));
  EXPECT_EQ(roots_of(manifest.source_roots, tree), (Roots{{"pkg", "python-package"}}));
}

// A directory layout, the manifest text to read in it, and the roots expected as pairs of path and
// origin. The order of the pairs counts.
struct RootsCase {
  const char* name;
  std::vector<const char*> files;
  const char* pyproject;
  Roots sources;
  Roots tests;
};

void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

// Covers three sources of roots: directories a tool table declares, conventional places such as
// src/pkg or tests, and directories detected by their content.
class PythonRoots : public ::testing::TestWithParam<RootsCase> {};

TEST_P(PythonRoots, DeclaredConventionalAndDetected) {
  TempTree tree;
  for (const char* file : GetParam().files) {
    std::string_view path = file;
    // A trailing slash asks for an empty directory. Other entries are written as files.
    if (path.ends_with("/")) {
      tree.mkdir(path);
    } else {
      tree.write(path);
    }
  }
  const ProjectManifest manifest = read_pyproject(tree, GetParam().pyproject);
  EXPECT_EQ(roots_of(manifest.source_roots, tree), GetParam().sources);
  EXPECT_EQ(roots_of(manifest.test_roots, tree), GetParam().tests);
  // Test roots have the test flag and no language, which roots_of leaves out of its pairs.
  for (const SourceRoot& root : manifest.test_roots) EXPECT_TRUE(root.is_test && !root.language);
}

// A dotted package is a path, so pkg.sub becomes ./pkg/sub, and an empty key in package_dir moves
// packages below its value. The name my-pkg is looked up as my_pkg. In dedup_keeps_first, "pkg",
// "./pkg" and the conventional package are one directory, and the first origin stays. A find table
// without where means the project itself, but a where list with no usable text gives no root. Test
// paths that do not exist fall back to tests. The web directory is detected only if another rule
// has already found a source root.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PythonRoots,
    ::testing::Values(
        RootsCase{"src_layout", {"src/pkg/__init__.py"}, "[project]\nname = \"pkg\"\n", {{"src/pkg", "python-package"}}, {}},
        RootsCase{"dashed_name", {"my_pkg/__init__.py"}, "[project]\nname = \"my-pkg\"\n", {{"my_pkg", "python-package"}}, {}},
        RootsCase{"setuptools_dotted",
                  {"pkg/sub/x.py"},
                  "[project]\nname = \"n\"\n[tool.setuptools]\npackages = [\"pkg.sub\", \"missing\"]\n",
                  {{"./pkg/sub", "setuptools-packages"}},
                  {}},
        RootsCase{"setuptools_package_dir",
                  {"src/pkg/x.py"},
                  "[project]\nname = \"n\"\n[tool.setuptools]\npackages = [\"pkg\"]\npackage-data = {}\n"
                  "[tool.setuptools.package_dir]\n\"\" = \"src\"\n",
                  {{"src/pkg", "setuptools-packages"}},
                  {}},
        RootsCase{"find_without_where",
                  {"a.py"},
                  "[project]\nname = \"n\"\n[tool.setuptools.packages.find]\ninclude = [\"x\"]\n",
                  {{".", "setuptools-find"}},
                  {}},
        RootsCase{"find_where_numbers", {}, "[project]\nname = \"n\"\n[tool.setuptools.packages.find]\nwhere = [1]\n", {}, {}},
        RootsCase{"dedup_keeps_first",
                  {"pkg/__init__.py"},
                  "[project]\nname = \"pkg\"\n[tool.hatch.build.targets.wheel]\npackages = [\"pkg\", \"./pkg\"]\n",
                  {{"pkg", "hatch-packages"}},
                  {}},
        RootsCase{"poetry_include",
                  {"lib/pkg/x.py", "pkgs/y.py"},
                  "[tool.poetry]\nname = \"n\"\npackages = [{include = \"pkg\", from = \"lib\"}, {include = \"pkg*\"},"
                  " {include = \"pkgs\"}, \"str\"]\n",
                  {{"lib/pkg", "poetry-packages"}, {"./pkgs", "poetry-packages"}},
                  {}},
        RootsCase{"testpaths_missing_fall_back",
                  {"tests/", "test/"},
                  "[project]\nname = \"n\"\n[tool.pytest.ini_options]\ntestpaths = [\"nope\"]\n",
                  {},
                  {{"tests", "test-dir"}}},
        RootsCase{"testpaths_found",
                  {"it/", "unit/"},
                  "[project]\nname = \"n\"\n[tool.pytest.ini_options]\ntestpaths = [\"unit\", 2, \"it\"]\n",
                  {},
                  {{"unit", "pytest"}, {"it", "pytest"}}},
        RootsCase{"auto_detection",
                  {"src/pkg/__init__.py", "web/app/main.ts", "scripts/run.py", "docs/readme.txt",
                   "node_modules/x.js", "tests/t.js"},
                  "[project]\nname = \"pkg\"\n",
                  {{"src/pkg", "python-package"}, {"web", "auto:web"}},
                  {{"tests", "test-dir"}}},
        RootsCase{"no_auto_detection_without_sources", {"web/main.ts"}, "[project]\nname = \"pkg\"\n", {}, {}},
        RootsCase{"escaping_roots_are_dropped",
                  {"inner/pkg/x.py"},
                  "[tool.poetry]\nname = \"../inner/pkg\"\npackages = [{include = \"x\", from = \"..\"}, {include = \"/\"}]\n"
                  "[tool.setuptools.packages.find]\nwhere = [\"..\", \"/\", \"inner\"]\n"
                  "[tool.hatch.build.targets.wheel]\npackages = [\"../..\"]\n"
                  "[tool.pytest.ini_options]\ntestpaths = [\"/\", \"..\"]\n",
                  {{"inner", "setuptools-find"}},
                  {}}),
    tessel::test_support::CaseName{});

// Both linked directories would otherwise qualify: pkg bears the project's name and has an
// __init__.py, and web holds TypeScript as in the auto_detection row. Their targets lie outside
// the project, so neither may become a source root.
TEST(PythonRoots, LinkToADirectoryOutsideTheProjectIsNotARoot) {
  TempTree tree;
  tree.write("outside/pkg/__init__.py");
  tree.write("outside/web/a.ts");
  tree.mkdir("project");
  std::filesystem::create_directory_symlink(tree / "outside/pkg", tree / "project/pkg");
  std::filesystem::create_directory_symlink(tree / "outside/web", tree / "project/web");
  tree.write("project/tests/test_a.py");
  std::filesystem::create_directory_symlink(tree / "outside", tree / "project/test");
  const std::filesystem::path path = tree.write("project/pyproject.toml", "[project]\nname = \"pkg\"\n");
  // The project directory passed here is the boundary. The link targets are still inside the
  // temporary tree, so using the top of the tree as the project would not test it.
  auto manifest = parse_pyproject(path, tree / "project");
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->source_roots.empty());
}

}  // namespace
}  // namespace vantrel::ingest
