/*
 * Checks which manifest stands for a directory that holds a pyproject.toml, a Cargo.toml, both or
 * neither. load_project_manifest has three outcomes, an error, success without a manifest and
 * success with one, which is why the tests check found and then *found before they read any field.
 */
#include "manifest/manifest_lookup.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::TempTree;

TEST(ManifestLookup, PyprojectWinsOverCargo) {
  TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"py\"\n");
  tree.write("Cargo.toml", "[package]\nname = \"rs\"\n");
  auto found = load_project_manifest(tree.root());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->name, "py");
  EXPECT_EQ((*found)->manifest_path, "pyproject.toml");
}

// In a the name belongs to a directory, in b to a link with no target. Neither is a file to read,
// so Cargo.toml is used and no error is given.
TEST(ManifestLookup, FallsBackToCargoWhenPyprojectIsNotAFile) {
  TempTree tree;
  tree.mkdir("a/pyproject.toml");
  tree.write("a/Cargo.toml", "[package]\nname = \"rs\"\n");
  std::filesystem::create_symlink(tree / "nowhere", tree / "b_pyproject");
  tree.mkdir("b");
  std::filesystem::create_symlink(tree / "nowhere", tree / "b/pyproject.toml");
  tree.write("b/Cargo.toml", "[package]\nname = \"rs2\"\n");
  for (const char* dir : {"a", "b"}) {
    auto found = load_project_manifest(tree / dir);
    ASSERT_TRUE(found && *found) << dir;
    EXPECT_EQ((*found)->name, dir == std::string("a") ? "rs" : "rs2");
    EXPECT_EQ((*found)->manifest_path, "Cargo.toml");
  }
}

// A link counts when its target is a regular file, in contrast to the dangling link above.
TEST(ManifestLookup, LinkedPyprojectIsRead) {
  TempTree tree;
  tree.write("real.toml", "[project]\nname = \"linked\"\n");
  std::filesystem::create_symlink(tree / "real.toml", tree / "pyproject.toml");
  auto found = load_project_manifest(tree.root());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->name, "linked");
}

TEST(ManifestLookup, ErrorsNameTheManifestAndNeverFallBack) {
  TempTree tree;
  tree.write("pyproject.toml", "[project\n");
  // A valid Cargo.toml lies beside the broken file, so falling back would hide the error and give
  // the project the name rs.
  tree.write("Cargo.toml", "[package]\nname = \"rs\"\n");
  auto found = load_project_manifest(tree.root());
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("failed to read " + (tree / "pyproject.toml").string() +
                                        ": TOML parse error at line 1, column "))
      << found.error();
  tree.write("pyproject.toml", "\xfe\xff");
  EXPECT_EQ(load_project_manifest(tree.root()).error(),
            "failed to read " + (tree / "pyproject.toml").string() + ": stream did not contain valid UTF-8");
}

TEST(ManifestLookup, NoManifestIsNone) {
  TempTree tree;
  auto found = load_project_manifest(tree.root());
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  // A directory that does not exist gives the same answer as an empty one: no manifest, and no
  // error.
  EXPECT_FALSE(*load_project_manifest(tree / "missing"));
}

}  // namespace
}  // namespace vantrel::ingest
