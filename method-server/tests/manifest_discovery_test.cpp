// Which manifest a server settles on: the named file, the one beside a graph, a directory's own, or its
// parent's when that one opts the directory in; links out of a directory and files others may write are not used.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "server/manifest/discovery.hpp"
#include "server/manifest/name_glob.hpp"
#include "test_support.hpp"

namespace ferrule::manifest {
namespace {

namespace fs = std::filesystem;

// Only the last extension is removed before the suffix is added: "archive.tar.tsl" becomes
// "archive.tar" and then "archive.tar_mcp.yaml". A name without such a sibling, or a path such as
// "..", gives no manifest instead of an error.
TEST(ManifestDiscovery, SiblingOfAGraphFileIsItsStemWithTheSuffix) {
  testing::TempDir dir;
  dir.write("code_mcp.yaml", "name: a\n");
  dir.write("archive.tar_mcp.yaml", "name: b\n");
  dir.write("workspace_mcp.yaml", "name: c\n");
  EXPECT_EQ(sibling_manifest_path(dir.path() / "code.tsl"), dir.path() / "code_mcp.yaml");
  EXPECT_EQ(sibling_manifest_path(dir.path() / "archive.tar.tsl"), dir.path() / "archive.tar_mcp.yaml");
  EXPECT_EQ(sibling_manifest_path(dir.path() / "other.tsl"), std::nullopt);  // workspace_mcp.yaml is not consulted
  EXPECT_EQ(sibling_manifest_path(dir.path() / ".."), std::nullopt);
}

TEST(ManifestDiscovery, LinksOutOfTheDirectoryAndFilesOthersMayWriteAreNotUsed) {
  testing::TempDir outside;
  testing::TempDir dir;
  const auto target = outside.write("planted.yaml", "name: planted\n");
  // The link has exactly the name the lookup wants, so only its target in another directory can
  // explain the empty result.
  fs::create_symlink(target, dir.path() / "code_mcp.yaml");
  EXPECT_EQ(sibling_manifest_path(dir.path() / "code.tsl"), std::nullopt);

  const auto own = dir.write("local.yaml", "name: x\n");
  // A link that stays inside its directory is accepted, and the answer is the link's own path, not
  // the file it points to.
  fs::create_symlink(own, dir.path() / "inside_mcp.yaml");
  EXPECT_EQ(sibling_manifest_path(dir.path() / "inside.tsl"), dir.path() / "inside_mcp.yaml");

  // The mode is set explicitly afterwards because the umask may strip write permission when a file
  // is created. Mode 0666 lets group and others write, which is enough to rule the file out.
  const auto shared = dir.write("shared_mcp.yaml", "name: x\n");
  ::chmod(shared.c_str(), 0666);
  EXPECT_FALSE(is_trusted_manifest_file(shared));
  EXPECT_EQ(sibling_manifest_path(dir.path() / "shared.tsl"), std::nullopt);
}

TEST(ManifestDiscovery, ParentManifestAppliesOnlyWhenItsPatternsNameTheDirectory) {
  struct Case {
    const char* parent_manifest;
    bool found;
  };
  // Patterns may be a single string or a list. A manifest without `applies_to`, without a
  // workspace section, or with YAML that does not parse counts as not opting the directory in, and
  // raises no error.
  const Case cases[] = {
      {"workspace: {applies_to: proj-*}\n", true},
      {"workspace: {applies_to: [proj-b]}\n", false},
      {"workspace: {kind: github}\n", false},
      {"name: x\n", false},
      {"workspace: [\n", false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "proj-a");
    dir.write("workspace_mcp.yaml", c.parent_manifest);
    const auto found = discover_manifest(dir.path() / "proj-a");
    EXPECT_EQ(found.has_value(), c.found) << c.parent_manifest;
    if (c.found) {
      EXPECT_EQ(*found, dir.path() / "workspace_mcp.yaml");
    }
  }
}

TEST(ManifestDiscovery, OwnManifestWinsAndTheWalkStopsOneLevelUp) {
  testing::TempDir dir;
  // The pattern matches every name, so "proj" would be covered by the parent too; its own manifest
  // still has to win.
  dir.write("workspace_mcp.yaml", "workspace: {applies_to: '*'}\n");
  dir.write("proj/workspace_mcp.yaml", "name: own\n");
  EXPECT_EQ(discover_manifest(dir.path() / "proj"), dir.path() / "proj" / "workspace_mcp.yaml");
  // The manifest lies two levels above "b" and "a" has none, so a lookup that climbed further than
  // the parent would wrongly find it.
  fs::create_directories(dir.path() / "a" / "b");
  EXPECT_EQ(discover_manifest(dir.path() / "a" / "b"), std::nullopt);
}

TEST(ManifestDiscovery, ServerLookupRefusesAnMcpConfigThatIsNoFile) {
  testing::TempDir dir;
  // The path given is a directory that does exist, yet it is reported in the same words as a
  // missing path.
  auto found = find_server_manifest({dir.path(), std::nullopt, std::nullopt});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().display(), "<manifest>: --mcp-config path does not exist: " + dir.path().string());
  // With nothing to look for, the result is a success that holds no path, which callers must tell
  // apart from an error.
  auto none = find_server_manifest({std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(NameGlob, MatchesWholeNamesCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "proj" against "proj-a" fails because the whole name must match. The C++ literal "\\*" is a
  // backslash and a star, an escaped star that matches only a star.
  const Case cases[] = {{"proj-*", "proj-a", true},  {"proj-*", "Proj-a", false}, {"p?oj", "proj", true},
                        {"[!a]x", "bx", true},       {"[!a]x", "ax", false},      {"{a,b}-svc", "b-svc", true},
                        {"{a,b}-svc", "c-svc", false}, {"\\*", "*", true},        {"\\*", "a", false},
                        {"proj", "proj-a", false}};
  for (const Case& c : cases) EXPECT_EQ(name_glob_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  // The pattern is the letter a and one backslash, with nothing left to escape.
  EXPECT_EQ(check_name_glob("a\\").error(), "error parsing glob 'a\\': dangling '\\'");
}

}  // namespace
}  // namespace ferrule::manifest
