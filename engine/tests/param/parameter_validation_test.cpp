/*
 * Validates recipe variables against schemas and compares the full list of issues, in order, by
 * message and code. Each schema is first read by check_parameter_schema, so a table row needs a
 * schema that the reader accepts. Two further tests cover the switch for the top-level enum and
 * the filling of defaults, which changes the variables in place.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "param/parameter_schema_reader.hpp"
#include "param/parameter_validation.hpp"

namespace tessel::param {
namespace {

using nlohmann::json;

// Holds no path, because the test body checks the path of an issue as the prefix of its message.
struct ExpectedIssue {
  std::string message;
  std::string code;
};

// An empty issues list means the variables conform; otherwise the entries must stand in the order
// in which the validator reports them.
struct ValidationCase {
  std::string name;
  std::string schema;
  std::string variables;
  std::vector<ExpectedIssue> issues;
};
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class RecipeVariables : public ::testing::TestWithParam<ValidationCase> {};

// Flattens the result into message and code pairs and compares them one by one. The result is
// optional-like: it must be absent when there is nothing to report, not present and empty.
TEST_P(RecipeVariables, ReportsEveryIssueInTraversalOrder) {
  const auto schema = check_parameter_schema(json::parse(GetParam().schema), "parameters");
  ASSERT_TRUE(schema.has_value()) << schema.error();
  const auto issues = validate_recipe_variables(*schema, json::parse(GetParam().variables));
  std::vector<ExpectedIssue> got;
  if (issues)
    for (const auto& issue : *issues) {
      // rfind with start position 0 can match only at the beginning, so this tests that the
      // message starts with the path.
      EXPECT_EQ(issue.message.rfind(issue.path, 0), 0U) << issue.message;
      got.push_back({issue.message, std::string(parameter_issue_code(issue.kind))});
    }
  // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
  // The first message is printed as a hint when there is one.
  ASSERT_EQ(got.size(), GetParam().issues.size()) << (got.empty() ? "" : got.front().message);
  EXPECT_EQ(issues.has_value(), !got.empty());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, GetParam().issues[i].message);
    EXPECT_EQ(got[i].code, GetParam().issues[i].code);
  }
}

// The closed schema: with additionalProperties false, a member such as zz is an issue. The two
// schemas below omit the keyword and accept it.
constexpr const char* kRepoRequired =
    R"({"type":"object","properties":{"repo":{"type":"string"}},"required":["repo"],"additionalProperties":false})";
constexpr const char* kInteger = R"({"type":"object","properties":{"n":{"type":"integer"}}})";
constexpr const char* kNumber = R"({"type":"object","properties":{"n":{"type":"number"}}})";

// One value can raise several issues: 9223372036854775808 under integer gives the range issue and
// then wrong_type, but under number the range issue alone. An array's length is reported before
// its elements, so five tags with a maximum of 3 give max_items first and then the faults at 1 and
// 3. After a wrong type the walk goes no deeper: f is an array, and the required d inside its
// schema is not mentioned. Whole floats such as 3.0 pass as integers.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeVariables,
    ::testing::Values(
        ValidationCase{"MissingRequired", kRepoRequired, "{}", {{"$.repo is required", "missing"}}},
        ValidationCase{"Conforms", kRepoRequired, R"({"repo":"x"})", {}},
        ValidationCase{"IntegerFromWholeFloat", kInteger, R"({"n":3.0})", {}},
        ValidationCase{"NegativeInteger", kInteger, R"({"n":-7})", {}},
        ValidationCase{"FractionIsNotInteger", kInteger, R"({"n":3.5})", {{"$.n must have type integer", "wrong_type"}}},
        ValidationCase{"IntegerBeyondSignedRange",
                       kInteger,
                       R"({"n":9223372036854775808})",
                       {{"$.n integer is outside Tessel's exact signed 64-bit range", "integer_range"},
                        {"$.n must have type integer", "wrong_type"}}},
        ValidationCase{"NumberBeyondSignedRange",
                       kNumber,
                       R"({"n":9223372036854775808})",
                       {{"$.n integer is outside Tessel's exact signed 64-bit range", "integer_range"}}},
        ValidationCase{"UndeclaredMemberRefused",
                       kRepoRequired,
                       R"({"repo":"x","zz":1})",
                       {{"$.zz is not an allowed property", "unknown"}}},
        ValidationCase{"UndeclaredMemberAcceptedWhenOpen", kInteger, R"({"n":1,"zz":1})", {}},
        ValidationCase{"WrongTypeStopsAtTheObject",
                       R"({"type":"object","properties":{"f":{"type":"object","properties":{"d":{"type":"integer"}},
                           "required":["d"]}}})",
                       R"({"f":[{"d":"x"}]})",
                       {{"$.f must have type object", "wrong_type"}}},
        ValidationCase{"TypeNamesInSetOrder",
                       R"({"type":"object","properties":{"limit":{"type":["integer","null"]}}})",
                       R"({"limit":"ten"})",
                       {{"$.limit must have type null | integer", "wrong_type"}}},
        ValidationCase{"MinimumMetByEqualFloat",
                       R"({"type":"object","properties":{"n":{"type":"number","minimum":1}}})",
                       R"({"n":1.0})",
                       {}},
        ValidationCase{"BelowMinimumAndAboveMaximum",
                       R"({"type":"object","properties":{"a":{"type":"number","minimum":0},
                           "b":{"type":"integer","maximum":9}}})",
                       R"({"a":-0.5,"b":10})",
                       {{"$.a is below minimum", "minimum"}, {"$.b exceeds maximum", "maximum"}}},
        ValidationCase{"LengthAndElementIssuesTogether",
                       R"({"type":"object","properties":{"tags":{"type":"array","maxItems":3,
                           "items":{"type":"string"}}}})",
                       R"({"tags":["a",1,"b",true,"c"]})",
                       {{"$.tags has more than 3 items", "max_items"},
                        {"$.tags[1] must have type string", "wrong_type"},
                        {"$.tags[3] must have type string", "wrong_type"}}},
        ValidationCase{"TooFewItems",
                       R"({"type":"object","properties":{"ids":{"type":"array","minItems":2}}})",
                       R"({"ids":[1]})",
                       {{"$.ids has fewer than 2 items", "min_items"}}},
        ValidationCase{"EnumComparesNumbersByValue",
                       R"({"type":"object","properties":{"d":{"type":"number","enum":[1,2]}}})",
                       R"({"d":1.0})",
                       {}},
        ValidationCase{"NestedEnumChecked",
                       R"({"type":"object","properties":{"mode":{"type":"string","enum":["in","out"]}}})",
                       R"({"mode":"both"})",
                       {{"$.mode is not one of the allowed enum values", "enum"}}},
        ValidationCase{"ExplicitNullCheckedLikeAnyValue", kRepoRequired, R"({"repo":null})",
                       {{"$.repo must have type string", "wrong_type"}}}),
    [](const auto& info) { return info.param.name; });

// The flag decides whether the enum of the outermost schema is applied. Issues are appended to the
// caller's vector, and the first call leaves it empty, so the single issue must come from the
// second call.
TEST(ParameterValidation, TopLevelEnumOnlyWhenAsked) {
  ParameterSchema schema;
  schema.types.insert(ParameterType::String);
  schema.enum_values = std::vector<json>{"a"};
  std::vector<ParameterIssue> issues;
  validate_against_parameter_schema(schema, "b", "$", false, issues);
  EXPECT_TRUE(issues.empty());
  validate_against_parameter_schema(schema, "b", "$", true, issues);
  ASSERT_EQ(issues.size(), 1U);
  EXPECT_EQ(issues[0].kind, ParameterIssueKind::Enum);
}

// Absence triggers a default, not null: limit is present as null and keeps it despite its default
// of 25, while depth is missing and becomes 2. Without this rule a caller could not pass null on
// purpose.
TEST(ParameterDefaults, FillOnlyAbsentTopLevelMembers) {
  const auto schema = check_parameter_schema(json::parse(R"({"type":"object","properties":{
      "limit":{"type":["integer","null"],"default":25},"depth":{"type":"integer","default":2},
      "name":{"type":"string"}}})"),
                                             "parameters");
  ASSERT_TRUE(schema.has_value()) << schema.error();
  json variables = json::parse(R"({"limit":null,"name":"x"})");
  apply_parameter_defaults(*schema, variables);
  EXPECT_EQ(variables, json::parse(R"({"limit":null,"name":"x","depth":2})"));
}

}  // namespace
}  // namespace tessel::param
