/*
 * Checks the text that lists the served skills, from the shortening of one description up to the
 * whole index block. The summary table fixes where a description is cut, and the index test shows
 * the same shortening applied to each line. The remaining tests cover the slot that holds the
 * rendered index and the message for a skills directory that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skill_layer.hpp"
#include "skill_layer_index.hpp"

namespace tessel::mcp {
namespace {

struct SummaryCase {
  const char* name;
  std::string description;
  std::string summary;
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SkillSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

// The limit of 160 bytes applies to the kept text; the ellipsis comes on top and adds three bytes
// in UTF-8. A summary that ends at its first sentence gets no ellipsis, even when more text
// followed.
TEST_P(SkillSummaryTest, CutsAtTheFirstSentenceOrTheByteLimit) {
  EXPECT_EQ(skill_summary(GetParam().description), GetParam().summary);
}

// A sentence of exactly `bytes` bytes, its full stop included.
std::string sentence_of(std::size_t bytes) { return std::string(bytes - 1, 'a') + "."; }

// The rows at 160 and 161 bytes pin the limit as inclusive: a sentence whose full stop is byte 160
// is kept whole, while one byte more loses the stop and gains the ellipsis. Each line break
// character becomes one blank, so "\r\n" leaves two, and blanks at both ends are trimmed. In the
// last row the two-byte character takes bytes 160 and 161, so the cut moves back to 159.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, SkillSummaryTest,
    ::testing::Values(
        SummaryCase{"first_sentence", "Finds callers. Then ranks them.", "Finds callers."},
        SummaryCase{"sentence_ending_at_150", sentence_of(150) + " More text follows here.", sentence_of(150)},
        SummaryCase{"sentence_ending_at_160", sentence_of(160) + " More.", sentence_of(160)},
        // The first sentence ends past the limit: the text is cut at 160 bytes.
        SummaryCase{"sentence_ending_at_161", sentence_of(161) + " More.", std::string(160, 'a') + "…"},
        SummaryCase{"no_sentence_170_bytes", std::string(170, 'b'), std::string(160, 'b') + "…"},
        SummaryCase{"no_sentence_160_bytes", std::string(160, 'b'), std::string(160, 'b')},
        // A full stop inside a word does not end a sentence.
        SummaryCase{"dotted_name_is_no_sentence_end", "Reads graph.source output", "Reads graph.source output"},
        SummaryCase{"line_breaks_become_blanks", "  Reads\r\nsource\nslices.  ", "Reads  source slices."},
        SummaryCase{"full_stop_at_the_end", "Ends here.", "Ends here."},
        // Trailing blanks before the cut are dropped, then the ellipsis follows.
        SummaryCase{"blank_before_cut", std::string(159, 'c') + "  tail" + std::string(20, 'd'),
                    std::string(159, 'c') + "…"},
        // A two-byte character across byte 160 is not split.
        SummaryCase{"utf8_boundary", std::string(159, 'e') + "é" + std::string(20, 'f'), std::string(159, 'e') + "…"}),
    [](const auto& info) { return std::string(info.param.name); });

// The source is the same for every skill built here; the expected index shows only name, delivery
// and summary.
ferrule::core::AdvertisedSkill served(std::string name, std::string description, ferrule::skills::Delivery delivery) {
  return {ferrule::skills::BuiltInSource{}, std::move(name), std::move(description), delivery};
}

TEST(SkillsIndex, OneLinePerServedSkillInServedOrder) {
  const std::vector<ferrule::core::AdvertisedSkill> skills = {
      served("graph_overview", "Start here. Then drill down.", ferrule::skills::Delivery::eager),
      served("cypher_query", "Query the graph\nwith Cypher", ferrule::skills::Delivery::lazy)};
  // The line break in the second description must turn into a blank, or that skill would take up
  // two lines. The block ends without a trailing line break.
  EXPECT_EQ(render_skills_index(skills),
            "<skills count=\"2\" get-via=\"skill(name)\">\n"
            "graph_overview [eager] — Start here.\n"
            "cypher_query [lazy] — Query the graph with Cypher\n"
            "</skills>");
}

// An empty list gives no value, not a block with a count of 0.
TEST(SkillsIndex, NoneWithoutServedSkills) { EXPECT_EQ(render_skills_index({}), std::nullopt); }

// Replacing with no value must clear the earlier text, so that a reader does not get an outdated
// index.
TEST(SkillsIndexSlot, ReplacingWithNothingEmptiesIt) {
  SkillsIndexSlot slot;
  slot.replace("<skills/>");
  EXPECT_EQ(slot.read(), "<skills/>");
  slot.replace(std::nullopt);
  EXPECT_EQ(slot.read(), std::nullopt);
}

// The first argument is used word for word and the message adds the full stop after it, so the
// reason is passed without one.
TEST(MissingSkillsDirectory, NamesTheManifestAndTheWayOut) {
  EXPECT_EQ(missing_skills_directory_text("skill path \"packs\" (resolved to /w/packs) does not exist or is not a directory",
                                          "/w/workspace_mcp.yaml"),
            "skill path \"packs\" (resolved to /w/packs) does not exist or is not a directory. Declared by `skills:` in "
            "/w/workspace_mcp.yaml. Create the directory, or drop the entry — a skills path that is not there disables "
            "every skill in the session, bundled ones included.");
}

}  // namespace
}  // namespace tessel::mcp
