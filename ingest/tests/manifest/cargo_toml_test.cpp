/*
 * Checks how a Cargo.toml becomes a ProjectManifest: identity, dependencies, source and test
 * roots, and error texts. Each test lays out its own directory tree first, because a root is
 * listed only if what it names exists and lies inside the project. Tests whose project is the top
 * of the tree go through read_cargo. Those that place the project deeper, or look at an error,
 * call parse_cargo_toml with the manifest path and the project directory.
 */
#include "manifest/cargo_toml.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/manifest_reading.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::TempTree;

// Hands back the manifest itself and not an expected, so it suits texts that must parse; the error
// tests call the parser directly.
ProjectManifest read_cargo(const TempTree& tree, std::string_view text) {
  return testing_support::read_manifest_text(tree, "Cargo.toml", text, parse_cargo_toml);
}

TEST(CargoToml, PackageIdentityCrateRootsAndDependencies) {
  TempTree tree;
  // The manifest text names neither directory. Both roots expected below come from finding src and
  // tests on disk, so they must exist before the text is parsed.
  tree.mkdir("src");
  tree.mkdir("tests");
  const ProjectManifest manifest = read_cargo(tree, R"(
[package]
name = "engine"
version = "1.2.3"
authors = ["Ada <ada@example.org>", 7, "Bob"]
description = "A crate"
license = "MIT"
repository = "https://example.org/engine"

[lib]
crate-type = ["cdylib", 1, "rlib"]

[dev-dependencies]
zeta = "0.1"
alpha = { version = "2", features = ["x"] }

[dependencies]
serde = { version = "1.0", features = ["derive"] }
local = { path = "../local" }
anyhow = "1"
)");
  EXPECT_EQ(manifest.name, "engine");
  EXPECT_EQ(manifest.version, "1.2.3");
  // Entries of the wrong kind are dropped one by one: the 7 goes and its neighbours stay. The 1 in
  // crate-type is treated the same way.
  EXPECT_EQ(manifest.authors, (std::vector<std::string>{"Ada <ada@example.org>", "Bob"}));
  EXPECT_EQ(manifest.description, "A crate");
  EXPECT_EQ(manifest.license, "MIT");
  EXPECT_EQ(manifest.repository_url, "https://example.org/engine");
  EXPECT_EQ(manifest.languages, (std::vector<std::string>{"rust"}));
  EXPECT_EQ(manifest.build_system, "cargo");
  EXPECT_EQ(manifest.manifest_path, "Cargo.toml");
  EXPECT_EQ(manifest.source_roots, (std::vector<SourceRoot>{{tree / "src", "rust", "rust-crate", false}}));
  EXPECT_EQ(manifest.test_roots, (std::vector<SourceRoot>{{tree / "tests", "rust", "rust-integration-tests", true}}));
  EXPECT_EQ(manifest.extras.at("crate_type"), nlohmann::json(nlohmann::json::array_t{"cdylib", "rlib"}));
  // Regular dependencies come before dev ones and each group is sorted by name, although the text
  // gives the dev table first and zeta ahead of alpha. The first flag marks a dev dependency. A
  // table without a version, such as local, has nullopt as its requirement.
  const std::vector<DependencyRequirement> expected = {
      {"anyhow", "1", false, false, std::nullopt},  {"local", std::nullopt, false, false, std::nullopt},
      {"serde", "1.0", false, false, std::nullopt}, {"alpha", "2", true, false, std::nullopt},
      {"zeta", "0.1", true, false, std::nullopt},
  };
  EXPECT_EQ(manifest.dependencies, expected);
}

