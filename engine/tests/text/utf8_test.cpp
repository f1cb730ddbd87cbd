/*
 * Tests UTF-8 checking, lossy repair and character-boundary helpers. A table fixes the exact error
 * text and repaired output for chosen byte strings. A brute-force sweep then compares the checker
 * with the utf8cpp library over millions of short sequences at several offsets. Two small tests
 * cover cutting text at a byte limit and recognising boundaries.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <utf8cpp/utf8.h>

#include <array>
#include <ostream>
#include <string>

namespace tessel::text {
namespace {

// Expected results follow the Unicode rule of replacing each maximal subpart of an ill-formed sequence,
// the rule the reference interpreter's decoder applies with errors="replace".
struct Utf8Case {
  const char* name;
  // Built from a C string literal, so a zero byte in a case would end its text there.
  std::string_view bytes;
  std::optional<std::string> error;  // utf8_error_text of the first bad sequence; none when valid
  std::string_view lossy;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, CheckValidityAndLossyRepairAgree) {
  const Utf8Case& c = GetParam();
  const auto error = utf8_check(c.bytes);
  // The error is turned into text first, so that position, length and kind are compared together.
  EXPECT_EQ(error ? std::optional(utf8_error_text(*error)) : std::nullopt, c.error);
  EXPECT_EQ(is_valid_utf8(c.bytes), !c.error.has_value());
  EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
}

// The UTF-8 bytes of U+FFFD as a literal, so that adjacent uses join into one expected string.
#define FFFD "\xEF\xBF\xBD"

// The number of replacements shows where a bad sequence ends. After E0 the byte 80 is not allowed,
// so E0 80 80 is three separate errors and gives three. E2 82 is a good start that "A" breaks off,
// so it gives one and "A" survives. That literal is split before "A" because a hex escape would
// otherwise take the letter as another digit.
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

// Every lead byte with every second byte, and third and fourth bytes at the edges of the continuation
// ranges, placed inside ASCII so that the checker's multi-byte ASCII steps land before, on and across the
// sequence. An independent validator must find the same first bad byte, and the same verdict.
struct AsciiLayout {
  const char* name;
  std::size_t before;
  std::size_t after;
};

void PrintTo(const AsciiLayout& c, std::ostream* out) { *out << c.name; }

class Utf8AgainstIndependentValidator : public ::testing::TestWithParam<AsciiLayout> {};

TEST_P(Utf8AgainstIndependentValidator, SameFirstBadByteForEveryShortSequence) {
  const AsciiLayout& layout = GetParam();
  // 7F/80 and BF/C0 sit on either side of the continuation range. 8F/90 and 9F/A0 are limits that
  // certain leads put on the second byte alone, so a checker applying them to later bytes would
  // show up.
  constexpr std::array<std::uint8_t, 11> kEdges{0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  // One buffer serves the whole sweep: just the four bytes at `before` change, and the padding
  // stays ASCII.
  std::string text(layout.before + 4 + layout.after, 'a');
  // Counted rather than asserted one by one, as a layout runs 256 * 256 * 11 * 11 = 7,929,856
  // sequences.
  std::size_t disagreements = 0;
  for (unsigned lead = 0; lead < 256; ++lead) {
    for (unsigned second = 0; second < 256; ++second) {
      for (std::uint8_t third : kEdges) {
        for (std::uint8_t fourth : kEdges) {
          text[layout.before] = static_cast<char>(lead);
          text[layout.before + 1] = static_cast<char>(second);
          text[layout.before + 2] = static_cast<char>(third);
          text[layout.before + 3] = static_cast<char>(fourth);
          const auto bad = utf8::find_invalid(text.begin(), text.end());
          const auto error = utf8_check(text);
          const std::size_t expected = static_cast<std::size_t>(bad - text.begin());
          // No error counts as the text's length, matching the end iterator the library returns
          // for valid text.
          const std::size_t found = error ? error->valid_up_to : text.size();
          const bool valid = is_valid_utf8(text);
          if (found != expected || valid != (bad == text.end())) {
            // Five reports are enough to diagnose a fault; the rest are just counted.
            if (++disagreements <= 5) {
              ADD_FAILURE() << "bytes " << lead << " " << second << " " << int{third} << " " << int{fourth}
                            << ": first bad byte " << found << ", independent validator " << expected;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

// With 14 bytes before, the sequence covers indexes 14 to 17 and crosses the boundary at 16; with
// 15 just its first byte lies before that boundary, and with 16 it starts on it. Layouts with
// nothing after also test cut-off input: 41 F0 90 80 ends inside a four-byte character.
INSTANTIATE_TEST_SUITE_P(Layouts, Utf8AgainstIndependentValidator,
                         ::testing::Values(AsciiLayout{"Alone", 0, 0}, AsciiLayout{"AtTheEndOfLongAscii", 37, 0},
                                           AsciiLayout{"StraddlingASixteenByteStep", 14, 20},
                                           AsciiLayout{"AfterOneFullStep", 16, 16},
                                           AsciiLayout{"LastByteOfAStep", 15, 3}),
                         [](const ::testing::TestParamInfo<AsciiLayout>& info) { return std::string(info.param.name); });

// Characters end at bytes 1, 3 and 6, so a limit of 2 falls back to 1 and 5 falls back to 3. A
// limit beyond the text returns all of it.
TEST(Utf8, PrefixWithinNeverSplitsACharacter) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC";  // 1 + 2 + 3 bytes
  EXPECT_EQ(utf8_prefix_within(text, 0), "");
  EXPECT_EQ(utf8_prefix_within(text, 2), "a");
  EXPECT_EQ(utf8_prefix_within(text, 3), "a\xC3\xA9");
  EXPECT_EQ(utf8_prefix_within(text, 5), "a\xC3\xA9");
  EXPECT_EQ(utf8_prefix_within(text, 6), text);
  EXPECT_EQ(utf8_prefix_within(text, 100), text);
}

// The end of the text, 3, counts as a boundary; an index past it does not.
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
