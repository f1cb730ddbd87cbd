#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace tessel::text {
namespace {

// Expected results follow the Unicode rule of replacing each maximal subpart of an ill-formed sequence,
// the rule the reference interpreter's decoder applies with errors="replace".
struct Utf8Case {
  const char* name;
  std::string_view bytes;
  std::optional<std::string> error;  // utf8_error_text of the first bad sequence; none when valid
  std::string_view lossy;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, CheckValidityAndLossyRepairAgree) {
  const Utf8Case& c = GetParam();
  const auto error = utf8_check(c.bytes);
  EXPECT_EQ(error ? std::optional(utf8_error_text(*error)) : std::nullopt, c.error);
  EXPECT_EQ(is_valid_utf8(c.bytes), !c.error.has_value());
  EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Table,
    ::testing::Values(
        Utf8Case{"Empty", "", std::nullopt, ""},
        Utf8Case{"OneToFourByteCharacters", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt,
                 "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        Utf8Case{"OverlongTwoByte", "\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0", FFFD FFFD},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", FFFD FFFD FFFD},
        Utf8Case{"Surrogate", "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0", FFFD FFFD FFFD},
        Utf8Case{"AboveLastScalar", "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0",
                 FFFD FFFD FFFD FFFD},
        Utf8Case{"NeverALead", "\xF5\x80", "invalid utf-8 sequence of 1 bytes from index 0", FFFD FFFD},
        Utf8Case{"LoneContinuation", "\x80", "invalid utf-8 sequence of 1 bytes from index 0", FFFD},
        Utf8Case{"InvalidLastByteIsNotIncomplete", "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2", "ab" FFFD},
        Utf8Case{"CutOffAtTheEnd", "a\xE2\x82", "incomplete utf-8 byte sequence from index 1", "a" FFFD},
        Utf8Case{"CutOffFourByte", "\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0", FFFD},
        Utf8Case{"BrokenInTheMiddle", "\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 0", FFFD "A"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

#undef FFFD

TEST(Utf8, PrefixWithinNeverSplitsACharacter) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC";  // 1 + 2 + 3 bytes
  EXPECT_EQ(utf8_prefix_within(text, 0), "");
  EXPECT_EQ(utf8_prefix_within(text, 2), "a");
  EXPECT_EQ(utf8_prefix_within(text, 3), "a\xC3\xA9");
  EXPECT_EQ(utf8_prefix_within(text, 5), "a\xC3\xA9");
  EXPECT_EQ(utf8_prefix_within(text, 6), text);
  EXPECT_EQ(utf8_prefix_within(text, 100), text);
}

TEST(Utf8, CharBoundaries) {
  const std::string_view text = "\xC3\xA9x";
  EXPECT_TRUE(is_char_boundary(text, 0));
  EXPECT_FALSE(is_char_boundary(text, 1));
  EXPECT_TRUE(is_char_boundary(text, 2));
  EXPECT_TRUE(is_char_boundary(text, 3));
  EXPECT_FALSE(is_char_boundary(text, 4));
}

}  // namespace
}  // namespace tessel::text
