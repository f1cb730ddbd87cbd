/*
 * Compares the Cypher tokenizer's output, meaning token kinds, payloads, positions and error
 * messages, with fixed texts. The main table runs each source text through tokenize and turns the
 * result into one string, so a success and a lexical fault are checked by the same comparison.
 * Separate tests cover the recorded spelling of keywords, token equality and the two ways a token
 * is written out: the structural form, which shows kind and payload, and the described form used
 * in messages.
 */
#include "graph/languages/cypher/tokenizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cypher_test_support.hpp"

namespace tessel::graph::languages::cypher {
namespace {

// Tokens as "Kind(payload)@position", space-separated, or "error: <message>".
std::string token_listing(std::string_view text) {
  const auto tokens = tokenize(text);
  // On a fault the listing is the error text alone; tokens read before the fault do not appear.
  if (!tokens) return "error: " + tokens.error();
  std::string out;
  for (const auto& t : tokens->tokens) {
    if (!out.empty()) out += ' ';
    out += token_structural(t.token) + "@" + std::to_string(t.position);
  }
  return out;
}

struct TokenCase {
  const char* name;
  // An owned string, because some rows are built at run time, such as a 1 followed by 400 zeros
  // and e-1. That value, 1e399, is above the largest double, so it is refused although its written
  // exponent is small.
  std::string text;
  std::string expected;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.text; }

class TokenizeTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTest, ListsTokensOrTheLexicalFault) { EXPECT_EQ(token_listing(GetParam().text), GetParam().expected); }

const TokenCase kTokenCases[] = {
    {"empty", "", ""},
    {"only_comment_and_blanks", "  // nothing here\n\t", ""},
    {"block_comment_marker_and_content", "a/*b*/c",
     "Identifier(\"a\")@0 BlockCommentOpen@1 Identifier(\"b\")@3 Star@4 Slash@5 Identifier(\"c\")@6"},
    {"apostrophe_in_block_comment", "/* it's */", "error: Unterminated string literal: 's */"},
    {"line_comment_ends_statement", "MATCH (n) // comment", "Match@0 LParen@6 Identifier(\"n\")@7 RParen@8"},
    {"slashes_inside_string", "'a//b'", "StringLit(\"a//b\")@0"},
    {"non_ascii_outside_string", "RETURN \u00e9", "error: Unexpected character '\u00e9' at position 7"},
    {"positions_count_characters", "'h\u00e9llo' x", "StringLit(\"h\u00e9llo\")@0 Identifier(\"x\")@8"},
    {"unicode_escape", "'\\u00e9'", "StringLit(\"\u00e9\")@0"},
    {"surrogate_escape_refused", "'\\uD83D\\uDE00'",
     "error: Invalid unicode escape in string literal: \\uD83D (\\u takes four hexadecimal digits naming a character "
     "outside D800-DFFF)"},
    {"unknown_escape_drops_backslash", "'\\q\\b'", "StringLit(\"qb\")@0"},
    // \U is no escape of its own: it gives the letter, and the digits after it stay text, so a code above
    // U+10FFFF never reaches the literal's bytes.
    {"capital_u_is_the_letter_and_its_digits_text", "'\\U0011FFFF'", "StringLit(\"U0011FFFF\")@0"},
    {"short_unicode_escape_refused", "'\\u12'",
     "error: Invalid unicode escape in string literal: \\u12 (\\u takes four hexadecimal digits naming a character "
     "outside D800-DFFF)"},
    {"non_hex_unicode_escape_refused", "RETURN '\\uH'",
     "error: Invalid unicode escape in string literal: \\uH (\\u takes four hexadecimal digits naming a character "
     "outside D800-DFFF)"},
    {"unicode_escape_at_end_of_text", "'\\u",
     "error: Invalid unicode escape in string literal: \\u (\\u takes four hexadecimal digits naming a character "
     "outside D800-DFFF)"},
    {"unicode_escape_then_text", "'\\u0041BC'", "StringLit(\"ABC\")@0"},
    {"escaped_backslash_before_u_is_text", "'\\\\uH'", "StringLit(\"\\\\uH\")@0"},
    {"own_quote_escape", "\"a\\\"b\"", "StringLit(\"a\\\"b\")@0"},
    {"other_quote_plain", "'say \"hi\"'", "StringLit(\"say \\\"hi\\\"\")@0"},
    {"trailing_backslash_kept", "'ab\\", "error: Unterminated string literal: 'ab\\"},
    {"unterminated_string", "RETURN \"abc", "error: Unterminated string literal: \"abc"},
    {"adjacent_strings_are_two", "'a''b'", "StringLit(\"a\")@0 StringLit(\"b\")@3"},
    {"parameter_forms_agree", "$x $(x)", "Parameter(\"x\")@1 Parameter(\"x\")@5"},
    {"parameter_may_start_with_digit", "$1", "Parameter(\"1\")@1"},
    {"parameter_empty_parenthesised", "$()", "error: Expected parameter name after '$' at position 2"},
    {"parameter_empty", "RETURN $", "error: Expected parameter name after '$' at position 8"},
    {"parameter_not_closed", "$(x y)",
     "error: Expected ')' closing '$(x' at position 3. $(...) takes a parameter name only."},
    {"bang_without_equals", "a ! b", "error: Unexpected character '!' at position 2. Did you mean '!='?"},
    {"bang_equals_is_not_equals", "a != b <> c",
     "Identifier(\"a\")@0 NotEquals@2 Identifier(\"b\")@5 NotEquals@7 Identifier(\"c\")@10"},
    {"operators", "<= >= =~ || | .. . ^ % & + *",
     "LessThanEquals@0 GreaterThanEquals@3 RegexMatch@6 DoublePipe@9 Pipe@12 DotDot@14 Dot@17 Caret@19 "
     "Percent@21 Ampersand@23 Plus@25 Star@27"},
    {"arrows_are_two_tokens", "-->", "Dash@0 Dash@1 GreaterThan@2"},
    {"largest_hex", "0x7FFFFFFFFFFFFFFF", "IntLit(9223372036854775807)@0"},
    {"hex_above_range", "0x8000000000000000", "error: Integer overflow in literal: 0x8000000000000000"},
    {"hex_min_after_dash", "-0x8000000000000000", "IntLit(-9223372036854775808)@0"},
    {"hex_beyond_64_bits", "-0x10000000000000000", "error: Integer overflow in literal: 0x10000000000000000"},
    {"hex_into_name", "0x1g", "error: Invalid number literal: 0x1g"},
    {"octal_into_digit", "0o78", "error: Invalid number literal: 0o78"},
    {"octal", "0o17", "IntLit(15)@0"},
    {"prefix_without_digit_is_no_prefix", "0x", "IntLit(0)@0 Identifier(\"x\")@1"},
    {"most_negative_decimal", "- 9223372036854775808", "IntLit(-9223372036854775808)@0"},
    {"most_negative_needs_dash", "9223372036854775808", "error: Invalid integer: 9223372036854775808"},
    {"leading_zero_not_folded", "-09223372036854775808", "error: Invalid integer: 09223372036854775808"},
    {"two_integers_after_fold", "5 -9223372036854775808", "IntLit(5)@0 IntLit(-9223372036854775808)@2"},
    {"float_overflow_refused", "RETURN 1.34E999", "error: Float overflow in literal: 1.34E999"},
    {"fraction_float_overflow_refused", "0.5e400", "error: Float overflow in literal: 0.5e400"},
    {"long_mantissa_overflow_with_negative_exponent", "1" + std::string(400, '0') + "e-1",
     "error: Float overflow in literal: 1" + std::string(400, '0') + "e-1"},
    {"long_fraction_underflow_with_positive_exponent", "0." + std::string(400, '0') + "1e1", "FloatLit(0.0)@0"},
    {"largest_double", "1.7976931348623157e308", "FloatLit(1.7976931348623157e308)@0"},
    {"float_underflow_is_zero", "1e-999", "FloatLit(0.0)@0"},
    {"exponent_without_digits", "1e", "error: Invalid float: 1e"},
    {"signed_exponent_without_digits", "2.5e+", "error: Invalid float: 2.5e+"},
    {"fraction_only_float_takes_an_exponent", ".5e3", "FloatLit(500.0)@0"},
    {"range_is_not_a_float", "1..5", "IntLit(1)@0 DotDot@1 IntLit(5)@3"},
    {"point_at_end", "1.", "IntLit(1)@0 Dot@1"},
    {"number_then_name", "123abc", "IntLit(123)@0 Identifier(\"abc\")@3"},
    {"float_forms", "0.0001 0.00001 1e16 2.0",
     "FloatLit(0.0001)@0 FloatLit(1e-5)@7 FloatLit(1e16)@15 FloatLit(2.0)@20"},
    {"select_is_a_name", "SELECT", "Identifier(\"SELECT\")@0"},
    {"backtick_keyword_is_identifier", "`match`", "Identifier(\"match\")@1"},
    {"backtick_doubled", "`a``b`", "Identifier(\"a`b\")@1"},
    {"backtick_empty", "``", "Identifier(\"\")@1"},
    {"backtick_keeps_spaces_and_letters", "`My L\u00e4bel`", "Identifier(\"My L\u00e4bel\")@1"},
    {"backtick_unterminated", "`abc", "error: Unterminated backtick identifier: `abc"},
    {"keywords_any_case", "match Match MATCH descending Ascending",
     "Match@0 Match@6 Match@12 Desc@18 Asc@29"},
    {"starts_with_two_tokens", "starts with", "StartsWith@0 With@7"},
    {"vertical_tab_is_not_blank", "a\vb", "error: Unexpected character '\v' at position 1"},
    {"form_feed_is_blank", "a\fb", "Identifier(\"a\")@0 Identifier(\"b\")@2"},
};

// The row name becomes the test name unchanged, so it must be unique and use letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cypher, TokenizeTest, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CypherTokens, WrittenKeywordsKeepTheSpelling) {
  // The tokens are match, (, n, ), RETURN, n, . and Order, so Order has index 7. It is recorded as
  // a keyword even though it stands where a property name does.
  const auto tokens = tokenize("match (n) RETURN n.Order");
  // ASSERT ends the test here, before a failed result would be dereferenced below; the size check
  // does the same for the indexing.
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->written_keywords.size(), 3u);
  EXPECT_EQ(tokens->written_keywords[0].text, "match");
  EXPECT_EQ(tokens->written_keywords[2].token_index, 7u);
  EXPECT_EQ(tokens->written_keywords[2].text, "Order");
}

