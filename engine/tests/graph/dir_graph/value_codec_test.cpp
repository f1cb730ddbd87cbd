/*
 * Checks both directions of ValueCodec: apply_value_codec turns a stored value into shown text,
 * and read_value_codec turns written text back into a stored value. In either direction
 * std::nullopt means that the codec does not apply and the input stays as it is. Small factory
 * functions build the codecs, and the case tables hold pointers to them, so a codec is built when
 * its case runs. Separate tests cover NaN and patterns that do not compile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graph/dir_graph/value_codec.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

ValueCodec issue_numbers() { return ValueCodec::prefix("ISSUE-", ValueCodec::StoredType::Int); }
ValueCodec versions() { return ValueCodec::prefix("v", ValueCodec::StoredType::Float); }
ValueCodec hash_tags() { return ValueCodec::prefix("#", ValueCodec::StoredType::Str); }
// One table entry serves both directions: the stored int64 1 is shown as "open", and the text
// "open" reads back as int64 1. Values and labels outside the table give nullopt.
ValueCodec status_names() {
  ValueCodec::Table table;
  table.emplace(Value::int64(1), "open");
  return ValueCodec::map(std::move(table));
}
// The first alternative wins, so on "ab" the match is just "a" and does not cover the text; the
// codec then reads nothing. On "a" the match is whole and $0 gives "[a]".
ValueCodec alternation() { return *ValueCodec::regex("a|ab", "[$0]"); }
// For "12-34" the template gives "34/12", then "34" from the named group, then "$" from the
// doubled sign. $missing names no group and becomes empty, and the last "$" has no name after it
// and stays, so the result is "34/12 34$ $".
ValueCodec swapped_groups() { return *ValueCodec::regex(R"((\d+)-(?P<tail>\d+))", "$2/$1 ${tail}$$ $missing$"); }
// Reads "T-17" as "17" and shows a stored "17" as "T-17".
ValueCodec tickets() { return *std::move(*ValueCodec::regex(R"(T-(\d+))", "$1")).with_regex_encode(R"(\d+)", "T-$0"); }
// Has the same reading pattern as tickets() but no encode part, so a stored "17" has no shown
// form.
ValueCodec read_only_tickets() { return *ValueCodec::regex(R"(T-(\d+))", "$1"); }

struct CodecCase {
  const char* name;
  ValueCodec (*codec)();
  Value input;
  // An unset value means that the codec must decline the input; it is not the same as an empty
  // text.
  std::optional<std::string> shown;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class ValueCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ValueCodecs, ShowStoredValuesOrLeaveThemAlone) {
  auto shown = apply_value_codec(GetParam().codec(), GetParam().input);
  // The unset case is split off because the other branch dereferences the expected text to build a
  // Value from it.
  if (!GetParam().shown) {
    EXPECT_EQ(shown, std::nullopt);
  } else {
    EXPECT_EQ(shown, Value::string(*GetParam().shown));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueCodecs,
    ::testing::Values(CodecCase{"int_from_int64", issue_numbers, Value::int64(7), "ISSUE-7"},
                      CodecCase{"int_from_unique_id", issue_numbers, Value::unique_id(7), "ISSUE-7"},
                      CodecCase{"int_ignores_float", issue_numbers, Value::float64(7.0), std::nullopt},
                      CodecCase{"int_ignores_text", issue_numbers, Value::string("7"), std::nullopt},
                      CodecCase{"int_ignores_null", issue_numbers, Value::null(), std::nullopt},
                      CodecCase{"float_fraction", versions, Value::float64(2.5), "v2.5"},
                      CodecCase{"float_integral", versions, Value::float64(3.0), "v3"},
                      CodecCase{"float_tenth", versions, Value::float64(0.1), "v0.1"},
                      CodecCase{"float_nan", versions, Value::float64(std::nan("")), "vNaN"},
                      CodecCase{"float_neg_inf", versions, Value::float64(-INFINITY), "v-inf"},
                      CodecCase{"str_text", hash_tags, Value::string("abc"), "#abc"},
                      CodecCase{"map_hit", status_names, Value::int64(1), "open"},
                      CodecCase{"map_miss", status_names, Value::int64(2), std::nullopt},
                      CodecCase{"map_other_kind", status_names, Value::float64(1.0), std::nullopt},
                      CodecCase{"regex_shown_through_encode_part", tickets, Value::string("17"), "T-17"},
                      CodecCase{"regex_encode_needs_whole_text", tickets, Value::string("17x"), std::nullopt},
                      CodecCase{"regex_not_text", tickets, Value::int64(17), std::nullopt},
                      CodecCase{"regex_without_encode_part_shows_nothing", read_only_tickets, Value::string("17"),
                                std::nullopt}),
    test_support::CaseName{});

// Written texts read back to stored values; none where the text stays as written.
struct ReadCase {
  const char* name;
  ValueCodec (*codec)();
  const char* written;
  std::optional<Value> stored;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ValueCodecReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ValueCodecReads, ReadWrittenTextsOrLeaveThemAlone) {
  auto stored = read_value_codec(GetParam().codec(), GetParam().written);
  // Stops the test when one side has a value and the other has none, so both dereferences below
  // are valid once stored is set.
  ASSERT_EQ(stored.has_value(), GetParam().stored.has_value());
  if (stored) {
    EXPECT_EQ(*stored, *GetParam().stored);
  }
}

// An Int codec takes one optional sign after the prefix: "ISSUE--7" is the prefix "ISSUE-"
// followed by "-7". The lowest int64 is accepted, while 9223372036854775808, one above the
// highest, is declined rather than wrapped. An empty rest is declined for Int but is a valid empty
// string for Str.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueCodecReads,
    ::testing::Values(ReadCase{"int", issue_numbers, "ISSUE-42", Value::int64(42)},
                      ReadCase{"int_minus", issue_numbers, "ISSUE--7", Value::int64(-7)},
                      ReadCase{"int_plus", issue_numbers, "ISSUE-+7", Value::int64(7)},
                      ReadCase{"int_int64_min", issue_numbers, "ISSUE--9223372036854775808",
                               Value::int64(std::numeric_limits<std::int64_t>::min())},
                      ReadCase{"int_overflow", issue_numbers, "ISSUE-9223372036854775808", std::nullopt},
                      ReadCase{"int_empty", issue_numbers, "ISSUE-", std::nullopt},
                      ReadCase{"int_lone_sign", issue_numbers, "ISSUE--", std::nullopt},
                      ReadCase{"int_two_signs", issue_numbers, "ISSUE-+-7", std::nullopt},
                      ReadCase{"int_trailing", issue_numbers, "ISSUE-7a", std::nullopt},
                      ReadCase{"int_other_prefix", issue_numbers, "X42", std::nullopt},
                      ReadCase{"float", versions, "v2.5", Value::float64(2.5)},
                      ReadCase{"float_exponent", versions, "v-1e3", Value::float64(-1000.0)},
                      ReadCase{"float_two_signs", versions, "v+-1", std::nullopt},
                      ReadCase{"float_infinity", versions, "v-Infinity", Value::float64(-INFINITY)},
                      ReadCase{"float_inf", versions, "vINF", Value::float64(INFINITY)},
                      ReadCase{"float_words_only_whole", versions, "vinfx", std::nullopt},
                      ReadCase{"float_hex_refused", versions, "v0x10", std::nullopt},
                      ReadCase{"str", hash_tags, "#abc", Value::string("abc")},
                      ReadCase{"str_empty_rest", hash_tags, "#", Value::string("")},
                      ReadCase{"map_label", status_names, "open", Value::int64(1)},
                      ReadCase{"map_unknown_label", status_names, "closed", std::nullopt},
                      ReadCase{"regex_whole", swapped_groups, "12-34", Value::string("34/12 34$ $")},
                      ReadCase{"regex_partial", swapped_groups, "12-34x", std::nullopt},
                      ReadCase{"regex_capture", tickets, "T-17", Value::string("17")},
                      ReadCase{"regex_match_not_at_start", tickets, "xT-17", std::nullopt},
                      ReadCase{"alt_first_match_is_short", alternation, "ab", std::nullopt},
                      ReadCase{"alt_whole", alternation, "a", Value::string("[a]")}),
    test_support::CaseName{});

TEST(ValueCodecReads, NaNReadsAsNaN) {
  auto stored = read_value_codec(versions(), "vnan");
  ASSERT_TRUE(stored.has_value());
  // NaN is unequal to itself under IEEE rules, so the test asks isnan and does not depend on how
  // Value compares.
  EXPECT_TRUE(std::isnan(stored->as_float64()));
}

TEST(ValueCodecs, MalformedEncodePatternIsRefusedWithTheCompilerText) {
  // The reading pattern is valid, so its result can be dereferenced; the failure comes from the
  // second step, where "[" does not compile.
  auto codec = std::move(*ValueCodec::regex("T-(\\d+)", "$1")).with_regex_encode("[", "T-$0");
  ASSERT_FALSE(codec);
  EXPECT_NE(codec.error().find("missing ]"), std::string::npos) << codec.error();
}

TEST(ValueCodecs, MalformedPatternIsRefusedWithTheCompilerText) {
  auto codec = ValueCodec::regex("(unclosed", "$1");
  ASSERT_FALSE(codec);
  // Looks for a part of the message, so the text around it may change without breaking the test.
  EXPECT_NE(codec.error().find("missing )"), std::string::npos) << codec.error();
}

}  // namespace
}  // namespace tessel::graph::dir_graph
