/*
 * Table-driven checks of the quick test `may_match` against the full search of the same
 * `LineSearch`. Each row compiles a pattern, compares `may_match` for a text with the row's flag,
 * then searches the text for real and accepts a hit only where the row says the text may match. A
 * true answer promises no match: several rows expect true for a text that has none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/sources/line_search.hpp"

namespace ferrule::sources {
namespace {

struct PieceCase {
  const char* name;
  const char* pattern;
  bool case_insensitive;
  const char* text;
  // Expected answer of `may_match`, not whether the pattern matches: "STRUCT X_OPS" is true
  // although the case-sensitive pattern finds nothing there.
  bool may_match;
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class LineSearchPieces : public ::testing::TestWithParam<PieceCase> {};

// A text is passed over only when it lacks a piece every match needs; a text with a match is never passed over.
TEST_P(LineSearchPieces, PassOverOnlyTextsWithoutTheRequiredPieces) {
  const auto& c = GetParam();
  auto search = LineSearch::compile(c.pattern, c.case_insensitive);
  ASSERT_TRUE(search) << search.error();
  // Starts non-empty so that an answer drawn from leftover buffer contents would show as a wrong
  // flag.
  std::string scratch = "left over from an earlier, longer file";
  EXPECT_EQ(search->may_match(c.text, scratch), c.may_match);
  std::vector<FoundLine> found;
  if (search->search(c.text, 0, 10, found) > 0) {
    EXPECT_TRUE(c.may_match) << "a text with a match was passed over";
  }
}

// In "1234567STRUCT" the piece starts at byte 7 and so straddles the first eight-byte boundary. In
// "a_long_name?OPS" a question mark stands where `_ops` needs an underscore, so the text is passed
// over.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSearchPieces,
    ::testing::Values(
        PieceCase{"both_pieces", R"(\bstruct\s+\w+_ops\b)", false, "int a;\nstruct file_ops {\n", true},
        PieceCase{"one_piece_missing", R"(\bstruct\s+\w+_ops\b)", false, "struct file {\n  int ops;\n}\n", false},
        PieceCase{"pieces_in_other_case_may_match", R"(\bstruct\s+\w+_ops\b)", false, "STRUCT X_OPS", true},
        PieceCase{"only_letters_are_lower_cased", R"(\bstruct\s+\w+_ops\b)", false, "struct a_long_name?OPS {", false},
        PieceCase{"pieces_across_eight_byte_words", R"(\bstruct\s+\w+_ops\b)", false, "1234567STRUCT ABCDEF_OPS", true},
        PieceCase{"alternation_needs_either", R"(foo\d|bar\d)", false, "baz 7", false},
        PieceCase{"alternation_second_arm", R"(foo\d|bar\d)", false, "x bar7", true},
        PieceCase{"upper_case_piece", R"(ERR_[A-Z]+)", false, "return ERR_NOMEM;", true},
        PieceCase{"upper_case_piece_missing", R"(ERR_[A-Z]+)", false, "return 0;", false},
        PieceCase{"empty_text", R"(ERR_[A-Z]+)", false, "", false},
        PieceCase{"plain_literal_is_always_searched", "EINVAL", false, "nothing here", true},
        PieceCase{"case_insensitive_is_always_searched", R"(kelvin\d)", true, "nothing here", true},
        PieceCase{"inline_flags_are_always_searched", R"((?i)kelvin\d)", false, "nothing here", true},
        PieceCase{"pieces_beyond_ascii_are_always_searched", R"(straße\d)", false, "nothing here", true},
        PieceCase{"no_piece_long_enough", R"(a\d+b)", false, "nothing here", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrule::sources
