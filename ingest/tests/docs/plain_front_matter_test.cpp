/*
 * Puts a table of header texts through the flat-line reader, the YAML library reading and the
 * public reading, and holds them to one answer. The library's result is the reference, so a row
 * gives no expected values, only whether the flat-line reader may take the text. A row therefore
 * fails both when that reader declines a text it should take and when it takes one it should
 * leave. Results are compared as values and as printed text, and a separate test covers the limit
 * on the number of values.
 */
#include "docs/plain_front_matter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "docs/front_matter.hpp"
#include "docs/yaml_scalars.hpp"
#include "datatypes/value_text.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;
using Pairs = std::vector<std::pair<std::string, Value>>;

// One row of the table. The text is a std::string and not a char pointer, so a row can carry a NUL
// byte or a text built while the table is set up, such as the 5000-key header.
struct HeaderCase {
  const char* name;
  std::string yaml;
  bool plain;  // whether the flat-line reader takes the text itself rather than handing it to the library
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failure
// names the row and does not dump its text, which is over a megabyte in the long_line row.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Writes one line per pair in stored order, with the kind ahead of the value, so a quoted "42" and
// a number 42 give different lines. The order is part of the comparison: the same pairs in another
// order make another text.
std::string pairs_text(const Pairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    out += key + "=" + std::string(tessel::datatypes::value_kind_name(value.kind())) + ":" +
           tessel::datatypes::value_debug(value) + "\n";
  }
  return out;
}

// Folds success and failure into one string, so that a single comparison covers the values on one
// side and the exact error wording on the other.
std::string reading_text(const std::expected<Pairs, std::string>& reading) {
  return reading ? pairs_text(*reading) : "error: " + reading.error();
}

class FrontMatterReaders : public ::testing::TestWithParam<HeaderCase> {};

// The flat-line reader gives exactly what the library gives wherever it takes a text, and the public reading
// (flat lines first, the library for the rest) gives the library's result and error texts on every header.
TEST_P(FrontMatterReaders, AgreeWithTheLibraryReading) {
  const HeaderCase& header = GetParam();
  const auto library = parse_front_matter_yaml(header.yaml);
  const auto plain = read_plain_front_matter(header.yaml);
  // Checked for both outcomes, so widening or narrowing what the flat-line reader accepts needs
  // the flag changed in the rows it affects.
  EXPECT_EQ(plain.has_value(), header.plain);
  if (plain) {
    // Stops the test here if the library refused a text that the flat-line reader took; the
    // comparisons below dereference the library's result, which then holds an error.
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_EQ(pairs_text(*plain), pairs_text(*library));
    // Compares the values themselves as well, for a difference that the printed form might not
    // show.
    EXPECT_EQ(*plain, *library);
  }
  // Runs for declined rows too. There the public reading has to carry the library's result through
  // unchanged, down to the error text.
  EXPECT_EQ(reading_text(parse_front_matter(header.yaml)), reading_text(library));
}

// Builds one flow list on one line: 3 items give "tags: [t0, t1, t2]", and 0 items give "tags:
// []".
std::string list_of(std::size_t items) {
  std::string out = "tags: [";
  for (std::size_t i = 0; i < items; ++i) out += (i > 0 ? ", t" : "t") + std::to_string(i);
  return out + "]\n";
}

