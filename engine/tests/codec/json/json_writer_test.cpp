/*
 * Checks the exact text that JsonWriter and the append functions produce: pretty and compact
 * layout, string escapes and the shortest form of doubles. Expected texts are spelled out byte by
 * byte, so a change in spacing, key order or number format shows up as a failure. Doubles and one
 * whole document are also read back with JsonReader, which ties the writer to the reader.
 */
#include "codec/json/json_writer.hpp"

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

#include "codec/json/json_tree.hpp"

namespace tessel::codec::json {
namespace {

TEST(JsonWriterTest, PrettyLayoutMatchesHandCheckedDocument) {
  JsonWriter writer(JsonLayout::Pretty);
  writer.begin_object();
  json_pretty_field_u32(writer, "serde_codec_version", 2);
  // An empty list takes a path of its own in the layout: it is written as `[]` on one line, while
  // the list of two below gets a line for each element.
  const std::array<std::uint32_t, 0> none{};
  json_pretty_field_u32_list(writer, "free_node_slots", none);
  const std::array<std::uint32_t, 2> two{3, 4};
  json_pretty_field_u32_list(writer, "free_edge_slots", two);
  json_pretty_field_bool(writer, "has_tombstones", false);
  json_pretty_field_digit(writer, "disk_format", 3);
  json_pretty_field_option_string(writer, "note", std::nullopt);
  // A key has to be followed by its value, here an object opened and closed with nothing in it,
  // which gives `{}` without a line break. Keys written through the writer keep the order of the
  // calls; nothing sorts them.
  writer.key("empty");
  writer.begin_object();
  writer.end_object();
  json_pretty_end_object(writer);
  EXPECT_EQ(writer.text(),
            "{\n"
            "  \"serde_codec_version\": 2,\n"
            "  \"free_node_slots\": [],\n"
            "  \"free_edge_slots\": [\n"
            "    3,\n"
            "    4\n"
            "  ],\n"
            "  \"has_tombstones\": false,\n"
            "  \"disk_format\": 3,\n"
            "  \"note\": null,\n"
            "  \"empty\": {}\n"
            "}");
}

TEST(JsonWriterTest, CompactLayoutHasNoWhiteSpace) {
  nlohmann::json::object_t root;
  // The members go in as b, a, c and come out as a, b, c, because the object type is an ordered
  // map. A default-constructed json value is null.
  root.emplace("b", nlohmann::json::array_t{nlohmann::json(std::uint64_t{1}), nlohmann::json(2.5), nlohmann::json()});
  root.emplace("a", nlohmann::json(true));
  root.emplace("c", nlohmann::json(std::int64_t{-4}));
  EXPECT_EQ(to_compact_json(nlohmann::json(std::move(root))), R"({"a":true,"b":[1,2.5,null],"c":-4})");
}

struct EscapeCase {
  std::string name;
  std::string text;
  std::string written;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class JsonStringEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscapeTest, EscapesOnlyWhatTheRulesName) {
  std::string out;
  // The function appends to the string it is given and adds the surrounding quotes itself, so the
  // test starts from an empty one.
  append_json_string(out, GetParam().text);
  EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringEscapeTest,
    ::testing::Values(EscapeCase{"tab_control_and_solidus", std::string("a\tb\x01/c"), R"("a\tb\u0001/c")"},
                      EscapeCase{"quote_and_backslash", R"(say "hi" \ )", R"("say \"hi\" \\ ")"},
                      EscapeCase{"named_controls", "\b\f\n\r", R"("\b\f\n\r")"},
                      EscapeCase{"unit_separator_lower_hex", "T\x1Fp", R"("T\u001fp")"},
                      EscapeCase{"non_ascii_kept", "caf\xC3\xA9", "\"caf\xC3\xA9\""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

struct FloatCase {
  std::string name;
  double value;
  std::string written;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.name; }

class JsonFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(JsonFloatTest, WritesShortestFormThatReadsBack) {
  std::string out;
  append_json_f64(out, GetParam().value);
  // The sign of zero is checked only by this text, since -0.0 and 0.0 compare equal when the
  // number is read back below.
  EXPECT_EQ(out, GetParam().written);
  JsonReader reader(out);
  EXPECT_EQ(reader.read_f64(), GetParam().value);
}

// The rows sit on both sides of the switch to an exponent: 1e15 is written out with `.0`, 1e16 is
// not, and 0.00001 stays plain while 1e-7 does not. An integral value in plain form keeps `.0`, so
// it reads back as a double and not as an integer.
INSTANTIATE_TEST_SUITE_P(Numbers, JsonFloatTest,
                         ::testing::Values(FloatCase{"integral_keeps_fraction", 3.0, "3.0"},
                                           FloatCase{"tenth", 0.1, "0.1"},
                                           FloatCase{"negative", -2.5, "-2.5"},
                                           FloatCase{"third", 1.0 / 3.0, "0.3333333333333333"},
                                           FloatCase{"sixteen_digits_stay_plain", 1e15, "1000000000000000.0"},
                                           FloatCase{"seventeen_digits_take_an_exponent", 1e16, "1e16"},
                                           FloatCase{"huge_with_fraction_digits", 1.5e300, "1.5e300"},
                                           FloatCase{"five_leading_zeros_stay_plain", 0.00001, "0.00001"},
                                           FloatCase{"six_leading_zeros_take_an_exponent", 1e-7, "1e-7"},
                                           FloatCase{"tiny_negative", -2.5e-300, "-2.5e-300"},
                                           FloatCase{"negative_zero", -0.0, "-0.0"}),
                         [](const ::testing::TestParamInfo<FloatCase>& info) { return info.param.name; });

TEST(JsonWriterTest, ValueTreeRoundTripsThroughTheReader) {
  // The text can come back unchanged because it is already compact, has sorted keys and holds no
  // negative whole number, which would return with a fraction.
  const std::string text = R"({"a":[1,"x",{"k":false}],"b":null})";
  JsonReader reader(text);
  auto value = read_json_value(reader);
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_EQ(to_compact_json(*value), text);
}

}  // namespace
}  // namespace tessel::codec::json
