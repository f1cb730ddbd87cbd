/*
 * Covers both directions between JSON and query parameter values. On the way in, the strict
 * conversion returns an error with a path, while the lenient one returns a value even for the
 * input that strict refuses. On the way out, values are written in a plain form without type tags.
 * Debug text and dumped JSON serve as the compared form, so a table row is just a few strings.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "datatypes/value_text.hpp"
#include "param/json_form.hpp"
#include "param/query_params.hpp"
#include "support/param_names.hpp"

namespace tessel::param {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using nlohmann::json;

// Puts both outcomes into one string: an error becomes the word error, the path and the reason,
// for instance "error $ integer is outside the signed 64-bit range". The path is $ when the
// document itself is at fault.
std::string strict_debug(const char* text) {
  auto v = value_try_from_json(json::parse(text));
  if (!v) return "error " + v.error().path_text() + " " + std::string(param_decode_reason(v.error().kind));
  return datatypes::value_debug(*v);
}

std::string lenient_debug(const char* text) { return datatypes::value_debug(value_from_json(json::parse(text))); }

// The fields are string literals, so the pointers stay valid for the whole run. A null strict
// would not be usable, as only lenient has a fallback.
struct ConvertCase {
  const char* json;
  const char* strict;
  const char* lenient;  // nullptr: same as strict
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << test_support::quoted(c.json); }

class JsonToValue : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(JsonToValue, StrictAndLenient) {
  EXPECT_EQ(strict_debug(GetParam().json), GetParam().strict) << GetParam().json;
  // A null lenient reuses the strict text, which states that the two conversions agree on this
  // input.
  EXPECT_EQ(lenient_debug(GetParam().json), GetParam().lenient ? GetParam().lenient : GetParam().strict)
      << GetParam().json;
}

constexpr const char* kBadPayload =
    "error $ is a tagged date, datetime, duration, point or float with an invalid payload";

// Where strict refuses a tagged object, lenient keeps it as an ordinary map with the tag as its
// key; an integer of 2^63 becomes a float instead. A tag counts only as the sole key in its exact
// spelling, so an extra member or "$Date" gives a map in both modes. Duration parts must be
// integers within range: 1.0 days, 2147483648 days and 1000000000 nanoseconds are refused. Offsets
// are folded into UTC: 10:00+02:00 is kept as 08:00 with 7200 seconds.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonToValue,
    ::testing::Values(
        ConvertCase{"9223372036854775807", "Int64(9223372036854775807)", nullptr},
        ConvertCase{"9223372036854775808", "error $ integer is outside the signed 64-bit range",
                    "Float64(9223372036854775808.0)"},
        ConvertCase{"-9223372036854775808", "Int64(-9223372036854775808)", nullptr},
        ConvertCase{"1.0", "Float64(1.0)", nullptr}, ConvertCase{"1", "Int64(1)", nullptr},
        ConvertCase{"[null, true, \"s\"]", "List([Null, Boolean(true), String(\"s\")])", nullptr},
        ConvertCase{"{\"$date\": \"2024-01-05\"}", "DateTime(2024-01-05)", nullptr},
        ConvertCase{"{\"$date\": 20240105}", kBadPayload, "Map(PropMap([(\"$date\", Int64(20240105))]))"},
        ConvertCase{"{\"$date\": \"not a date\"}", kBadPayload, "Map(PropMap([(\"$date\", String(\"not a date\"))]))"},
        ConvertCase{"{\"$date\": \"2024-01-05\", \"x\": 1}",
                    "Map(PropMap([(\"$date\", String(\"2024-01-05\")), (\"x\", Int64(1))]))", nullptr},
        ConvertCase{"{\"$Date\": \"2024-01-05\"}", "Map(PropMap([(\"$Date\", String(\"2024-01-05\"))]))", nullptr},
        // The escape protects the outer level only: the inner values keep their tagged meaning.
        ConvertCase{"{\"$map\": {\"$date\": \"2024-01-05\"}}", "Map(PropMap([(\"$date\", String(\"2024-01-05\"))]))",
                    nullptr},
        ConvertCase{"{\"$map\": {\"d\": {\"$date\": \"2024-01-05\"}}}", "Map(PropMap([(\"d\", DateTime(2024-01-05))]))",
                    nullptr},
        ConvertCase{"{\"$map\": 5}", "Map(PropMap([(\"$map\", Int64(5))]))", nullptr},
        ConvertCase{"{\"$time\": \"12:00\"}", "Time { nanos: 43200000000000, offset_secs: 0 }", nullptr},
        ConvertCase{"{\"$localtime\": \"12:00\"}", "LocalTime(43200000000000)", nullptr},
        ConvertCase{"{\"$localtime\": \"12:00Z\"}", kBadPayload, "Map(PropMap([(\"$localtime\", String(\"12:00Z\"))]))"},
        ConvertCase{"{\"$datetime\": \"2024-01-05T10:00+02:00\"}",
                    "ZonedDateTime { utc: 2024-01-05T08:00:00, offset_secs: 7200, zone: 0 }", nullptr},
        ConvertCase{"{\"$datetime\": \"2024-01-05T10:00\"}", "Timestamp(2024-01-05T10:00:00)", nullptr},
        ConvertCase{"{\"$zdatetime\": \"2024-01-05T10:00[Europe/Oslo]\"}",
                    "ZonedDateTime { utc: 2024-01-05T09:00:00, offset_secs: 3600, zone: 464 }", nullptr},
        ConvertCase{"{\"$zdatetime\": \"2024-01-05T10:00[Mars/Base]\"}", kBadPayload,
                    "Map(PropMap([(\"$zdatetime\", String(\"2024-01-05T10:00[Mars/Base]\"))]))"},
        ConvertCase{"{\"$duration\": {}}", "Duration { months: 0, days: 0, seconds: 0, nanos: 0 }", nullptr},
        ConvertCase{"{\"$duration\": {\"months\": -1, \"seconds\": 9223372036854775807, \"nanoseconds\": 5}}",
                    "Duration { months: -1, days: 0, seconds: 9223372036854775807, nanos: 5 }", nullptr},
        ConvertCase{"{\"$duration\": {\"nanoseconds\": 1000000000}}", kBadPayload,
                    "Map(PropMap([(\"$duration\", Map(PropMap([(\"nanoseconds\", Int64(1000000000))])))]))"},
        ConvertCase{"{\"$duration\": {\"hours\": 1}}", kBadPayload,
                    "Map(PropMap([(\"$duration\", Map(PropMap([(\"hours\", Int64(1))])))]))"},
        ConvertCase{"{\"$duration\": {\"days\": 1.0}}", kBadPayload,
                    "Map(PropMap([(\"$duration\", Map(PropMap([(\"days\", Float64(1.0))])))]))"},
        ConvertCase{"{\"$duration\": {\"days\": 2147483648}}", kBadPayload,
                    "Map(PropMap([(\"$duration\", Map(PropMap([(\"days\", Int64(2147483648))])))]))"},
        ConvertCase{"{\"$point\": {\"lat\": 1, \"lon\": 2}}", "Point { lat: 1.0, lon: 2.0 }", nullptr},
        ConvertCase{"{\"$point\": {\"lat\": {\"$float\": \"NaN\"}, \"lon\": 0}}", "Point { lat: NaN, lon: 0.0 }",
                    nullptr},
        ConvertCase{"{\"$point\": {\"lat\": 1, \"lon\": 2, \"x\": 3}}", kBadPayload,
                    "Map(PropMap([(\"$point\", Map(PropMap([(\"lat\", Int64(1)), (\"lon\", Int64(2)), (\"x\", "
                    "Int64(3))])))]))"},
        ConvertCase{"{\"$float\": \"-inf\"}", "Float64(-inf)", nullptr},
        ConvertCase{"{\"$float\": \"Infinity\"}", kBadPayload, "Map(PropMap([(\"$float\", String(\"Infinity\"))]))"},
        ConvertCase{"{\"$float\": \"nan\"}", kBadPayload, "Map(PropMap([(\"$float\", String(\"nan\"))]))"}),
    [](const auto& info) { return test_support::gtest_literal_name(info.param.json); });

// A plain key is joined with a dot, while a nested key holding a blank or a quote goes in brackets
// as a quoted string with escapes. An empty top-level key leaves "$.". Wrappers add no step: the
// date under $map is reported at its key q", with neither $map nor $date in the path.
TEST(ParamsFromJsonObject, PathsNameTheFailingValue) {
  auto bad = params_from_json_object(json::parse(R"({"p": {"a b": [1, 18446744073709551615]}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().path, "$.p[\"a b\"][1]");
  EXPECT_EQ(bad.error().message(), "Query parameter $.p[\"a b\"][1] integer is outside the signed 64-bit range");
  // Indexes count from 0, so the fourth element is named $.ids[3].
  bad = params_from_json_object(json::parse(R"({"a": 1, "ids": [0, 1, 2, 9223372036854775808]})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Query parameter $.ids[3] integer is outside the signed 64-bit range");
  bad = params_from_json_object(json::parse(R"({"": {"$float": "x"}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().path, "$.");
  bad = params_from_json_object(json::parse(R"({"m": {"$map": {"q\"": {"$date": 1}}}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().path, "$.m[\"q\\\"\"]");
}

TEST(ParamsFromJsonObject, ConvertsEveryEntry) {
  auto params = params_from_json_object(json::parse(R"({"name": "x", "limit": 5, "when": {"$date": "2024-01-05"}})"));
  ASSERT_TRUE(params);
  EXPECT_EQ(params->size(), 3u);
  EXPECT_EQ(params->at("limit").as_int64(), 5);
  EXPECT_TRUE(params->at("when").is(ValueKind::DateTime));
}

// The nesting limit must turn an extremely deep document into an error. The brackets are balanced,
// so json::parse accepts the text and the refusal comes from the conversion.
TEST(ParamsFromJsonObject, DeepNestingIsAnErrorNotACrash) {
  std::string text = "{\"deep\": ";
  for (int i = 0; i < 100'000; ++i) text += '[';
  for (int i = 0; i < 100'000; ++i) text += ']';
  text += '}';
  const json doc = json::parse(text);
  auto bad = params_from_json_object(doc);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ParamDecodeKind::NestingTooDeep);
  EXPECT_TRUE(bad.error().message().ends_with("is nested more than 127 levels deep"));
  // The lenient conversion has no error to return, so it must survive the same depth and still
  // give a map at the top.
  EXPECT_TRUE(value_from_json(doc).is(ValueKind::Map));

  // 126 arrays below the parameter (127 levels with the parameter map) still convert.
  std::string ok = "{\"deep\": " + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(params_from_json_object(json::parse(ok)));
  // One array more makes 128 levels together with the parameter map, just past the limit.
  std::string too_deep = "{\"deep\": " + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_FALSE(params_from_json_object(json::parse(too_deep)));
}

// The name is separate from the JSON here because several values could share one output text.
struct JsonFormCase {
  const char* name;
  Value value;
  const char* json;
};

void PrintTo(const JsonFormCase& c, std::ostream* os) { *os << c.name; }

class ValueToJson : public ::testing::TestWithParam<JsonFormCase> {};

// Despite the function's name the expected output is untagged: a date and time becomes a plain
// string and NaN becomes null. The dump is compact with sorted keys, so the expected text must
// list members alphabetically.
TEST_P(ValueToJson, PlainForm) { EXPECT_EQ(value_to_tagged_json(GetParam().value).dump(), GetParam().json); }

const double kNaN = std::nan("");

// A duration writes days, months and seconds even when they are zero, but nanoseconds only when
// there are some. Times are given in nanoseconds since midnight, so 43200000000000 is "12:00Z";
// the timestamp takes 36000 seconds and 5000000 nanoseconds, which gives 10:00:00.005. A map whose
// key looks like a tag is written as it stands, without a $map wrapper.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueToJson,
    ::testing::Values(
        JsonFormCase{"nan", Value::float64(kNaN), "null"}, JsonFormCase{"two", Value::float64(2.0), "2.0"},
        JsonFormCase{"tenth", Value::float64(0.1), "0.1"},
        JsonFormCase{"point_nan", Value::point(kNaN, 1.5), R"({"latitude":null,"longitude":1.5})"},
        JsonFormCase{"duration", Value::duration({1, 0, 0, 0}), R"({"days":0,"months":1,"seconds":0})"},
        JsonFormCase{"duration_nanos", Value::duration({0, 0, 1, 5}),
                     R"({"days":0,"months":0,"nanoseconds":5,"seconds":1})"},
        JsonFormCase{"time", Value::time({43200000000000, 0}), R"("12:00Z")"},
        JsonFormCase{"timestamp", Value::timestamp({*datatypes::date_from_ymd(2024, 1, 5), 36000, 5000000}),
                     R"("2024-01-05T10:00:00.005")"},
        JsonFormCase{"rel", Value::relationship({1, 2, 3, "R", {}, {}}),
                     R"({"end":3,"id":1,"properties":{},"start":2,"type":"R"})"},
        JsonFormCase{"node", Value::node({7, {"A"}, datatypes::PropMap::from_entries({{"k", Value::null()}})}),
                     R"({"id":7,"labels":["A"],"properties":{"k":null}})"},
        JsonFormCase{"path", Value::path({{datatypes::NodeValue{1, {}, {}}}, {}}),
                     R"({"nodes":[{"id":1,"labels":[],"properties":{}}],"relationships":[]})"},
        JsonFormCase{"tag_map", Value::map(datatypes::PropMap::from_entries({{"$date", Value::string("x")}})),
                     R"({"$date":"x"})"},
        JsonFormCase{"uid", Value::unique_id(4294967295u), "4294967295"}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::param