// Counts down, so 3 keys come out as key2, key1, key0. The keys are thus not in ascending order,
// and a reader that ordered its pairs differently from the library would fail the comparison.
std::string many_keys(int keys) {
  std::string out;
  for (int i = keys; i-- > 0;) out += "key" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
  return out;
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The byte order mark is a separate literal because the "a" after it is a hex
// digit and would join the last escape. The nul_byte row passes its length, 7, since a plain
// literal would end at the NUL. Near pairs mark the border: a quoted item in a list is taken, but
// a comma inside the quotes sends the text to the library; a "#" is taken inside quotes or after a
// letter, but not after a space.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontMatterReaders,
    ::testing::Values(
        HeaderCase{"three_lines", "type: Topic\ntags: [t3, shared]\nrank: 103\n", true},
        HeaderCase{"spaces_kept_inside_trimmed_outside", "title:   A  title with spaces   \n", true},
        HeaderCase{"double_quoted_colon", "title: \"Quoted: text\"\n", true},
        HeaderCase{"single_quoted_hash", "title: 'single # no comment'\n", true},
        HeaderCase{"quoted_words_stay_texts", "a: \"42\"\nb: 'true'\nc: \"\"\nd: ''\n", true},
        HeaderCase{"dates", "date: 2024-05-06\nupdated: 2024-02-30\nstamp: 2024-01-05 10:00:00Z\n", true},
        HeaderCase{"numbers", "n: -5\nf: 1.5e3\nh: 0x1F\no: 0o17\nbig: 99999999999999999999\ninf: .inf\nv: 1.2.3\n", true},
        HeaderCase{"nulls", "empty:\nword: null\ntilde: ~\nupper: NULL\n", true},
        HeaderCase{"booleans_and_words", "a: true\nb: False\nc: yes\nd: NO\ne: on\n", true},
        HeaderCase{"repeated_keys_last_wins", "b: 1\na: 2\nb: 3\n", true},
        HeaderCase{"empty_lists", "one: []\ntwo: [ ]\n", true},
        HeaderCase{"list_quoted_comma", "l: [a, \"x, y\"]\n", false},
        HeaderCase{"list_quoted_items", "l: [\"a b\", 'c', d]\n", true},
        HeaderCase{"list_scalars", "l: [1, -2, 2.5, a b, 2024-05-06, true, ~, null]\n", true},
        HeaderCase{"url", "source: https://example.com/a?b=c&d=e#frag\n", true},
        HeaderCase{"brackets_inside_plain", "title: Foo [draft] {x} and, more\n", true},
        HeaderCase{"hash_without_space", "title: C# and F#\n", true},
        HeaderCase{"apostrophe_inside_plain", "title: it's \"fine\"\n", true},
        HeaderCase{"colon_without_space", "time: 5:30\nref: a:b:c\n", true},
        HeaderCase{"non_ascii", "title: Café — naïve 日本語 😀\n", true},
        HeaderCase{"dotted_and_dashed_keys", "a.b: 1\nkey_2-x: v\n_hidden: h\nTrue: t\n", true},
        HeaderCase{"blank_lines", "\n\na: 1\n\n   \nb: 2", true},
        HeaderCase{"no_final_feed", "a: 1", true},
        HeaderCase{"only_blank_lines", "\n   \n", true},
        HeaderCase{"plus_sign", "rank: +7\n", true},
        HeaderCase{"many_keys", many_keys(5000), true},
        HeaderCase{"long_line", "title: " + std::string(1 << 20, 'x') + "\n", true},
        HeaderCase{"long_list", list_of(20000), true},
        // Everything else is the library's to read, errors included.
        HeaderCase{"nested_mapping", "a:\n  b: 1\n  c: [x, {d: 2}]\n", false},
        HeaderCase{"block_list", "tags:\n- a\n- b\n", false},
        HeaderCase{"indented_block_list", "tags:\n  - a\n  - b\n", false},
        HeaderCase{"comment_line", "# c\na: 1\n", false},
        HeaderCase{"trailing_comment", "a: 1 # c\n", false},
        HeaderCase{"quoted_then_comment", "a: 'x' # c\n", false},
        HeaderCase{"escape", "a: \"x\\ty\"\n", false},
        HeaderCase{"doubled_single_quote", "a: 'it''s'\n", false},
        HeaderCase{"unclosed_quote", "a: \"x\n", false},
        HeaderCase{"anchor_and_alias", "a: &x 1\nb: *x\n", false},
        HeaderCase{"explicit_tag", "a: !!str 1\n", false},
        HeaderCase{"block_scalar", "a: |\n  text\n", false},
        HeaderCase{"folded_continuation", "a: one\n  two\n", false},
        HeaderCase{"tab_after_colon", "a:\t1\n", false},
        HeaderCase{"carriage_returns", "a: 1\r\nb: 2\r\n", false},
        HeaderCase{"nested_list", "a: [b, [c]]\n", false},
        HeaderCase{"flow_mapping", "a: {b: 1}\n", false},
        HeaderCase{"trailing_comma", "a: [b, c,]\n", false},
        HeaderCase{"empty_item", "a: [b, , c]\n", false},
        HeaderCase{"unclosed_list", "a: [b, c\n", false},
        HeaderCase{"text_after_list", "a: [b] c\n", false},
        HeaderCase{"no_space_after_colon", "a:b\n", false},
        HeaderCase{"scalar_document", "just text\n", false},
        HeaderCase{"sequence_document", "- a\n- b\n", false},
        HeaderCase{"mapping_in_value", "a: b: c\n", false},
        HeaderCase{"null_key", "null: 1\n", false},
        HeaderCase{"tilde_key", "~: 1\n", false},
        HeaderCase{"key_with_space", "my key: 1\n", false},
        HeaderCase{"numeric_key", "1: a\nb: 2\n", false},
        HeaderCase{"quoted_key", "\"a\": 1\n", false},
        HeaderCase{"merge_key", "<<: {a: 1}\n", false},
        HeaderCase{"byte_order_mark", "\xEF\xBB\xBF" "a: 1\n", false},
        HeaderCase{"next_line_character", "a: x\xC2\x85y\n", false},
        HeaderCase{"line_separator", "a: x\xE2\x80\xA8y\n", false},
        HeaderCase{"invalid_utf8", "a: \xFF\xFE\n", false},
        HeaderCase{"truncated_utf8", "a: caf\xC3", false},
        HeaderCase{"overlong_utf8", "a: \xC0\xAF\n", false},
        HeaderCase{"encoded_surrogate", "a: \xED\xA0\x80\n", false},
        HeaderCase{"c1_control", "a: x\xC2\x9Fy\n", false},
        HeaderCase{"nul_byte", std::string("a: x\0y\n", 7), false},
        HeaderCase{"document_end", "a: 1\n...\nb: 2\n", false},
        HeaderCase{"second_document", "a: 1\n--- \nb: 2\n", false},
        HeaderCase{"directive", "%YAML 1.2\na: 1\n", false},
        HeaderCase{"dash_value", "a: -\n", false},
        HeaderCase{"dash_space_value", "a: - 5\n", false},
        HeaderCase{"reserved_indicators", "a: @x\nb: `y`\n", false},
        HeaderCase{"question_key", "? a\n: 1\n", false},
        HeaderCase{"deep_nesting", "a: " + std::string(100, '[') + std::string(100, ']') + "\n", false},
        HeaderCase{"indented_first_key", "  a: 1\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Past the value ceiling the flat reader steps aside and the library's reading reports the ceiling.
TEST(PlainFrontMatter, LeavesTextsPastTheValueCeilingToTheLibrary) {
  // The items alone reach the ceiling here. The list of 1000 has the same shape and is taken, so
  // the refusal comes from the count and not from the form. The long_list row also needs 20000
  // items to stay below the ceiling.
  EXPECT_FALSE(read_plain_front_matter(list_of(kMaxYamlValues)).has_value());
  EXPECT_TRUE(read_plain_front_matter(list_of(1000)).has_value());
}

}  // namespace
}  // namespace vantrel::ingest::docs
