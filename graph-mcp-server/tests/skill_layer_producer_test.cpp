/*
 * Checks when skills supplied by the embedding program reach the served set, depending on what the
 * manifest says about skills. Each table case parses an optional manifest, installs the skill
 * layer on a new server and looks for one known skill both in the returned list and in the
 * rendered index. Two further tests cover a record that fails validation and a start with neither
 * manifest nor skills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/core/method_server.hpp"
#include "skill_layer.hpp"

namespace tessel::mcp {
namespace {

// A valid record that the tests share; the test for invalid records starts from it and changes
// only the name.
graph::recipes::SkillRecord house_rules() {
  graph::recipes::SkillRecord record;
  record.name = "house_rules";
  record.description = "How this team reviews code.";
  record.body = "Read the diff first.";
  return record;
}

struct ProducerCase {
  const char* name;
  std::optional<std::string> manifest;  // none: the server runs without one
  bool producer_served;
};
void PrintTo(const ProducerCase& c, std::ostream* os) { *os << c.name; }

class ProducerSkillTest : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ProducerSkillTest, IsServedWhenTheDeclarationAdmitsTheServersOwnLayers) {
  // Declared outside the block below because the install call takes a pointer to it, which is null
  // when the server runs without a manifest.
  std::optional<ferrule::manifest::WorkspaceManifest> manifest;
  if (GetParam().manifest) {
    // The manifest is parsed from the text in the table, so nothing has to exist at the path.
    auto parsed = ferrule::manifest::parse_manifest_text(*GetParam().manifest, "/nonexistent/proj/workspace_mcp.yaml");
    ASSERT_TRUE(parsed) << parsed.error().display();
    manifest = std::move(*parsed);
  }
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  auto index = std::make_shared<SkillsIndexSlot>();
  const auto served = install_skill_layer(server, manifest ? &*manifest : nullptr, {house_rules()},
                                          std::make_shared<tools::ServedGraphState>(), index, {});
  // Installing must succeed in every row: a declaration that shuts the skill out is not an error.
  ASSERT_TRUE(served) << served.error();
  const bool found = std::ranges::any_of(*served, [](const auto& skill) { return skill.name == "house_rules"; });
  EXPECT_EQ(found, GetParam().producer_served);
  // The leading line break ties the match to the start of a line. The skill is expected as lazy,
  // although the record sets no delivery.
  const std::string line = "\nhouse_rules [lazy] — How this team reviews code.\n";
  // An index without a value is read as empty text, so the search finds nothing and the row counts
  // as not served.
  EXPECT_EQ(index->read().value_or("").find(line) != std::string::npos, GetParam().producer_served);
}

// No manifest, a manifest without the key and an explicit true all admit the skill. False, null
// and a list that lacks true keep it out, so a null value is not the same as a missing key.
INSTANTIATE_TEST_SUITE_P(
    Declarations, ProducerSkillTest,
    ::testing::Values(ProducerCase{"no_manifest", std::nullopt, true},
                      // A manifest silent about skills lets the embedding program's skills through.
                      ProducerCase{"manifest_without_skills_key", "name: team\n", true},
                      ProducerCase{"skills_true", "skills: true\n", true},
                      ProducerCase{"skills_false", "skills: false\n", false},
                      ProducerCase{"skills_null", "skills: ~\n", false},
                      ProducerCase{"list_without_true", "skills: [{name: s, description: d, body: b}]\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProducerSkill, AnInvalidRecordStopsTheStartUp) {
  auto record = house_rules();
  // The blank makes the name invalid; the rest of the record stays valid.
  record.name = "house rules";
  // Validated directly first to obtain the message, so the expected error below follows the
  // validator's wording instead of repeating it.
  const auto checked = graph::recipes::validate_skill(record);
  ASSERT_FALSE(checked);
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  const auto served = install_skill_layer(server, nullptr, {record}, std::make_shared<tools::ServedGraphState>(),
                                          std::make_shared<SkillsIndexSlot>(), {});
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(),
            "producer skill house rules (ServerExtensions::with_skills) is invalid: " + checked.error().message());
}

// This is a success with an empty list, not an error, and the slot is still without a value
// afterwards.
TEST(ProducerSkill, NoManifestAndNoProducerSkillsMeansNoSkillLayer) {
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  auto index = std::make_shared<SkillsIndexSlot>();
  const auto served = install_skill_layer(server, nullptr, {}, std::make_shared<tools::ServedGraphState>(), index, {});
  ASSERT_TRUE(served);
  EXPECT_TRUE(served->empty());
  EXPECT_EQ(index->read(), std::nullopt);
}

}  // namespace
}  // namespace tessel::mcp
