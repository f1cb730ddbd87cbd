/*
 * Checks skill records without any graph: which names, descriptions and bodies validation accepts,
 * which words parse as a delivery, and how a record is rendered as Markdown with a front matter
 * block.
 */
#include <gtest/gtest.h>

#include <string>

#include "graph/recipes/skill_record.hpp"

namespace tessel::graph::recipes {
namespace {

// The defaults are valid, so a case that spoils one argument fails for that reason only.
SkillRecord skill(std::string name, std::string description = "Reviews code", std::string body = "# Body\n") {
  SkillRecord record;
  record.name = std::move(name);
  record.description = std::move(description);
  record.body = std::move(body);
  return record;
}

struct SkillCase {
  const char* label;
  SkillRecord record;
  // Empty when the record is valid.
  std::string error;
};
void PrintTo(const SkillCase& c, std::ostream* os) { *os << c.label; }

// Common start of the name errors; the refused name follows it unquoted and unchanged.
constexpr const char* kPathSafe =
    "Invalid argument 'name': expected a single path-safe token (no whitespace, '/', '\\' or ':'), found ";

class ValidateSkill : public ::testing::TestWithParam<SkillCase> {};

// An empty `error` marks a record that must pass; otherwise the full message has to match.
TEST_P(ValidateSkill, RefusesWithTheFirstFailingRule) {
  const auto& c = GetParam();
  const auto valid = validate_skill(c.record);
  if (c.error.empty()) {
    EXPECT_TRUE(valid.has_value()) << valid.error().message();
  } else {
    ASSERT_FALSE(valid.has_value());
    EXPECT_EQ(valid.error().message(), c.error);
  }
}

// Blankness is checked before path safety: two spaces count as an empty name, while " review"
// breaks the token rule. Only the exact names "." and ".." are refused, "..." passes. Non-ASCII
// letters are allowed, but the no-break space and the control character U+0085 are not. The body
// limit is inclusive: 16384 bytes pass, 16385 do not.
INSTANTIATE_TEST_SUITE_P(
    Records, ValidateSkill,
    ::testing::Values(
        SkillCase{"plain", skill("review"), ""}, SkillCase{"dashes_digits", skill("code-review_2"), ""},
        SkillCase{"three_dots", skill("..."), ""}, SkillCase{"non_ascii_letter", skill("r\u00e9vision"), ""},
        SkillCase{"dot", skill("."), std::string(kPathSafe) + "."},
        SkillCase{"dot_dot", skill(".."), std::string(kPathSafe) + ".."},
        SkillCase{"leading_blank", skill(" review"), std::string(kPathSafe) + " review"},
        SkillCase{"no_break_space", skill("a\u00a0b"), std::string(kPathSafe) + "a\u00a0b"},
        SkillCase{"slash", skill("a/b"), std::string(kPathSafe) + "a/b"},
        SkillCase{"colon", skill("a:b"), std::string(kPathSafe) + "a:b"},
        SkillCase{"c1_control", skill("a\u0085b"), std::string(kPathSafe) + "a\u0085b"},
        SkillCase{"blank_name", skill("  "), "Invalid argument 'name': expected a non-empty skill name, found empty"},
        SkillCase{"blank_description", skill("review", " \t"),
                  "Invalid argument 'description': expected a non-empty description \u2014 it is all an agent sees "
                  "before asking for the body, found empty"},
        SkillCase{"one_character_description", skill("review", "x"), ""},
        SkillCase{"body_at_limit", skill("review", "d", std::string(16384, 'b')), ""},
        SkillCase{"body_over_limit", skill("review", "d", std::string(16385, 'b')),
                  "Invalid argument 'body': expected at most 16384 bytes, found 16385 bytes"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SkillDelivery, OnlyTheExactLowerCaseWordsAreAccepted) {
  EXPECT_EQ(parse_skill_delivery("eager").value(), SkillDelivery::Eager);
  EXPECT_EQ(parse_skill_delivery("lazy").value(), SkillDelivery::Lazy);
  // One capital letter is enough for a refusal here, although an unknown word already stored in a
  // graph node is read as lazy.
  const auto refused = parse_skill_delivery("Lazy");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Invalid argument 'delivery': expected 'eager' or 'lazy', found Lazy");
}

// Quotes, backslashes, line feeds and control characters are escaped in the front matter, so a
// field cannot break out of its line; é stays as it is. The body follows the closing dashes
// untouched: its leading blank lines are kept and no final line feed is added.
TEST(SkillMarkdown, QuotesEveryFieldAsAScalarAndKeepsTheBodyAsStored) {
  SkillRecord record = skill("a\"b", "line\nnext \u00e9\x01", "\n\nbody without final line feed");
  record.references_tools = {"grep", "read\\source"};
  record.delivery = SkillDelivery::Eager;
  EXPECT_EQ(render_skill_markdown(record),
            "---\n"
            "name: \"a\\\"b\"\n"
            "description: \"line\\nnext \u00e9\\u0001\"\n"
            "references_tools:\n"
            "  - \"grep\"\n"
            "  - \"read\\\\source\"\n"
            "delivery: \"eager\"\n"
            "---\n"
            "\n\nbody without final line feed");
  // Without tools the key is still written, with no items under it.
  record.references_tools.clear();
  EXPECT_NE(render_skill_markdown(record).find("references_tools:\ndelivery: \"eager\"\n"), std::string::npos);
}

}  // namespace
}  // namespace tessel::graph::recipes
