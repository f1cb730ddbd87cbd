// Skill resolution: layer precedence, the manifest's entries, owned and inline documents and their limits.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/skills/resolution.hpp"
#include "test_support.hpp"

namespace ferrule::skills {
namespace {

namespace fs = std::filesystem;

// Here `name` is the name in the front matter. Tests pass a different key beside it when they need
// the two to disagree.
std::string doc(const std::string& name, const std::string& body) {
  return "---\nname: " + name + "\ndescription: d\n---\n" + body;
}

TEST(SkillResolution, LaterLayersWinByName) {
  testing::TempDir dir;
  const fs::path manifest = dir.path() / "workspace_mcp.yaml";
  // Each body names its layer, so the winning body tells which layer a skill came from.
  dir.write("pack1/grep.md", doc("grep", "pack1"));
  dir.write("pack2/grep.md", doc("grep", "pack2"));
  dir.write("pack2/other.md", doc("other", "pack2"));
  // The project directory takes the manifest's file name with `.skills` in place of its extension.
  dir.write("workspace_mcp.skills/other.md", doc("other", "project"));
  SkillLayers layers;
  layers.built_in = {{"grep", doc("grep", "bundled")}, {"base", doc("base", "bundled")}};
  layers.owned.push_back({{{"grep", doc("grep", "owned")}}, OwnedSource{"graph"}});
  // The project directory and the manifest entries only fill in the layers. Which skill wins is
  // settled in `resolve_skills`, so both steps come before it.
  layers = discover_project_skills_dir(std::move(layers), manifest);
  auto applied = apply_manifest_skill_entries(
      std::move(layers),
      std::vector<manifest::SkillsEntry>{manifest::BuiltInEntry{}, manifest::PathEntry{"pack1"},
                                         manifest::PathEntry{"pack2"}},
      manifest);
  ASSERT_TRUE(applied);
  auto resolved = resolve_skills(std::move(*applied));
  ASSERT_TRUE(resolved) << resolved.error().display();
  // `grep` exists in the bundled, owned and both pack layers, and the pack listed last wins. For
  // `other` the project directory beats that same pack.
  EXPECT_EQ(resolved->skills.at("grep").body, "pack2");
  // The relative entry `pack2` was resolved against the directory that holds the manifest.
  EXPECT_EQ(source_label(resolved->skills.at("grep").source), "pack:" + (dir.path() / "pack2").string());
  EXPECT_EQ(resolved->skills.at("other").body, "project");
  EXPECT_EQ(resolved->skills.at("base").body, "bundled");
}

TEST(SkillResolution, BuiltInsOnlyWithATrueEntry) {
  for (const bool with_true : {false, true}) {
    testing::TempDir dir;
    dir.write("pack/a.md", doc("a", "x"));
    std::vector<manifest::SkillsEntry> entries{manifest::PathEntry{"pack"}};
    // The entry comes after the path here; its presence is what matters. The bundled layer is
    // filled in both rounds, so the difference in the result comes from this entry alone.
    if (with_true) entries.emplace_back(manifest::BuiltInEntry{});
    SkillLayers layers;
    layers.built_in = {{"base", doc("base", "b")}};
    auto applied = apply_manifest_skill_entries(std::move(layers), entries, dir.path() / "workspace_mcp.yaml");
    ASSERT_TRUE(applied);
    auto resolved = resolve_skills(std::move(*applied));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->skills.contains("base"), with_true);
    EXPECT_TRUE(resolved->skills.contains("a"));
  }
}

TEST(SkillResolution, FatalErrorsStopTheWholeSet) {
  testing::TempDir dir;
  // A path that does not exist is caught while the manifest entries are applied, before any
  // resolution. The message gives both the path as written and the path it resolved to.
  auto missing = apply_manifest_skill_entries({}, std::vector<manifest::SkillsEntry>{manifest::PathEntry{"nope"}},
                                              dir.path() / "workspace_mcp.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "skill path \"nope\" (resolved to " + (dir.path() / "nope").string() +
                                           ") does not exist or is not a directory");

  SkillLayers layers;
  // No manifest entry is applied here, so the bundled layer is switched on by hand.
  layers.include_built_in = true;
  layers.built_in = {{"grep", "---\nname: grep\n---\n"}};
  // `layers` is passed without a move because the second call below uses it again with other
  // bundled documents.
  EXPECT_EQ(resolve_skills(layers).error().display(),
            "bundled skill `grep` is malformed: skill at <bundled:grep> is missing required frontmatter field "
            "`description`");
  // The document itself is valid; only its name disagrees with its key. For a bundled skill that
  // stops the whole set, while an owned skill with the same mistake is merely skipped.
  layers.built_in = {{"grep", doc("grip", "")}};
  EXPECT_EQ(resolve_skills(layers).error().display(),
            "bundled skill `grep` is malformed: frontmatter name \"grip\" does not match the bundled key \"grep\"");
}

TEST(SkillResolution, OwnedAndInlineDocumentsAreSkippedWithDiagnostics) {
  SkillLayers layers;
  // The body of `big` alone fills the limit, so the 33 bytes of front matter push the document to
  // 16417 bytes. `key` fails because the name inside is `other`.
  layers.owned.push_back({{{"key", doc("other", "x")}, {"big", doc("big", std::string(kSkillHardLimit, 'x'))},
                           {"ok", doc("ok", "x")}},
                          OwnedSource{"graph"}});
  manifest::InlineSkill empty_body{"empty", "d", "", {}, std::nullopt, std::nullopt};
  // The limit applies to the document made from the entry, not to the body alone, so a body of
  // exactly 16384 bytes is already too large.
  manifest::InlineSkill huge{"huge", "d", std::string(kSkillHardLimit, 'y'), {}, std::nullopt, std::nullopt};
  layers.inline_entries = {empty_body, huge};
  auto resolved = resolve_skills(std::move(layers));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->skills.size(), 2u);
  // An empty inline body comes out as a single newline.
  EXPECT_EQ(resolved->skills.at("empty").body, "\n");
  // Diagnostics follow the layers and, within the owned layer, the order given: `key` before
  // `big`, then the inline entry. The two good skills, `ok` and `empty`, are unaffected.
  ASSERT_EQ(resolved->diagnostics.size(), 3u);
  EXPECT_EQ(resolved->diagnostics[0].location, "<owned:graph:key>");
  EXPECT_EQ(resolved->diagnostics[0].message, "frontmatter name \"other\" does not match the owned key \"key\"");
  EXPECT_EQ(resolved->diagnostics[1].location, "<owned:graph:big>");
  EXPECT_EQ(resolved->diagnostics[2].location, "<inline:huge>");
  EXPECT_TRUE(resolved->diagnostics[2].message.ends_with("bytes; exceeds the 16384 byte hard limit"));
}