TEST(CargoToml, VirtualWorkspaceMembers) {
  TempTree tree;
  tree.mkdir("crates/a/src");
  tree.mkdir("crates/b");
  tree.write("crates/file.txt");
  tree.mkdir("tool/src");
  // A directory whose name really is an asterisk, so the member "*" has a src of its own to yield.
  tree.mkdir("*/src");
  const ProjectManifest manifest =
      read_cargo(tree, "[workspace]\nmembers = [\"crates/*\", 3, \"tool\", \"*\", \"missing\"]\n");
  // Without a [package] table the name comes from the project directory.
  EXPECT_EQ(manifest.name, tree.root().filename().string());
  EXPECT_EQ(manifest.version, std::nullopt);
  EXPECT_EQ(manifest.build_system, "cargo");
  EXPECT_EQ(manifest.source_roots,
            (std::vector<SourceRoot>{{tree / "crates/a/src", "rust", "workspace:a", false},
                                     {tree / "tool/src", "rust", "workspace:tool", false},
                                     {tree / "*/src", "rust", "workspace:*", false}}));
  EXPECT_TRUE(manifest.extras.empty());
}

TEST(CargoToml, OddKindsCountAsAbsent) {
  TempTree tree;
  const ProjectManifest manifest = read_cargo(tree, R"(
[package]
name = ""
version.workspace = true
authors = "not an array"
[lib]
crate-type = []
[dependencies]
odd = 5
)");
  // An empty string is still a string, so the name stays empty and does not fall back to the
  // directory name.
  EXPECT_EQ(manifest.name, "");
  // The dotted key makes version a table holding workspace = true, and a table does not count as a
  // version text.
  EXPECT_EQ(manifest.version, std::nullopt);
  EXPECT_TRUE(manifest.authors.empty());
  EXPECT_TRUE(manifest.extras.empty());
  // A dependency with an odd value is kept by name; only its version is absent.
  EXPECT_EQ(manifest.dependencies, (std::vector<DependencyRequirement>{{"odd", std::nullopt, false, false, std::nullopt}}));
}

TEST(CargoToml, RootsNeverLeaveTheProject) {
  TempTree tree;
  // The outside directory has a real src, so its members are refused for where they lie and not
  // because nothing is there. The inner member shows that the rest of the list is still read after
  // a refusal.
  tree.mkdir("outside/src");
  tree.mkdir("project/inner/src");
  // These links sit inside the project but lead out of it, so a check on the path text alone would
  // let them through; the target has to be resolved.
  std::filesystem::create_directory_symlink(tree / "outside/src", tree / "project/src");
  std::filesystem::create_directory_symlink(tree / "outside", tree / "project/linked");
  const std::filesystem::path path = tree.write("project/Cargo.toml", R"(
[workspace]
members = ["../outside", "/", "..", "linked", "inner", "../*"]
)");
  auto manifest = parse_cargo_toml(path, tree / "project");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->source_roots,
            (std::vector<SourceRoot>{{tree / "project/inner/src", "rust", "workspace:inner", false}}));
}

TEST(CargoToml, TargetsOutsideSrcAreRoots) {
  TempTree tree;
  tree.write("outside.rs");
  tree.write("crate/src/lib.rs");
  tree.write("crate/core/lib.rs");
  tree.write("crate/tools/cli/main.rs");
  tree.write("crate/examples/demo.rs");
  tree.write("crate/checks/t.rs");
  tree.write("crate/build.rs");
  // Has a path inside the crate but a target outside it, so it must yield no root, just like the
  // "../outside.rs" target.
  std::filesystem::create_symlink(tree / "outside.rs", tree / "crate/linked.rs");
  const std::filesystem::path path = tree.write("crate/Cargo.toml", R"(
[package]
name = "c"
[lib]
path = "core/lib.rs"
[[bin]]
name = "cli"
path = "tools/cli/main.rs"
[[bin]]
name = "away"
path = "../outside.rs"
[[bin]]
name = "linked"
path = "linked.rs"
[[bin]]
name = "gone"
path = "tools/none.rs"
[[example]]
name = "demo"
path = "examples/demo.rs"
[[test]]
name = "t"
path = "checks/t.rs"
)");
  auto manifest = parse_cargo_toml(path, tree / "crate");
  ASSERT_TRUE(manifest) << manifest.error();
  const std::filesystem::path crate = tree / "crate";
  // A target contributes the directory that holds its file: tools/cli/main.rs gives tools/cli. The
  // build script at the top of the crate is listed as the file itself, since its directory would
  // be the whole crate. It is found without being declared. The away, linked and gone targets give
  // nothing.
  EXPECT_EQ(manifest->source_roots, (std::vector<SourceRoot>{{crate / "src", "rust", "rust-crate", false},
                                                            {crate / "core", "rust", "rust-crate:lib", false},
                                                            {crate / "tools/cli", "rust", "rust-crate:bin", false},
                                                            {crate / "examples", "rust", "rust-crate:example", false},
                                                            {crate / "build.rs", "rust", "rust-crate:build", false}}));
  // A [[test]] target goes to the test roots with the test flag set, while an [[example]] counts
  // as source.
  EXPECT_EQ(manifest->test_roots, (std::vector<SourceRoot>{{crate / "checks", "rust", "rust-crate:test", true}}));
}

