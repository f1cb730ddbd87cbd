/*
 * Pins down when a line of reStructuredText counts as a title: the line below must repeat one
 * adornment character, may not be shorter than the title, and neither line may be indented. A
 * table drives rst_headings over whole texts, while separate tests check the underline test alone
 * and a very long line.
 */
#include "docs/rst_structure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::ingest::docs {
namespace {

// The titles are expected in text order; an empty list means that no heading may be found.
struct HeadingCase {
  const char* name;
  std::string text;
  std::vector<std::string> titles;
};
void PrintTo(const HeadingCase& c, std::ostream* os) { *os << c.name; }

class RstHeadings : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(RstHeadings, FindsTitlesByTheirUnderlines) { EXPECT_EQ(rst_headings(GetParam().text), GetParam().titles); }

// Lengths count characters, and 200 is the longest title accepted. With CRLF line ends the
// carriage return must neither stay in the title nor spoil the underline.
INSTANTIATE_TEST_SUITE_P(
    Cases, RstHeadings,
    ::testing::Values(
        HeadingCase{"empty", "", {}}, HeadingCase{"one_line", "Title", {}},
        HeadingCase{"underlined", "Title\n=====\n", {"Title"}}, HeadingCase{"underline_too_short", "Title\n==\n", {}},
        HeadingCase{"overline_and_underline", "=====\nTitle\n=====\n", {"Title"}},
        HeadingCase{"indented_by_space", " Title\n=====\n", {}}, HeadingCase{"indented_by_tab", "\tTitle\n=====\n", {}},
        HeadingCase{"indented_underline", "Title\n =====\n", {}},
        HeadingCase{
            "title_of_200_chars", std::string(200, 'a') + "\n" + std::string(200, '-'), {std::string(200, 'a')}},
        HeadingCase{"title_of_201_chars", std::string(201, 'a') + "\n" + std::string(201, '-'), {}},
        HeadingCase{"single_adornment_char", "Ti\n-\n", {}}, HeadingCase{"mixed_adornment", "Title\n==-==\n", {}},
        HeadingCase{"tildes", "Title\n~~~~~\n", {"Title"}}, HeadingCase{"last_line_never_title", "=====\nTitle", {}},
        HeadingCase{"crlf", "Title\r\n=====\r\nNext\r\n----\r\n", {"Title", "Next"}},
        HeadingCase{"two_in_a_row", "One\n===\nTwo\n---\n", {"One", "Two"}},
        HeadingCase{"paragraph_then_adornment", "text\nmore text\n---------\n", {"more text"}},
        // Five letters of two bytes each need five adornment characters, not ten.
        HeadingCase{"multibyte_title",
                    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n=====\n",
                    {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}},
        HeadingCase{"multibyte_title_short_underline", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n====\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Trailing spaces are ignored, leading ones are not. Two characters are the least that count, so
// ".." passes and "=" does not.
TEST(RstUnderline, NamesTheAdornmentCharacter) {
  EXPECT_EQ(is_rst_underline("=====  "), '=');
  EXPECT_EQ(is_rst_underline(".."), '.');
  EXPECT_EQ(is_rst_underline("="), std::nullopt);
  EXPECT_EQ(is_rst_underline(" ===="), std::nullopt);
  EXPECT_EQ(is_rst_underline("abab"), std::nullopt);
  EXPECT_EQ(is_rst_underline("%%%%"), std::nullopt);
  EXPECT_EQ(is_rst_underline(""), std::nullopt);
}

// Both lines hold 10 << 20 = 10485760 characters, so the underline is long enough and only the
// limit on title length can refuse it.
TEST(RstHeadingsHostile, TenMegabyteLineIsNoTitle) {
  const std::string text = std::string(10 << 20, 'x') + "\n" + std::string(10 << 20, '=') + "\n";
  EXPECT_TRUE(rst_headings(text).empty());
}

}  // namespace
}  // namespace vantrel::ingest::docs