TEST(CypherTokens, EqualityComparesKindAndPayload) {
  // Names are compared with case, unlike keywords, where match and MATCH give the same kind.
  EXPECT_FALSE(Token::identifier("Name").eq(Token::identifier("name")));
  EXPECT_FALSE(Token::int_lit(1).eq(Token::float_lit(1.0)));
  // Floats compare as doubles do: both zeros are equal and NaN differs even from NaN, so eq cannot
  // be used to find a NaN token. The structural form does tell the zeros apart, as FloatLit(-0.0)
  // below shows.
  EXPECT_TRUE(Token::float_lit(0.0).eq(Token::float_lit(-0.0)));
  EXPECT_FALSE(Token::float_lit(std::nan("")).eq(Token::float_lit(std::nan(""))));
  EXPECT_TRUE(Token::of(TokenKind::Comma).eq(Token::of(TokenKind::Comma)));
}

// `found` adds the backtick hint for reserved keywords and is the same text as `described` for the
// other rows.
struct DescribeCase {
  const char* name;
  Token token;
  const char* described;
  const char* found;
};

void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

class DescribeTokenTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTokenTest, DescribesForMessages) {
  EXPECT_EQ(describe_token(GetParam().token), GetParam().described);
  EXPECT_EQ(describe_found_token(GetParam().token), GetParam().found);
}

