// Whole-text rewriting through a regular expression and a template.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <optional>
#include <ostream>
#include <string>

#include "text/regex_first_capture.hpp"

namespace tessel::text {
namespace {

struct CaptureCase {
  const char* name;
  const char* pattern;
  const char* text;
  const char* tmpl;
  // Empty optional means the text was not rewritten, which differs from a rewrite that gives an
  // empty string.
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// contents.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class RegexFirstCaptureTest : public ::testing::TestWithParam<CaptureCase> {};

// The pattern's ordinary match must itself span the text; it is not enough that some match could.
// For "ab", `a|ab` matches just "a", so the result is empty, though an anchored match would have
// taken "ab".
TEST_P(RegexFirstCaptureTest, RewritesOnlyAWholeTextMatch) {
  const CaptureCase& c = GetParam();
  const re2::RE2 re(c.pattern);
  // Stops the case here, since a pattern that failed to compile could otherwise pass as an
  // expected non-match.
  ASSERT_TRUE(re.ok()) << re.error();
  EXPECT_EQ(regex_first_capture(re, c.text, c.tmpl), c.expected);
}

// Templates are read left to right: "$$$1" is "$$", giving "$", then "$1", giving "7". The names
// become test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Text, RegexFirstCaptureTest,
    ::testing::Values(
        CaptureCase{"group_number", R"((\d+)px)", "12px", "$1", "12"},
        CaptureCase{"match_stops_before_the_end", R"((\d+)px)", "12px wide", "$1", std::nullopt},
        CaptureCase{"match_starts_after_the_start", R"((\d+)px)", "x12px", "$1", std::nullopt},
        CaptureCase{"no_match", R"((\d+)px)", "px", "$1", std::nullopt},
        CaptureCase{"template_without_references", R"(\d+)", "42", "fixed", "fixed"},
        // Leftmost-first, not longest: "a" wins over "ab", and it does not cover the text.
        CaptureCase{"leftmost_first_alternative", "a|ab", "ab", "[$0]", std::nullopt},
        CaptureCase{"whole_match_group_zero", "a|ab", "a", "[$0]", "[a]"},
        CaptureCase{"named_and_braced_groups", R"((\d+)-(?P<tail>\d+))", "12-34", "$2/$1 ${tail}", "34/12 34"},
        CaptureCase{"double_dollar_is_a_dollar", R"((\d+))", "7", "$$$1", "$7"},
        CaptureCase{"braces_end_the_name", R"((\d+))", "7", "${1}0", "70"},
        CaptureCase{"unknown_group_is_empty", R"((\d+))", "7", "<$9><$nope>", "<><>"},
        CaptureCase{"group_outside_the_match_is_empty", R"((a)|(b))", "b", "[$1|$2]", "[|b]"},
        CaptureCase{"lone_dollar_stays", R"((\d+))", "7", "cost $ and ${}", "cost $ and ${}"},
        CaptureCase{"empty_text_matched_by_empty_pattern", "x*", "", "<$0>", "<>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::text
