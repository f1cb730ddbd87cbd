/*
 * Covers three helpers that surround the tool calls: reading parameter defaults out of a JSON
 * schema, guarding a raw query route against numbers that do not fit, and moving routes when a
 * manifest renames tools. The guard test wraps a counting handler with raw_query_route, hands it a
 * request line as it was received, and checks whether the handler ran or an error result came back
 * in its place.
 */
#include <gtest/gtest.h>

#include "cypher_tools.hpp"
#include "raw_query_routes.hpp"
#include "server/core/method_server.hpp"

namespace tessel::mcp {
namespace {

TEST(SchemaPropertyDefaults, TakesTheDefaultsInTheOrderOfThePropertyNames) {
  const auto schema = nlohmann::json::parse(R"({"type": "object", "properties": {
      "limit": {"type": "integer", "default": 10}, "name": {"type": "string"},
      "flags": {"default": null}, "odd": 3, "alpha": {"default": [1, "two"]}}})");
  // Properties come out by name, not in the order written. A null default still counts as one, so
  // flags is kept, while name has no default and odd is not an object, so both are left out.
  const ParameterDefaults expected{
      {"alpha", nlohmann::json::parse(R"([1, "two"])")}, {"flags", nullptr}, {"limit", 10}};
  EXPECT_EQ(schema_property_defaults(schema), expected);
  // A properties value that is not an object, a schema without properties and a schema that is not
  // an object all give an empty result, not an error.
  EXPECT_TRUE(schema_property_defaults(nlohmann::json::parse(R"({"properties": [1]})")).empty());
  EXPECT_TRUE(schema_property_defaults(nlohmann::json::parse(R"({"type": "object"})")).empty());
  EXPECT_TRUE(schema_property_defaults(nlohmann::json("text")).empty());
}

struct GuardCase {
  const char* name;
  std::optional<ferrule::protocol::VerbatimRequest> verbatim;
  std::optional<std::string> error;  // none: the wrapped handler answers
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class RawQueryGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RawQueryGuard, ChecksTheLineBelowItsPathBeforeTheToolRuns) {
  const auto& c = GetParam();
  // Tells a refusal made before the tool ran from one made after it; the result alone could not
  // show that.
  int calls = 0;
  auto wrapped = std::make_shared<const ferrule::core::ToolCall>(
      [&calls](ferrule::core::ToolCallContext&) -> ferrule::protocol::RpcOutcome {
        ++calls;
        return nlohmann::json{{"ran", true}};
      });
  // The path leads from the top of the request line to the query parameters: params, then
  // arguments, then the inner params.
  const auto guard = raw_query_route(wrapped, {"params", "arguments", "params"});
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  ferrule::protocol::RequestContext request;
  if (c.verbatim) request.verbatim = std::make_shared<const ferrule::protocol::VerbatimRequest>(*c.verbatim);
  ferrule::core::ToolCallContext context{std::nullopt, *server, request};
  const auto outcome = guard(context);
  // A refusal is still a successful RPC outcome whose body carries isError, so this holds for
  // every case.
  ASSERT_TRUE(outcome);
  if (c.error) {
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(*outcome, (nlohmann::json{{"content", {{{"type", "text"}, {"text", *c.error}}}}, {"isError", true}}));
  } else {
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*outcome, (nlohmann::json{{"ran", true}}));
  }
}

// Leaves the root object and its params open; each case appends the arguments and the braces that
// close them.
constexpr const char* kHead = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"cypher_query",)";

// The lowest signed 64-bit value passes, and 9223372036854775808, one above the highest, is
// refused; the same number under timeout_ms passes because it lies outside the path. When the flag
// is true, a specific finding such as $.x.y is reported first, and kLossyParametersText is the
// answer when there is none, even for a call without query parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawQueryGuard,
    ::testing::Values(
        GuardCase{"no_line_runs_the_tool", std::nullopt, std::nullopt},
        GuardCase{"values_in_range_run_the_tool",
                  ferrule::protocol::VerbatimRequest{std::string(kHead) +
                                                         R"("arguments":{"query":"q","params":{"n":-9223372036854775808}}}})",
                                                     false},
                  std::nullopt},
        GuardCase{"integer_past_the_range",
                  ferrule::protocol::VerbatimRequest{
                      std::string(kHead) + R"("arguments":{"query":"q","params":{"ids":[1,9223372036854775808]}}}})",
                      false},
                  "Query parameter $.ids[1] integer is outside the signed 64-bit range"},
        GuardCase{"float_past_the_range_in_a_rebuilt_line",
                  ferrule::protocol::VerbatimRequest{
                      std::string(kHead) + R"("arguments":{"query":"q","params":{"x":{"y":1e400}}}}})", true},
                  "Query parameter $.x.y number is outside the finite 64-bit float range"},
        GuardCase{"a_large_number_outside_the_path_is_not_checked",
                  ferrule::protocol::VerbatimRequest{
                      std::string(kHead) + R"("arguments":{"query":"q","timeout_ms":9223372036854775808}}})", false},
                  std::nullopt},
        GuardCase{"a_rebuilt_line_without_a_finding",
                  ferrule::protocol::VerbatimRequest{std::string(kHead) + R"("arguments":{"query":"q"}}})", true},
                  std::string(kLossyParametersText)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FollowRenames, MovesEachRouteToTheNameItsOverrideGaveIt) {
  // The first two paths differ in length, so a route that ends up under the wrong name shows in
  // the comparison.
  const ferrule::stdio::RawQueryRoutes routes{{"cypher_query", {"params", "arguments", "params"}},
                                              {"mine", {"params", "arguments"}},
                                              {"other", {"params", "arguments"}}};
  // Two tools swap names, so the renames must all be read against the old names. Moving
  // cypher_query to mine first and then handling mine would lose or overwrite one route. The
  // override of other gives no new name, so its route stays.
  const std::vector<ferrule::manifest::ManifestTool> tools{
      ferrule::manifest::BuiltinOverride{"cypher_query", std::nullopt, false, "mine"},
      ferrule::manifest::BuiltinOverride{"mine", std::nullopt, false, "cypher_query"},
      ferrule::manifest::BuiltinOverride{"other", std::string("re-described only"), true, std::nullopt}};
  const ferrule::stdio::RawQueryRoutes expected{{"mine", {"params", "arguments", "params"}},
                                                {"cypher_query", {"params", "arguments"}},
                                                {"other", {"params", "arguments"}}};
  EXPECT_EQ(follow_renames(routes, tools), expected);
}

}  // namespace
}  // namespace tessel::mcp