TEST(SkillResolution, InlineEntriesKeepTheirConditionsThroughTheDocument) {
  manifest::InlineSkill entry{"s", "d", "body\n", {"grep"}, Delivery::eager, AppliesWhen{}};
  entry.applies_when->graph_has_property = GraphPropertyCheck{"Function", "id"};
  // A string of digits has to survive being written to front matter and read back, as a number
  // would not match the original condition.
  entry.applies_when->tool_registered = "12";
  SkillLayers layers;
  layers.inline_entries = {entry};
  auto resolved = resolve_skills(std::move(layers));
  ASSERT_TRUE(resolved);
  const SkillFrontmatter& front = resolved->skills.at("s").frontmatter;
  EXPECT_EQ(front.delivery, Delivery::eager);
  EXPECT_EQ(front.references_tools, std::vector<std::string>{"grep"});
  // Compares the whole block, so conditions that were unset must also come back unset.
  EXPECT_EQ(front.applies_when, entry.applies_when);
  // The body already ends in a newline and gets no second one.
  EXPECT_EQ(resolved->skills.at("s").body, "body\n");
}

TEST(SkillResolution, PathRules) {
  EXPECT_EQ(resolve_skill_path("/abs", "/base"), "/abs");
  // A relative path is joined to the base as it stands: `..` is not folded and, in the next case,
  // `~user` is an ordinary directory name.
  EXPECT_EQ(resolve_skill_path("rel/../x", "/base"), "/base/rel/../x");
  EXPECT_EQ(resolve_skill_path("~user/x", "/base"), "/base/~user/x");
  EXPECT_EQ(manifest_skills_dir("/w/workspace_mcp.yaml"), "/w/workspace_mcp.skills");
  // A manifest given as a bare file name has no directory part, and the current directory is
  // written out as `./`.
  EXPECT_EQ(manifest_skills_dir("code_mcp.yaml"), "./code_mcp.skills");
}

TEST(SkillResolution, ProjectDirectoryLinkingOutOfTheManifestDirectoryIsIgnored) {
  testing::TempDir dir;
  testing::TempDir outside;
  outside.write("skills/a.md", doc("a", "x"));
  // The linked directory holds a valid skill, so it is passed over because of where the link leads
  // and not for lack of content. Nothing is reported as an error; the project layer just stays
  // unset.
  fs::create_symlink(outside.path() / "skills", dir.path() / "workspace_mcp.skills");
  const SkillLayers layers = discover_project_skills_dir({}, dir.path() / "workspace_mcp.yaml");
  EXPECT_FALSE(layers.project_dir);
}

}  // namespace
}  // namespace ferrule::skills
