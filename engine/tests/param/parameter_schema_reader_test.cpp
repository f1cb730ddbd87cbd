/*
 * Feeds JSON Schema documents to check_parameter_schema and compares either acceptance or the
 * exact message of the first fault. The string "parameters" passed as the root name starts each
 * expected path, and nested schemas extend it, as in parameters.properties.tags.items.type. Many
 * rows contain one fault; those with several pin down which check runs first. A separate test
 * looks at the contents of an accepted schema.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "param/parameter_schema_reader.hpp"

namespace tessel::param {
namespace {

using nlohmann::json;

// The name is handed to gtest unchanged, so it may hold no spaces or punctuation and must not
// repeat.
struct ReaderCase {
  std::string name;
  std::string schema;
  // Empty when the schema is accepted.
  std::string error;
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class SchemaReader : public ::testing::TestWithParam<ReaderCase> {};

// An empty expected error selects the accepting branch. On the other branch the result is asserted
// to have failed first, because error() is valid only on a failed read.
TEST_P(SchemaReader, AcceptsTheSubsetAndNamesTheFirstFault) {
  const auto read = check_parameter_schema(json::parse(GetParam().schema), "parameters");
  if (GetParam().error.empty()) {
    // Prints the refusal, so a schema that was expected to pass shows why it did not.
    EXPECT_TRUE(read.has_value()) << read.error();
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), GetParam().error);
  }
}

// Some rows fix the order of checks: unsupported keywords are reported before the missing type,
// and ["flaot",7] is refused for the 7 before the misspelt name is looked at. Keyword and unknown
// property names are listed sorted, not as written. Enum duplicates are found by value, so in
// [1,2,1.0] the third entry repeats the first and is quoted as 1.0. A fractional bound is refused
// for integer alone but accepted once number is also allowed, and equal bounds are valid while 6
// above 5 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaReader,
    ::testing::Values(
        ReaderCase{"NotAMapping", "[]", "parameters must be a schema mapping"},
        ReaderCase{"TypeRequired", "{}", "parameters.type is required"},
        ReaderCase{"KeywordsBeforeType", R"({"pattern":"x","format":"y"})",
                   R"(parameters uses unsupported JSON Schema keywords ["format", "pattern"])"},
        ReaderCase{"DescriptionMustBeText", R"({"type":"string","description":3})",
                   "parameters.description must be a string"},
        ReaderCase{"EmptyTypeArray", R"({"type":[]})", "parameters.type array must not be empty"},
        ReaderCase{"StringsCheckedBeforeNames", R"({"type":["flaot",7]})",
                   "parameters.type array must contain strings"},
        ReaderCase{"TypeOfWrongKind", R"({"type":{}})", "parameters.type must be a string or non-empty string array"},
        ReaderCase{"TypeNamesAreCaseSensitive", R"({"type":["Integer"]})",
                   R"(parameters.type: unsupported JSON Schema type "Integer")"},
        ReaderCase{"UnknownTypeName", R"({"type":"float"})", R"(parameters.type: unsupported JSON Schema type "float")"},
        ReaderCase{"DuplicateType", R"({"type":["integer","integer"]})",
                   R"(parameters.type contains duplicate type "integer")"},
        ReaderCase{"EmptyPropertiesOfObject", R"({"type":"object","properties":{}})", ""},
        ReaderCase{"EmptyPropertiesOfString", R"({"type":"string","properties":{}})",
                   "parameters uses object keywords without type object"},
        ReaderCase{"PropertiesNotAMapping", R"({"type":"object","properties":[]})",
                   "parameters.properties must be a mapping"},
        ReaderCase{"NestedPathInErrors", R"({"type":"object","properties":{"tags":{"type":"array","items":{}}}})",
                   "parameters.properties.tags.items.type is required"},
        ReaderCase{"RequiredNotAnArray", R"({"type":"object","required":"a"})",
                   "parameters.required must be an array of strings"},
        ReaderCase{"RequiredEmptyName", R"({"type":"object","required":[""]})",
                   "parameters.required must contain non-empty strings"},
        ReaderCase{"RequiredTwice", R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a","a"]})",
                   R"(parameters.required contains duplicate property "a")"},
        ReaderCase{"RequiredUnknownName", R"({"type":"object","required":["b","a"]})",
                   R"(parameters.required names unknown properties ["a", "b"])"},
        ReaderCase{"RequiredWithoutObjectType", R"({"type":"string","required":["a"]})",
                   "parameters uses object keywords without type object"},
        ReaderCase{"AdditionalPropertiesNotBoolean", R"({"type":"object","additionalProperties":{}})",
                   "parameters.additionalProperties must be a boolean"},
        ReaderCase{"ItemsWithoutArray", R"({"type":"string","items":{"type":"string"}})",
                   "parameters.items requires type array"},
        ReaderCase{"CountsWithoutArray", R"({"type":"string","maxItems":2})",
                   "parameters uses minItems/maxItems without type array"},
        ReaderCase{"BoundsWithoutNumber", R"({"type":"string","minimum":2})",
                   "parameters uses minimum/maximum without type number or integer"},
        ReaderCase{"EmptyEnum", R"({"type":"string","enum":[]})", "parameters.enum must be a non-empty array"},
        ReaderCase{"DuplicateEnumByValue", R"({"type":"number","enum":[1,2,1.0]})",
                   "parameters.enum contains duplicate value 1.0"},
        ReaderCase{"BoundNotANumber", R"({"type":"integer","minimum":"1"})", "parameters.minimum must be a number"},
        ReaderCase{"FractionalBoundForInteger", R"({"type":"integer","minimum":1.5})",
                   "parameters.minimum must be an exact signed 64-bit integer for type integer"},
        ReaderCase{"FractionalBoundForIntegerOrNumber", R"({"type":["integer","number"],"minimum":1.5})", ""},
        ReaderCase{"BoundBeyondSignedRange", R"({"type":"number","maximum":9223372036854775808})",
                   "parameters.maximum integer is outside Tessel's exact signed 64-bit range"},
        ReaderCase{"CountAsFloat", R"({"type":"array","minItems":2.0})",
                   "parameters.minItems must be a non-negative integer"},
        ReaderCase{"CountNegative", R"({"type":"array","maxItems":-1})",
                   "parameters.maxItems must be a non-negative integer"},
        ReaderCase{"EqualBounds", R"({"type":"integer","minimum":5,"maximum":5})", ""},
        ReaderCase{"CrossedBounds", R"({"type":"integer","minimum":6,"maximum":5})",
                   "parameters.minimum must not exceed maximum"},
        ReaderCase{"CrossedCounts", R"({"type":"array","minItems":3,"maxItems":2})",
                   "parameters.minItems must not exceed maxItems"},
        ReaderCase{"EnumEntryOfWrongType", R"({"type":"integer","enum":[1,2,"x"]})",
                   "parameters.enum[2] must have type integer"},
        ReaderCase{"EnumEntryOutOfBounds", R"({"type":"integer","enum":[1,20],"maximum":10})",
                   "parameters.enum[1] exceeds maximum"},
        ReaderCase{"DefaultOutsideEnum", R"({"type":"string","enum":["a"],"default":"b"})",
                   "parameters.default is not one of the allowed enum values"},
        ReaderCase{"DefaultInsideEnum", R"({"type":"string","enum":["a"],"default":"a"})", ""},
        ReaderCase{"NestedDefaultAcceptedHere",
                   R"({"type":"object","properties":{"f":{"type":"array","items":{"type":"integer","default":1}}}})",
                   ""}),
    [](const auto& info) { return info.param.name; });

// Shares its name with the fixture above without a clash: TEST derives from testing::Test, and the
// parameterised suite is registered under the Cases prefix.
TEST(SchemaReader, KeepsWhatItRead) {
  // The schema is consistent in itself, which the reader demands: the default null is both an
  // allowed type and an enum entry, and 1 and 2 lie between -3 and 9.
  const auto read = check_parameter_schema(
      json::parse(R"({"type":["null","integer"],"minimum":-3,"maximum":9,"default":null,"enum":[null,1,2]})"), "p");
  // The lines below look inside the schema, so a refused read has to end the test here.
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->types.joined_names(), "null | integer");
  EXPECT_EQ(*read->minimum, json(-3));
  EXPECT_EQ(*read->maximum, json(9));
  // A default of null differs from no default. The optional must be engaged and hold a JSON null;
  // a reader that treated null as absent would fail here.
  ASSERT_TRUE(read->default_value.has_value());
  EXPECT_TRUE(read->default_value->is_null());
  ASSERT_TRUE(read->enum_values.has_value());
  // The null entry counts as an enum value like the two numbers, hence three.
  EXPECT_EQ(read->enum_values->size(), 3U);
}

}  // namespace
}  // namespace tessel::param
