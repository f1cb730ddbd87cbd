#include <gtest/gtest.h>

#include <cmath>

#include "graph/dir_graph/value_codec.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

struct CodecCase {
  const char* name;
  Value input;
  std::optional<std::string> shown;
};

ValueCodec codec_for(std::string_view name) {
  if (name.starts_with("int")) return ValueCodec::prefix("ISSUE-", ValueCodec::StoredType::Int);
  if (name.starts_with("float")) return ValueCodec::prefix("v", ValueCodec::StoredType::Float);
  if (name.starts_with("str")) return ValueCodec::prefix("#", ValueCodec::StoredType::Str);
  if (name.starts_with("map")) {
    ValueCodec::Table table;
    table.emplace(Value::int64(1), "open");
    return ValueCodec::map(std::move(table));
  }
  if (name.starts_with("alt")) return *ValueCodec::regex("a|ab", "[$0]");
  return *ValueCodec::regex(R"((\d+)-(?P<tail>\d+))", "$2/$1 ${tail}$$ $missing$");
}

class ValueCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ValueCodecs, ShowStoredValuesOrLeaveThemAlone) {
  auto shown = apply_value_codec(codec_for(GetParam().name), GetParam().input);
  if (!GetParam().shown) {
    EXPECT_EQ(shown, std::nullopt);
  } else {
    EXPECT_EQ(shown, Value::string(*GetParam().shown));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueCodecs,
    ::testing::Values(CodecCase{"int_from_int64", Value::int64(7), "ISSUE-7"},
                      CodecCase{"int_from_unique_id", Value::unique_id(7), "ISSUE-7"},
                      CodecCase{"int_ignores_float", Value::float64(7.0), std::nullopt},
                      CodecCase{"int_ignores_text", Value::string("7"), std::nullopt},
                      CodecCase{"int_ignores_null", Value::null(), std::nullopt},
                      CodecCase{"float_fraction", Value::float64(2.5), "v2.5"},
                      CodecCase{"float_integral", Value::float64(3.0), "v3"},
                      CodecCase{"float_tenth", Value::float64(0.1), "v0.1"},
                      CodecCase{"float_nan", Value::float64(std::nan("")), "vNaN"},
                      CodecCase{"float_neg_inf", Value::float64(-INFINITY), "v-inf"},
                      CodecCase{"str_text", Value::string("abc"), "#abc"},
                      CodecCase{"map_hit", Value::int64(1), "open"},
                      CodecCase{"map_miss", Value::int64(2), std::nullopt},
                      CodecCase{"map_other_kind", Value::float64(1.0), std::nullopt},
                      CodecCase{"regex_whole", Value::string("12-34"), "34/12 34$ $"},
                      CodecCase{"regex_partial", Value::string("12-34x"), std::nullopt},
                      CodecCase{"regex_not_text", Value::int64(12), std::nullopt},
                      CodecCase{"alt_first_match_is_short", Value::string("ab"), std::nullopt},
                      CodecCase{"alt_whole", Value::string("a"), "[a]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueCodecs, MalformedPatternIsRefusedWithTheCompilerText) {
  auto codec = ValueCodec::regex("(unclosed", "$1");
  ASSERT_FALSE(codec);
  EXPECT_NE(codec.error().find("missing )"), std::string::npos) << codec.error();
}

}  // namespace
}  // namespace tessel::graph::dir_graph