// STARTS WITH is two tokens, so the StartsWith kind is described as STARTS alone. The described
// form need not parse back to the same token: 'it's' keeps its inner quote bare, 2.0 loses its
// fraction and 1e20 is written with all its digits.
INSTANTIATE_TEST_SUITE_P(
    Cypher, DescribeTokenTest,
    ::testing::Values(
        DescribeCase{"keyword", Token::of(TokenKind::Limit), "LIMIT",
                     "LIMIT \u2014 a reserved keyword; backtick it (`limit`) to use it as a name"},
        DescribeCase{"starts", Token::of(TokenKind::StartsWith), "STARTS",
                     "STARTS \u2014 a reserved keyword; backtick it (`starts`) to use it as a name"},
        DescribeCase{"parameter", Token::parameter("p"), "$p", "$p"},
        DescribeCase{"string_unescaped", Token::string_lit("it's"), "'it's'", "'it's'"},
        DescribeCase{"whole_float_without_fraction", Token::float_lit(2.0), "2", "2"},
        DescribeCase{"large_float_without_exponent", Token::float_lit(1e20), "100000000000000000000",
                     "100000000000000000000"},
        DescribeCase{"not_equals_always_diamond", Token::of(TokenKind::NotEquals), "<>", "<>"},
        DescribeCase{"pipe", Token::of(TokenKind::Pipe), "|", "|"},
        DescribeCase{"block_comment", Token::of(TokenKind::BlockCommentOpen), "/*", "/*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CypherTokens, FloatFormsMeetAtTenToTheSixteenth) {
  EXPECT_EQ(token_structural(Token::float_lit(1e16)), "FloatLit(1e16)");
  // Doubles between 2^53 and 1e16 are 2 apart, so the neighbour below 1e16 is 9999999999999998,
  // the largest value still written without an exponent.
  EXPECT_EQ(token_structural(Token::float_lit(std::nextafter(1e16, 0.0))), "FloatLit(9999999999999998.0)");
  // The magnitude picks the form and the sign is carried through, for zero and infinity too.
  EXPECT_EQ(token_structural(Token::float_lit(-3e20)), "FloatLit(-3e20)");
  EXPECT_EQ(token_structural(Token::float_lit(-0.0)), "FloatLit(-0.0)");
  EXPECT_EQ(token_structural(Token::float_lit(123456789.0)), "FloatLit(123456789.0)");
  EXPECT_EQ(token_structural(Token::float_lit(std::numeric_limits<double>::quiet_NaN())), "FloatLit(NaN)");
  EXPECT_EQ(token_structural(Token::float_lit(-std::numeric_limits<double>::infinity())), "FloatLit(-inf)");
}

TEST(CypherTokens, StructuralFormEscapesTexts) {
  // Quotes are escaped here, so the end of the payload is clear in a listing; describe_token
  // leaves them bare.
  EXPECT_EQ(token_structural(Token::string_lit("a\"b")), "StringLit(\"a\\\"b\")");
  EXPECT_EQ(token_structural(Token::float_lit(1.0)), "FloatLit(1.0)");
  // A null token pointer is a valid argument and stands for the end of the text.
  EXPECT_EQ(describe_token_or_end(nullptr), "end of input");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
