/*
 * Checks the allow list for tools, both its effect on a server's routes and the reading of it from
 * the manifest's extensions. The table test registers known routes, applies a list and compares
 * the set of disabled routes, adding the server's own routes to the expectation. Recipe routes are
 * special: with recipes configured, a list that omits a registered one is refused. The last test
 * covers the accepted and refused shapes of the setting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools_allow.hpp"

namespace tessel::mcp {
namespace {

// Includes both recipe routes, so the table can leave out either one.
const std::vector<std::string> kRegistered{"cypher_query", "graph_overview", "grep", "list_recipe_queries",
                                           "run_recipe_query"};

// Builds a server with one stub route per name on top of its own. The handlers only return an
// empty object, since these tests look at which routes are enabled and do not call them.
std::shared_ptr<ferrule::core::MethodServer> server_with(const std::vector<std::string>& names) {
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  for (const std::string& name : names) {
    ferrule::core::ToolRoute route;
    route.definition.name = name;
    route.call = std::make_shared<const ferrule::core::ToolCall>(
        [](ferrule::core::ToolCallContext&) -> ferrule::protocol::RpcOutcome { return nlohmann::json::object(); });
    server->register_tool_route(std::move(route));
  }
  return server;
}

// The method server's own tools, registered by every server before the embedding program adds its routes.
std::set<std::string> own_routes() {
  std::set<std::string> names;
  const auto router = server_with({})->tool_router_snapshot();
  for (const auto& [name, route] : router->routes()) names.insert(name);
  return names;
}

// Disabled routes are still part of the snapshot's routes, so walking all of them and asking the
// router about each finds them.
std::set<std::string> disabled_routes(const ferrule::core::MethodServer& server) {
  std::set<std::string> disabled;
  const auto router = server.tool_router_snapshot();
  for (const auto& [name, route] : router->routes()) {
    if (router->is_disabled(name)) disabled.insert(name);
  }
  return disabled;
}

struct AllowCase {
  const char* name;
  std::vector<std::string> allowed;
  // Whether a recipe catalog is configured, which makes the registered recipe routes mandatory in
  // the list.
  bool recipes;
  // Covers only the routes registered by the test; the server's own are added while the test runs.
  std::set<std::string> disabled;
  std::string error;  // empty when the list applies
};
void PrintTo(const AllowCase& c, std::ostream* os) { *os << c.name; }

class ToolsAllowTest : public ::testing::TestWithParam<AllowCase> {};

TEST_P(ToolsAllowTest, DisablesWhatTheListLeavesOut) {
  auto server = server_with(kRegistered);
  // Counted before the list is applied, for the check at the end that no route was removed.
  const std::size_t registered = server->tool_router_snapshot()->routes().size();
  // Beside the routes of the table, the server's own routes are disabled unless listed, when the list applies.
  std::set<std::string> expected = GetParam().disabled;
  // For a refused list the expected set stays as the table gives it, which is empty. The
  // comparison below then proves that a refusal disables nothing, not even part of the list.
  if (GetParam().error.empty()) {
    for (const std::string& name : own_routes()) {
      if (std::find(GetParam().allowed.begin(), GetParam().allowed.end(), name) == GetParam().allowed.end()) {
        expected.insert(name);
      }
    }
  }
  const auto applied = apply_tools_allow(*server, GetParam().allowed, GetParam().recipes);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(applied) << applied.error();
  } else {
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), GetParam().error);
  }
  EXPECT_EQ(disabled_routes(*server), expected);
  // Disabled routes stay registered.
  EXPECT_EQ(server->tool_router_snapshot()->routes().size(), registered);
}

// The full message is this text, the missing route's name and the tail below.
const std::string kOmits = "extensions.tools_allow omits fixed Cypher recipe route ";
const std::string kOmitsTail =
    ": a configured recipe catalog cannot be hidden — add it to the list, or drop extensions.cypher_recipes";

// The misspelled "graph_overveiw" raises no error; it matches nothing, so graph_overview ends up
// disabled, and the repeated grep has no further effect. An empty list is a real list and disables
// everything when recipes are off. With recipes on and both routes missing, the error names
// list_recipe_queries.
INSTANTIATE_TEST_SUITE_P(
    Lists, ToolsAllowTest,
    ::testing::Values(
        AllowCase{"everything_named", kRegistered, true, {}, ""},
        AllowCase{"narrowed_with_duplicates_and_a_misspelling",
                  {"grep", "cypher_query", "grep", "graph_overveiw"},
                  false,
                  {"graph_overview", "list_recipe_queries", "run_recipe_query"},
                  ""},
        AllowCase{"empty_list_without_recipes", {}, false, {kRegistered.begin(), kRegistered.end()}, ""},
        AllowCase{"empty_list_with_recipes", {}, true, {}, kOmits + "list_recipe_queries" + kOmitsTail},
        AllowCase{"run_without_list", {"run_recipe_query", "grep"}, true, {}, kOmits + "list_recipe_queries" + kOmitsTail},
        AllowCase{"list_without_run", {"list_recipe_queries"}, true, {}, kOmits + "run_recipe_query" + kOmitsTail},
        AllowCase{"both_recipe_routes", {"list_recipe_queries", "run_recipe_query"}, true,
                  {"cypher_query", "graph_overview", "grep"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolsAllow, RecipeRoutesNotRegisteredAreNotRequired) {
  auto server = server_with({"cypher_query"});
  std::vector<std::string> allowed{"cypher_query"};
  // The server's own routes are listed too, as they would otherwise be disabled and the final
  // check for an empty set would fail.
  for (const std::string& name : own_routes()) allowed.push_back(name);
  // Recipes are on but neither recipe route is registered, so the list may omit them.
  ASSERT_TRUE(apply_tools_allow(*server, allowed, true));
  EXPECT_TRUE(disabled_routes(*server).empty());
}

}  // namespace
}  // namespace tessel::mcp

namespace tessel::mcp {
namespace {

// A missing key is accepted and gives no value, which differs from an empty list. Names are kept
// as written, with order and duplicates intact; a value that is not a list, or an entry that is
// not a string, is refused.
TEST(ReadToolsAllow, TakesTheListOrRefusesItsShape) {
  struct Case {
    const char* extensions;
    std::optional<std::vector<std::string>> names;
    // Null when the shape is accepted; the names are then what the read must return.
    const char* error;
  };
  const Case cases[] = {
      {R"({})", std::nullopt, nullptr},
      {R"({"tools_allow": ["grep", "grep", "cypher_query"]})",
       std::vector<std::string>{"grep", "grep", "cypher_query"}, nullptr},
      {R"({"tools_allow": "grep"})", std::nullopt, "extensions.tools_allow must be a list of tool names"},
      {R"({"tools_allow": ["grep", {"a": 1}]})", std::nullopt,
       "extensions.tools_allow entries must be tool names (strings); found {\"a\":1}"},
  };
  for (const Case& c : cases) {
    const auto read = read_tools_allow(nlohmann::json::parse(c.extensions));
    if (c.error != nullptr) {
      // The JSON text is added to the failure message because all rows run inside one test and
      // have no names of their own.
      ASSERT_FALSE(read) << c.extensions;
      EXPECT_EQ(read.error(), c.error);
    } else {
      ASSERT_TRUE(read) << c.extensions;
      EXPECT_EQ(*read, c.names);
    }
  }
}

}  // namespace
}  // namespace tessel::mcp
