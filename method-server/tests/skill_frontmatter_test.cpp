// Skill front matter: defaults, the keys that are skipped and those that refuse, and the condition blocks.
#include <gtest/gtest.h>

#include "server/manifest/frontmatter.hpp"

namespace ferrule::skills {
namespace {

// Folds both outcomes into one string, so a text that is wrongly accepted shows up as `<accepted>`
// in the failure output instead of reading an error that is not there.
std::string refusal(const std::string& text) {
  auto decoded = decode_skill_frontmatter(text);
  return decoded ? "<accepted>" : decoded.error();
}

TEST(SkillFrontmatter, EmptyBlocksDecodeToDefaults) {
  // The decoder itself does not insist on `name` or `description`; an empty name comes back as it
  // is, and the document parser refuses it later.
  for (const char* text : {"", "# comment\n\n"}) {
    auto decoded = decode_skill_frontmatter(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->name, "");
    EXPECT_TRUE(decoded->auto_inject_hint);
    EXPECT_FALSE(decoded->applies_when);
    EXPECT_EQ(decoded->delivery, Delivery::lazy);
  }
}

TEST(SkillFrontmatter, DecodesEveryFieldAndSkipsUndeclaredKeys) {
  // `version` is not a declared key, so its nested value is skipped whatever its shape. A list key
  // with nothing after it reads as an empty list, and `False` with a capital is still a boolean.
  auto decoded = decode_skill_frontmatter(
      "name: 123\ndescription: true\nversion: {deep: {deeper: [1, 2]}}\nreferences_tools:\n"
      "references_arguments: [grep.pattern]\nauto_inject_hint: False\ndelivery: eager\n"
      "applies_to: {ferrule: '>=0.3'}\n"
      "applies_when: {tool_registered: 12, graph_has_node_type: [], graph_has_property: ~}\n");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->name, "123");
  EXPECT_EQ(decoded->description, "true");
  EXPECT_TRUE(decoded->references_tools.empty());
  EXPECT_EQ(decoded->references_arguments, std::vector<std::string>{"grep.pattern"});
  EXPECT_FALSE(decoded->auto_inject_hint);
  EXPECT_EQ(decoded->delivery, Delivery::eager);
  EXPECT_EQ(decoded->applies_to->at("ferrule"), ">=0.3");
  ASSERT_TRUE(decoded->applies_when);
  EXPECT_EQ(decoded->applies_when->tool_registered, "12");  // a front matter scalar is its literal text
  // An empty list is a condition that is present but names nothing, while `~` leaves the condition
  // unset. The two must stay distinct.
  EXPECT_EQ(decoded->applies_when->graph_has_node_type, std::vector<std::string>{});
  EXPECT_FALSE(decoded->applies_when->graph_has_property);

  auto empty_when = decode_skill_frontmatter("applies_when: {}\n");
  // An empty block is present with no condition set, which differs from the absent block that an
  // empty text decodes to.
  ASSERT_TRUE(empty_when && empty_when->applies_when);
  EXPECT_EQ(*empty_when->applies_when, AppliesWhen{});
}

TEST(SkillFrontmatter, RefusalsNameTheOffendingKeyOrShape) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Variant names are matched by case. Undeclared keys are skipped at the top level but refused
  // inside `applies_when` and `graph_has_property`, where a misspelt condition would otherwise
  // vanish unnoticed. With both parts of a property check absent, `node_type` is reported first.
  const Case cases[] = {
      {"delivery: Lazy\n", "unknown variant `Lazy`, expected `eager` or `lazy`"},
      {"delivery: EAGER\n", "unknown variant `EAGER`, expected `eager` or `lazy`"},
      {"name: a\nname: b\n", "duplicate field `name`"},
      {"applies_when: {tool_registered: a, tool_registered: b}\n", "duplicate field `tool_registered`"},
      {"applies_when: {graph_has_property: {node_type: F}}\n", "missing field `prop_name`"},
      {"applies_when: {graph_has_property: {}}\n", "missing field `node_type`"},
      {"applies_when: {graph_has_property: {node_type: F, prop_name: p, x: 1}}\n",
       "unknown field `x`, expected `node_type` or `prop_name`"},
      {"applies_when: {when: x}\n",
       "unknown field `when`, expected one of `graph_has_node_type`, `graph_has_property`, `tool_registered`, "
       "`extension_enabled`"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(SkillFrontmatter, WrongShapesAreRefused) {
  // Only the start of the message is fixed, since the rest depends on the value. `yes` and `1` are
  // not taken as booleans, and a single scalar is not widened to a list of one.
  for (const char* text : {"references_tools: grep\n", "auto_inject_hint: yes\n", "auto_inject_hint: 1\n",
                           "applies_when: {graph_has_node_type: Function}\n",
                           "applies_when: {tool_registered: [a, b]}\n", "name: [a]\n", "- a\n"}) {
    EXPECT_TRUE(refusal(text).starts_with("invalid type: ")) << text << " -> " << refusal(text);
  }
  // The key is undeclared and would be skipped, yet 200 nested lists under it still refuse the
  // whole text. The wording is left open.
  const std::string deep = "x: " + std::string(200, '[') + std::string(200, ']') + "\n";
  EXPECT_NE(refusal(deep), "<accepted>");
}

}  // namespace
}  // namespace ferrule::skills
