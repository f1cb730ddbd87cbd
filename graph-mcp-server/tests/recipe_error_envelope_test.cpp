/*
 * Compares the JSON bodies made by recipe_error_body with the exact objects a client should
 * receive. One test goes the whole way from a parameter schema through validation to the body, so
 * that the issue list and its order are covered too. A table then builds one envelope per factory
 * function and checks code, message and details. Expected bodies are parsed before comparison, so
 * spacing and member order inside objects do not matter, while the order of array elements does.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "param/parameter_schema_reader.hpp"
#include "param/parameter_validation.hpp"
#include "recipe_queries/recipe_error_envelope.hpp"

namespace tessel::mcp::recipes {
namespace {

using nlohmann::json;

TEST(RecipeErrorEnvelope, InvalidVariablesNamesEveryFieldAndOnlyTopLevelNames) {
  // The required list names file, filter and name. The filter is an object with a required member
  // of its own, which gives the test an issue below the top level.
  const auto schema = param::check_parameter_schema(json::parse(R"({"type":"object","additionalProperties":false,
      "properties":{"name":{"type":"string"},"file":{"type":"string"},"depth":{"type":"integer","maximum":5},
      "filter":{"type":"object","properties":{"kind":{"type":"string"}},"required":["kind"]}},
      "required":["file","filter","name"]})"),
                                                    "parameters");
  ASSERT_TRUE(schema.has_value()) << schema.error();
  // This breaks four rules: file and name are absent, 9 exceeds the maximum of 5, extra is
  // undeclared, and the filter is present but lacks kind.
  const auto issues = param::validate_recipe_variables(*schema, json::parse(R"({"depth":9,"filter":{},"extra":1})"));
  ASSERT_TRUE(issues.has_value());
  RecipeAudit audit;
  audit.cypher = "MATCH (n) RETURN n";
  audit.parameters = json::object();
  const json body = recipe_error_body(recipe_invalid_variables({"code_review", "callers"}, audit, *issues));
  // The missing list holds file and name but not kind, since nested names appear only as paths in
  // issues. Within an object the absent members come first, followed by the given ones in key
  // order: depth, extra, filter.
  EXPECT_EQ(body, json::parse(R"({
      "code":"invalid_variables","message":"Recipe query variables do not match the declared schema.",
      "cypher":"MATCH (n) RETURN n","parameters":{},
      "details":{"recipe":"code_review","query":"callers","missing":["file","name"],"unknown":["extra"],
        "issues":[
          {"path":"$.file","category":"missing","message":"$.file is required"},
          {"path":"$.name","category":"missing","message":"$.name is required"},
          {"path":"$.depth","category":"maximum","message":"$.depth exceeds maximum"},
          {"path":"$.extra","category":"unknown","message":"$.extra is not an allowed property"},
          {"path":"$.filter.kind","category":"missing","message":"$.filter.kind is required"}]}})"));
}

struct EnvelopeCase {
  std::string name;
  RecipeErrorEnvelope envelope;
  std::string body;
};
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class EnvelopeBodies : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeBodies, CarryCodeMessageAndDetails) {
  EXPECT_EQ(recipe_error_body(GetParam().envelope), json::parse(GetParam().body));
}

// Both audit fields are filled so that a case can show them reaching the body; the ResultLimit
// case passes an empty audit, and its body has neither member.
RecipeAudit full_audit() {
  RecipeAudit audit;
  audit.cypher = "RETURN 1";
  audit.parameters = json::parse(R"({"a":1})");
  return audit;
}

// In the escaping case the message shows the quote, the line feed and the control character 1 in
// escaped form, while details keeps the name unchanged for programs to read. ResultLimit passes
// the limit 200 before the observed count 201.
INSTANTIATE_TEST_SUITE_P(
    Codes, EnvelopeBodies,
    ::testing::Values(
        EnvelopeCase{"InvalidRequest", recipe_invalid_request("unknown field `x`"),
                     R"({"code":"invalid_request","message":"Recipe tool request is invalid.",
                         "details":{"reason":"unknown field `x`"}})"},
        EnvelopeCase{"UnknownRecipeEscapesOnlyTheMessage", recipe_unknown_recipe("a\"b\n\x01"),
                     R"({"code":"unknown_recipe","message":"Unknown recipe \"a\\\"b\\n\\u{1}\".",
                         "details":{"recipe":"a\"b\n\u0001"}})"},
        EnvelopeCase{"UnknownQuery", recipe_unknown_query({"r", "q"}),
                     R"({"code":"unknown_query","message":"Unknown query \"q\" in recipe \"r\".",
                         "details":{"recipe":"r","query":"q"}})"},
        EnvelopeCase{"NoActiveGraphKeepsAudit", recipe_no_active_graph({"r", "q"}, full_audit()),
                     R"({"code":"no_active_graph","message":"No active graph is available for the recipe query.",
                         "details":{"recipe":"r","query":"q"},"cypher":"RETURN 1","parameters":{"a":1}})"},
        EnvelopeCase{"ResultLimit", recipe_result_limit_exceeded({"r", "q"}, {}, 200, 201),
                     R"({"code":"result_limit_exceeded",
                         "message":"Recipe query returned 201 rows, exceeding the 200-row MCP payload limit.",
                         "details":{"recipe":"r","query":"q","limit":200,"observed_count":201}})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::mcp::recipes
