/*
 * Runs property shape text and its persisted JSON through the parser, checker, writer and reader
 * and compares the outcome with fixed strings. Text becomes a shape through parse_property_shape;
 * that shape is then rendered back, applied to a Value by check_property_shape, or serialized and
 * read back. Messages are compared in full, so a change of wording in the parser, checker or
 * reader shows up here.
 */
#include "graph/tables/property_shape.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/sorted_json.hpp"

namespace tessel::graph::tables {
namespace {

using datatypes::PropMap;
using datatypes::Value;

// The name becomes part of the gtest test name, so it has to be unique within its table and made
// of letters, digits and underscores.
struct ParseCase {
  std::string name;
  std::string text;
  // "none" when the text is not a shape; else the canonical text of the shape, or the error message.
  std::string outcome;
};

// gtest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Folds the three results of the parser into one string. The error is tested first because
// dereferencing a failed result is undefined. For example "string" gives "none", while
// "list<strin>" gives the unknown type message.
std::string parse_outcome(std::string_view text) {
  auto parsed = parse_property_shape(text);
  if (!parsed) return parsed.error();
  if (!*parsed) return "none";
  return (*parsed)->to_text();
}

class ShapeParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ShapeParseTest, ParsesRendersOrRefuses) { EXPECT_EQ(parse_outcome(GetParam().text), GetParam().outcome); }

// A text without a proper opening yields no shape rather than an error, as "list <string>" and
// "List<int>" show; faults after list< or map{ are errors. Rendering normalises type names, sorts
// map keys and inserts commas, so "map{a: int b: str}" gives "map{a: integer, b: string}". In the
// key with \xC3\xA4 the hex escape ends at m because m is not a hex digit; a following letter from
// a to f would be swallowed by it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShapeParseTest,
    ::testing::Values(
        ParseCase{"list_of_strings", "list<string>", "list<string>"},
        ParseCase{"blanks_around", "  list<string>\t", "list<string>"},
        ParseCase{"blanks_inside", "list< string >", "list<string>"},
        ParseCase{"blank_before_bracket_is_no_shape", "list <string>", "none"},
        ParseCase{"bare_scalar_is_no_shape", "string", "none"},
        ParseCase{"capitalised_is_no_shape", "List<int>", "none"},
        ParseCase{"empty_map", "map{}", "map{}"},
        ParseCase{"unclosed_map", "map{", "property shape: expected a key name in map{...}"},
        ParseCase{"keys_without_commas", "map{a: int b: str}", "map{a: integer, b: string}"},
        ParseCase{"required_and_trailing_comma", "map{a: int!, b: list<date>,}", "map{a: integer!, b: list<datetime>}"},
        ParseCase{"keys_sorted_in_text", "map{b: list<int>, a: bool!}", "map{a: boolean!, b: list<integer>}"},
        ParseCase{"key_case_kept", "map{Name: string}", "map{Name: string}"},
        ParseCase{"non_ascii_key_letters", "map{n\xC3\xA4me: float}", "map{n\xC3\xA4me: float}"},
        ParseCase{"duplicate_key", "map{a: int, a: str}", "property shape: duplicate key 'a'"},
        ParseCase{"unknown_type", "list<strin>",
                  "property shape: unknown type 'strin' (accepted: string, int, float, bool, date, list<...>, map{...})"},
        ParseCase{"empty_type_name", "list<>",
                  "property shape: unknown type '' (accepted: string, int, float, bool, date, list<...>, map{...})"},
        ParseCase{"unclosed_list", "list<int", "property shape: expected '>', found None"},
        ParseCase{"missing_colon", "map{a int}", "property shape: expected ':', found Some('i')"},
        ParseCase{"dash_in_key", "map{first-name: string}", "property shape: expected ':', found Some('-')"},
        ParseCase{"quote_found_is_escaped", "map{a'", "property shape: expected ':', found Some('\\'')"},
        ParseCase{"trailing_input", "list<int> x", "property shape: unexpected trailing input at 'x'"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The text opens 10000 lists and closes none, yet the expected error is the depth limit and not a
// missing '>'. The limit therefore has to act on the way down, before the closing brackets are
// looked for.
TEST(PropertyShape, DeepNestingIsRefusedNotACrash) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "list<";
  text += "int";
  auto parsed = parse_property_shape(text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "property shape: nesting deeper than 128 levels");
}

struct CheckCase {
  std::string name;
  std::string shape;
  Value value;
  std::string outcome;  // "ok" or the message
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Takes the elements by value so that a braced list works at the call, then moves them on.
Value list(std::vector<Value> values) { return Value::list(std::move(values)); }
Value map(PropMap::Entries entries) { return Value::map(PropMap::from_entries(std::move(entries))); }

class ShapeCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ShapeCheckTest, ChecksValueAndNamesTheFirstOffendingPath) {
  const CheckCase& c = GetParam();
  auto parsed = parse_property_shape(c.shape);
  // Both layers are asserted because **parsed below needs a successful parse with a shape inside
  // it.
  ASSERT_TRUE(parsed.has_value() && parsed->has_value()) << c.shape;
  // The root name starts the path in the message and depends on the case name: renaming
  // element_path would turn its expected tags[1] into meta[1].
  auto checked = check_property_shape(**parsed, c.name == "element_path" ? "tags" : "meta", c.value);
  EXPECT_EQ(checked ? std::string("ok") : checked.error(), c.outcome);
}

// The treatment of null depends on its place: it passes as a list element and as an optional
// scalar key, is refused where the key holds a list, and counts as missing under a required key. A
// unique id passes as an integer, but an integer does not pass as a float.
INSTANTIATE_TEST_SUITE_P(
    Values, ShapeCheckTest,
    ::testing::Values(
        CheckCase{"element_path", "list<int>", list({Value::int64(1), Value::string("a")}),
                  "tags[1]: expected integer, got String"},
        CheckCase{"list_of_ints_passes", "list<int>", list({Value::int64(1), Value::unique_id(2), Value::null()}), "ok"},
        CheckCase{"required_key_absent", "map{a: int!, b: string!}", map({{"a", Value::int64(1)}}),
                  "meta.b: required key is missing"},
        CheckCase{"required_key_null", "map{a: int!, b: string!}", map({{"a", Value::null()}, {"b", Value::string("x")}}),
                  "meta.a: required key is missing"},
        CheckCase{"undeclared_key", "map{a: int}", map({{"a", Value::int64(1)}, {"c", Value::int64(2)}}),
                  "meta.c: key is not in the declared shape (map{a: integer})"},
        CheckCase{"optional_null_under_scalar", "map{a: int}", map({{"a", Value::null()}}), "ok"},
        CheckCase{"optional_null_under_list", "map{a: list<int>}", map({{"a", Value::null()}}),
                  "meta.a: expected a list, got Null"},
        CheckCase{"float_refuses_integer", "list<float>", list({Value::int64(1)}), "meta[0]: expected float, got Int64"},
        CheckCase{"datetime_refuses_local_time", "list<date>", list({Value::local_time(5)}),
                  "meta[0]: expected datetime, got LocalTime"},
        CheckCase{"map_refuses_list", "map{}", list({}), "meta: expected a map, got List"},
        CheckCase{"empty_map_shape_refuses_keys", "map{}", map({{"x", Value::int64(1)}}),
                  "meta.x: key is not in the declared shape (map{})"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(PropertyShape, DatetimeAcceptsDatesTimestampsAndZonedValues) {
  auto shape = parse_property_shape("list<datetime>");
  ASSERT_TRUE(shape.has_value() && shape->has_value());
  const Value values = list({Value::date(*datatypes::date_from_ymd(2024, 1, 2)),
                             Value::timestamp(datatypes::LocalDateTime{}), Value::zoned(datatypes::ZonedDateTime{})});
  EXPECT_TRUE(check_property_shape(**shape, "p", values).has_value());
}

struct JsonCase {
  std::string name;
  std::string shape;
  std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class ShapeJsonTest : public ::testing::TestWithParam<JsonCase> {};

// Two writers must produce the same text, so the order of map keys matters: "map{z: list<date>, b:
// bool}" has to come out with b before z. Reading that text back must give a shape equal to the
// parsed one.
TEST_P(ShapeJsonTest, WritesAndReadsThePersistedForm) {
  auto shape = parse_property_shape(GetParam().shape);
  ASSERT_TRUE(shape.has_value() && shape->has_value());
  EXPECT_EQ(tessel::testing::sorted_json_text([&](codec::json::JsonWriter& w) { (*shape)->serialize(w); }),
            GetParam().json);
  codec::json::JsonWriter writer(codec::json::JsonLayout::Compact);
  (*shape)->serialize(writer);
  EXPECT_EQ(writer.text(), GetParam().json);
  codec::json::JsonReader reader(GetParam().json);
  auto read = json_read_property_shape(reader);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, **shape);
}

// A map key is stored as a pair of its type and its required flag, so a: string! becomes
// [{"Scalar":"String"},true] and an optional key carries false.
INSTANTIATE_TEST_SUITE_P(Forms, ShapeJsonTest,
                         ::testing::Values(JsonCase{"list_of_integers", "list<int>", R"({"List":{"Scalar":"Integer"}})"},
                                           JsonCase{"map_required_string", "map{a: string!}",
                                                    R"({"Map":{"a":[{"Scalar":"String"},true]}})"},
                                           JsonCase{"nested", "map{z: list<date>, b: bool}",
                                                    R"({"Map":{"b":[{"Scalar":"Boolean"},false],"z":[{"List":{"Scalar":"DateTime"}},false]}})"}),
                         [](const ::testing::TestParamInfo<JsonCase>& info) { return info.param.name; });

struct JsonErrorCase {
  std::string name;
  std::string json;
  std::string message;
};

void PrintTo(const JsonErrorCase& c, std::ostream* os) { *os << c.name; }

class ShapeJsonErrorTest : public ::testing::TestWithParam<JsonErrorCase> {};

TEST_P(ShapeJsonErrorTest, RefusesMalformedPersistedShapes) {
  codec::json::JsonReader reader(GetParam().json);
  auto read = json_read_property_shape(reader);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, GetParam().message);
}

// Variant names are case-sensitive, and the bare string "List" is a type error rather than an
// unknown variant. A map entry without the required flag is refused, not defaulted.
INSTANTIATE_TEST_SUITE_P(
    Forms, ShapeJsonErrorTest,
    ::testing::Values(JsonErrorCase{"lower_case_variant", R"({"list":{"Scalar":"String"}})",
                                    "unknown variant `list`, expected one of `List`, `Map`, `Scalar`"},
                      JsonErrorCase{"bare_variant_name", R"("List")",
                                    "invalid type: string \"List\", expected enum PropertyShape"},
                      JsonErrorCase{"unknown_scalar", R"({"Scalar":"Text"})",
                                    "unknown variant `Text`, expected one of `String`, `Integer`, `Float`, `Boolean`, "
                                    "`DateTime`"},
                      JsonErrorCase{"short_map_entry", R"({"Map":{"a":[{"Scalar":"String"}]}})",
                                    "invalid length 1, expected a tuple of size 2"}),
    [](const ::testing::TestParamInfo<JsonErrorCase>& info) { return info.param.name; });

TEST(PropertyShapes, MetadataMemberOnlyWhenShapesExistAndKeySeparatorEscaped) {
  PropertyShapes shapes;
  // Captures shapes by reference, so the second call sees the entry added after the first.
  const auto metadata = [&] {
    return tessel::testing::sorted_members_text(
        [&](codec::json::JsonWriter& w) { json_pretty_field_property_shapes(w, shapes); });
  };
  EXPECT_EQ(metadata(), "{}");
  shapes.emplace(property_shape_key("T", "tags"), PropertyShape::list(PropertyShape::scalar(ShapeScalar::String)));
  EXPECT_EQ(metadata(), R"({"property_shapes":{"T\u001ftags":{"List":{"Scalar":"String"}}}})");
}

}  // namespace
}  // namespace tessel::graph::tables
