/*
 * Holds the bundled skill documents to a table of expected names, tools and gates. Each parameter
 * is an index used both for the table and for the list from `bundled_method_skills`, so the order
 * of the documents is checked as well as their content. A final test covers how they join
 * documents that are already present.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "server/skills/method_skill_documents.hpp"
#include "server/skills/skill_document.hpp"

namespace ferrule::skills {
namespace {

struct MethodSkillCase {
  std::string name;
  std::vector<std::string> tools;
  std::optional<std::string> needs_tool;  // the `tool_registered` gate, where the document has one
};

class MethodSkillDocumentTest : public ::testing::TestWithParam<std::size_t> {};

// The order must be that of the bundled list, since entries are compared by position.
const std::vector<MethodSkillCase> kExpected = {
    {"grep", {"grep"}, std::nullopt},
    {"read_source", {"read_source"}, std::nullopt},
    {"list_source", {"list_source"}, std::nullopt},
    {"github_issues", {"github_issues"}, "github_issues"},
    {"repo_management", {"repo_management", "set_root_dir"}, "repo_management"},
};

TEST_P(MethodSkillDocumentTest, ParsesAsALazySkillAboutItsTool) {
  const SkillLayers layers = bundled_method_skills({});
  // Stops the test before an index could run past a shorter list.
  ASSERT_EQ(layers.built_in.size(), kExpected.size());
  const auto& [name, text] = layers.built_in[GetParam()];
  const MethodSkillCase& expected = kExpected[GetParam()];
  EXPECT_EQ(name, expected.name);
  auto document = parse_skill_document(text, "<bundled>");
  ASSERT_TRUE(document) << document.error().text;
  EXPECT_EQ(document->frontmatter.name, expected.name);
  EXPECT_EQ(document->frontmatter.references_tools, expected.tools);
  EXPECT_EQ(document->frontmatter.delivery, Delivery::lazy);
  EXPECT_TRUE(document->frontmatter.auto_inject_hint);
  // A document without `applies_to` gives an empty map, on which `at` throws, so the missing entry
  // fails the test.
  EXPECT_EQ(document->frontmatter.applies_to.value_or(std::map<std::string, std::string>{}).at("ferrule"), ">=0.3.35");
  const auto& when = document->frontmatter.applies_when;
  // A document without any `applies_when` is treated as one without a tool gate.
  EXPECT_EQ(when ? when->tool_registered : std::nullopt, expected.needs_tool);
  // Every argument a document points at belongs to one of the tools it is about.
  for (const std::string& argument : document->frontmatter.references_arguments) {
    // The tool is the part before the first dot; "grep.pattern" would give "grep". Without a dot
    // the whole string is compared.
    EXPECT_TRUE(std::ranges::find(expected.tools, argument.substr(0, argument.find('.'))) != expected.tools.end())
        << argument;
  }
  EXPECT_TRUE(document->body.starts_with("\n# `" + expected.name + "` methodology\n")) << document->body.substr(0, 60);
}

// The upper bound is exclusive, giving indices 0 to 4. It must grow with `kExpected`, or a new
// entry is never tested.
INSTANTIATE_TEST_SUITE_P(InOrder, MethodSkillDocumentTest, ::testing::Range<std::size_t>(0, 5),
                         [](const auto& info) { return kExpected[info.param].name; });

TEST(BundledMethodSkills, AppendAfterTheServersOwnDocuments) {
  SkillLayers layers;
  layers.built_in.emplace_back("cypher_query", "---\nname: cypher_query\ndescription: d\n---\nbody\n");
  layers = bundled_method_skills(std::move(layers));
  // One document passed in plus five bundled ones, with the caller's kept at the front.
  ASSERT_EQ(layers.built_in.size(), 6u);
  EXPECT_EQ(layers.built_in.front().first, "cypher_query");
  EXPECT_EQ(layers.built_in.back().first, "repo_management");
}

}  // namespace
}  // namespace ferrule::skills
