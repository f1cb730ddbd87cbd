/*
 * Checks which vault settings come from a dialect's profile and which from the settings a vault is
 * opened with. A table of cases builds a configuration either from the dialect alone or from open
 * settings plus a dialect, reduces it to a few comparable members and matches them against
 * expected values. Two further tests compare the base and obsidian profiles directly and build a
 * small vault to show the switches at work.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "vault/vault_cache.hpp"
#include "vault/vault_config.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

// The members of build options that tell the dialects and the open settings apart.
struct OptionFacts {
  bool require_frontmatter;
  bool with_body;
  bool body_wikilinks;
  bool collect_attachments;
  bool respect_skip;
  std::vector<std::string> extra_skip_dirs;
  std::string note_label;
  VaultDialect dialect;
  bool operator==(const OptionFacts&) const = default;
};

OptionFacts facts_of(const VaultConfig& c) {
  // The values fill OptionFacts by position, here and in the cases below, so a new member must go
  // in at the same place everywhere; two swapped flags would still compile.
  return {c.require_frontmatter, c.with_body, c.body_wikilinks, c.collect_attachments, c.respect_skip,
          c.extra_skip_dirs, c.note_label, c.dialect};
}

struct ProfileCase {
  std::string name;
  std::optional<VaultOpenOptions> open;  // none: the dialect's options alone
  VaultDialect dialect;
  OptionFacts expected;
};
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class DialectOptions : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(DialectOptions, FollowTheProfileAndTheOpenSettings) {
  const ProfileCase& c = GetParam();
  const VaultConfig options = c.open ? vault_build_options_from_open(*c.open, c.dialect) : vault_build_options(c.dialect);
  EXPECT_EQ(facts_of(options), c.expected);
}

VaultOpenOptions with_body() {
  VaultOpenOptions open;
  open.with_body = true;
  return open;
}

VaultOpenOptions carrying_obsidian() {
  VaultOpenOptions open;
  open.profile = obsidian_vault_profile();
  return open;
}

// Turns round the obsidian profile's values for front matter, body and skipping, but leaves
// wikilinks, attachments and the label alone, so the case shows both that open settings win and
// that the rest of the profile survives.
VaultOpenOptions overriding() {
  VaultOpenOptions open;
  open.profile = obsidian_vault_profile();
  open.skip_dirs = {"drafts"};
  open.respect_skip = false;
  open.require_frontmatter = true;
  open.with_body = false;
  return open;
}

// An open profile supplies the label and switches but not the dialect: the obsidian profile opened
// under okf gives the label `Note` and body wikilinks, yet the dialect stays okf.
INSTANTIATE_TEST_SUITE_P(
    Vault, DialectOptions,
    ::testing::Values(
        ProfileCase{"Okf", std::nullopt, VaultDialect::okf, {true, false, false, false, true, {}, "Concept", VaultDialect::okf}},
        ProfileCase{"LooseReadsBodyWikilinks", std::nullopt, VaultDialect::loose,
                    {true, false, true, false, true, {}, "Concept", VaultDialect::loose}},
        ProfileCase{"Obsidian", std::nullopt, VaultDialect::obsidian,
                    {false, true, true, true, true, {}, "Note", VaultDialect::obsidian}},
        ProfileCase{"OpenWithBodyUnderOkf", with_body(), VaultDialect::okf,
                    {true, true, false, false, true, {}, "Concept", VaultDialect::okf}},
        ProfileCase{"OpenCarryingTheObsidianProfileUnderOkf", carrying_obsidian(), VaultDialect::okf,
                    {false, true, true, true, true, {}, "Note", VaultDialect::okf}},
        ProfileCase{"OpenSettingsOverTheProfile", overriding(), VaultDialect::loose,
                    {true, false, true, true, false, {"drafts"}, "Note", VaultDialect::loose}}),
    [](const auto& info) { return info.param.name; });

TEST(VaultProfile, TheObsidianProfileReadsTagsWithoutCaseAndDropsCssClasses) {
  const VaultConfig base = base_vault_profile();
  const VaultConfig obsidian = obsidian_vault_profile();
  EXPECT_FALSE(base.body_wikilinks);
  EXPECT_FALSE(base.hubs.at("tags").case_insensitive);
  EXPECT_TRUE(obsidian.hubs.at("tags").case_insensitive);
  EXPECT_EQ(obsidian.dropped_front_matter_keys, std::vector<std::string>{"cssclasses"});
  EXPECT_TRUE(base.dropped_front_matter_keys.empty());
}

TEST(VaultProfile, AVaultOpenedWithTheObsidianProfileUnderOkfReadsItsSwitchesAndKeepsTheDialect) {
  tessel::testing::TempDir vault;
  // Under okf alone this note would fall short twice: front matter is required and body wikilinks
  // are not read. The `a,b` row below therefore needs the carried profile.
  test_support::put_note(vault / "a.md", "No front matter, a link to [[b]].\n");
  test_support::put_note(vault / "b.md", "---\ntitle: B\n---\n");
  auto built = build_vault_graph(vault.path(), vault_build_options_from_open(carrying_obsidian(), VaultDialect::okf), 1);
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(vault_graph_dialect(built->graph), VaultDialect::okf);
  EXPECT_EQ(test_support::query_rows(*built->graph, "MATCH (a:Note)-[:LINKS_TO]->(b:Note) RETURN a.concept_id, b.concept_id"),
            (std::vector<std::string>{"a,b"}));
}

}  // namespace
}  // namespace vantrel::ingest::vault
