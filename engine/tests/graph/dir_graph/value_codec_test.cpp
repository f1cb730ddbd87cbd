#include <gtest/gtest.h>

#include <cmath>

#include "graph/dir_graph/value_codec.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

ValueCodec issue_numbers() { return ValueCodec::prefix("ISSUE-", ValueCodec::StoredType::Int); }
ValueCodec versions() { return ValueCodec::prefix("v", ValueCodec::StoredType::Float); }
ValueCodec hash_tags() { return ValueCodec::prefix("#", ValueCodec::StoredType::Str); }
ValueCodec status_names() {
  ValueCodec::Table table;
  table.emplace(Value::int64(1), "open");
  return ValueCodec::map(std::move(table));
}
ValueCodec alternation() { return *ValueCodec::regex("a|ab", "[$0]"); }
ValueCodec swapped_groups() { return *ValueCodec::regex(R"((\d+)-(?P<tail>\d+))", "$2/$1 ${tail}$$ $missing$"); }

struct CodecCase {
  const char* name;
  ValueCodec (*codec)();
  Value input;
  std::optional<std::string> shown;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class ValueCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ValueCodecs, ShowStoredValuesOrLeaveThemAlone) {
  auto shown = apply_value_codec(GetParam().codec(), GetParam().input);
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
                      CodecCase{"regex_whole", swapped_groups, Value::string("12-34"), "34/12 34$ $"},
                      CodecCase{"regex_partial", swapped_groups, Value::string("12-34x"), std::nullopt},
                      CodecCase{"regex_not_text", swapped_groups, Value::int64(12), std::nullopt},
                      CodecCase{"alt_first_match_is_short", alternation, Value::string("ab"), std::nullopt},
                      CodecCase{"alt_whole", alternation, Value::string("a"), "[a]"}),
    test_support::CaseName{});

TEST(ValueCodecs, MalformedPatternIsRefusedWithTheCompilerText) {
  auto codec = ValueCodec::regex("(unclosed", "$1");
  ASSERT_FALSE(codec);
  EXPECT_NE(codec.error().find("missing )"), std::string::npos) << codec.error();
}

}  // namespace
}  // namespace tessel::graph::dir_graph
