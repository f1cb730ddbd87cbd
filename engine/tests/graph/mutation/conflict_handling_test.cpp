/*
 * Checks that parse_conflict_handling accepts the exact mode names, reads absent text as Update,
 * and refuses other text with a message that quotes it and lists the options.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/mutation/conflict_handling.hpp"

namespace tessel::graph::mutation {
namespace {

// A case without a mode must have a text, because the expected error message is built from it.
struct ParseCase {
  std::string name;
  std::optional<std::string> text;
  std::optional<ConflictHandling> mode;  // none: refused
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseConflictHandling : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseConflictHandling, ExactNamesOnly) {
  const ParseCase& c = GetParam();
  const auto parsed =
      parse_conflict_handling(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
  if (c.mode) {
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, *c.mode);
    // With a text present, the mode's name must lead back to exactly that text; absent text has
    // nothing to compare.
    if (c.text) {
      EXPECT_EQ(conflict_handling_name(*parsed), *c.text);
    }
    return;
  }
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "Unknown conflict handling mode: '" + *c.text +
                                "'. Valid options: 'update' (default), 'replace', 'skip', 'preserve', 'sum'");
}

// Case and surrounding spaces matter, and an empty text is refused although an absent one means
// Update.
INSTANTIATE_TEST_SUITE_P(Texts, ParseConflictHandling,
                         ::testing::Values(ParseCase{"AbsentIsUpdate", std::nullopt, ConflictHandling::Update},
                                           ParseCase{"Replace", "replace", ConflictHandling::Replace},
                                           ParseCase{"Skip", "skip", ConflictHandling::Skip},
                                           ParseCase{"Update", "update", ConflictHandling::Update},
                                           ParseCase{"Preserve", "preserve", ConflictHandling::Preserve},
                                           ParseCase{"Sum", "sum", ConflictHandling::Sum},
                                           ParseCase{"UpperCase", "UPDATE", std::nullopt},
                                           ParseCase{"Padded", " update", std::nullopt},
                                           ParseCase{"Empty", "", std::nullopt}),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