TEST(CargoToml, BuildScriptAsDeclared) {
  TempTree tree;
  tree.write("a/build.rs");
  tree.write("a/gen/make.rs");
  tree.write("b/build.rs");
  // Uses EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must return
  // roots. After a failed parse it returns an empty list.
  const auto roots = [&](std::string_view crate, std::string_view text) {
    auto manifest = parse_cargo_toml(tree.write(std::string(crate) + "/Cargo.toml", text), tree / crate);
    EXPECT_TRUE(manifest) << manifest.error();
    return manifest ? manifest->source_roots : std::vector<SourceRoot>{};
  };
  // The declared script replaces the default one: a/build.rs exists too but is not listed. With
  // build = false the existing b/build.rs is left out as well.
  EXPECT_EQ(roots("a", "[package]\nbuild = \"gen/make.rs\"\n"),
            (std::vector<SourceRoot>{{tree / "a/gen", "rust", "rust-crate:build", false}}));
  EXPECT_TRUE(roots("b", "[package]\nbuild = false\n").empty());
}

// A member's own Cargo.toml is read for its targets, and their origins extend the member's:
// workspace:m, then workspace:m:bin.
TEST(CargoToml, WorkspaceMembersBringTheirTargets) {
  TempTree tree;
  tree.write("m/src/lib.rs");
  tree.write("m/app/main.rs");
  tree.write("m/build.rs");
  tree.write("m/Cargo.toml", "[package]\nname = \"m\"\n[[bin]]\nname = \"app\"\npath = \"app/main.rs\"\n");
  // This member's manifest does not parse. Its src is still listed, and the workspace as a whole
  // still loads.
  tree.write("broken/src/lib.rs");
  tree.write("broken/Cargo.toml", "[package\n");
  const ProjectManifest manifest = read_cargo(tree, "[workspace]\nmembers = [\"m\", \"broken\"]\n");
  EXPECT_EQ(manifest.source_roots, (std::vector<SourceRoot>{{tree / "m/src", "rust", "workspace:m", false},
                                                           {tree / "m/app", "rust", "workspace:m:bin", false},
                                                           {tree / "m/build.rs", "rust", "workspace:m:build", false},
                                                           {tree / "broken/src", "rust", "workspace:broken", false}}));
}

TEST(CargoToml, ReadErrors) {
  TempTree tree;
  EXPECT_EQ(parse_cargo_toml(tree / "Cargo.toml", tree.root()).error(), "No such file or directory (os error 2)");
  // The byte 0xFF cannot occur in UTF-8, and the error expected is about the encoding, not about
  // TOML.
  tree.write("bad/Cargo.toml", "name = \"\xff\"\n");
  EXPECT_EQ(parse_cargo_toml(tree / "bad/Cargo.toml", tree / "bad").error(), "stream did not contain valid UTF-8");
  tree.write("broken/Cargo.toml", "[package]\nname = \n");
  const std::string error = parse_cargo_toml(tree / "broken/Cargo.toml", tree / "broken").error();
  // The column is left open on purpose; the line is 2 because the value is absent after "name =".
  EXPECT_TRUE(error.starts_with("TOML parse error at line 2, column ")) << error;
  tree.mkdir("dir/Cargo.toml");
  EXPECT_EQ(parse_cargo_toml(tree / "dir/Cargo.toml", tree / "dir").error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace vantrel::ingest
