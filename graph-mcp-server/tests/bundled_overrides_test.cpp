/*
 * Runs manifest overrides of built-in tools against a server with a known set of routes and
 * compares the whole route listing before and after. Each case starts from a fresh server, applies
 * its entries in one pass, and expects either an exact error with nothing changed or success with
 * just the stated differences. Descriptions begin as "was <name>", so a route can still be
 * recognised after it has been renamed.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bundled_overrides.hpp"

namespace tessel::mcp {
namespace {

using ferrule::manifest::BuiltinOverride;
using ferrule::manifest::ManifestTool;

// What the tests see of a route. The defaulted equality lets whole listings be compared, so a
// change to an unrelated route fails a case too.
struct Listed {
  std::string description;
  bool disabled = false;
  bool operator==(const Listed&) const = default;
};
using Listing = std::map<std::string, Listed>;

// Every route under its name, with its description (each route starts as "was <its name>") and whether it is
// hidden; `old_tool` starts hidden.
Listing listing(const ferrule::core::MethodServer& server) {
  Listing out;
  // One snapshot serves both the routes and their hidden state, so the two cannot come from
  // different moments.
  const auto router = server.tool_router_snapshot();
  for (const auto& [name, route] : router->routes()) {
    out[name] = {route.definition.description.value_or(""), router->is_disabled(name)};
  }
  return out;
}

std::shared_ptr<ferrule::core::MethodServer> server_with_routes() {
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  for (const char* name : {"cypher_query", "save_graph", "load_graph", "list_recipe_queries", "run_recipe_query", "old_tool"}) {
    auto call = std::make_shared<const ferrule::core::ToolCall>(
        [](ferrule::core::ToolCallContext&) -> ferrule::protocol::RpcOutcome { return nlohmann::json::object(); });
    server->register_tool_route({{name, std::string("was ") + name, nullptr, nullptr}, call});
  }
  // Gives the cases a route that is hidden before any override runs, so a hidden state that is
  // kept can be told from one that an override sets.
  server->change_router([](ferrule::core::ToolRouter& router, auto&) { router.disable("old_tool"); });
  return server;
}

// The false leaves the hidden state alone rather than clearing it: old_tool renamed this way is
// still hidden.
BuiltinOverride rename(const char* from, const char* to) { return {from, std::nullopt, false, to}; }

// The last two fields describe the result relative to the start and are read only when error is
// null. A rename needs both, the new name in changed and the old one in gone, unless another route
// takes the old name.
struct OverrideCase {
  const char* name;
  std::vector<BuiltinOverride> entries;
  const char* error;                     // null: applied
  std::map<std::string, Listed> changed;  // the routes that differ from the start, under their final names
  std::vector<std::string> gone;         // names no longer registered
};
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

class ToolOverrideTest : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(ToolOverrideTest, AppliesWholeOrNotAtAll) {
  const auto server = server_with_routes();
  const Listing before = listing(*server);
  std::vector<ManifestTool> tools;
  for (const auto& entry : GetParam().entries) tools.emplace_back(entry);
  auto applied = apply_tool_overrides(*server, tools);
  if (GetParam().error != nullptr) {
    ASSERT_FALSE(applied);
    // The common prefix is added here, so a case holds just the part after it.
    EXPECT_EQ(applied.error(), std::string("manifest bundled-tool override failed: ") + GetParam().error);
    // In UnknownTarget the first entry would be valid alone, so its new description showing up
    // here would mean that entries were applied before all were checked.
    EXPECT_EQ(listing(*server), before) << "a refused override pass changes nothing";
    return;
  }
  ASSERT_TRUE(applied) << applied.error();
  // Starting from the old listing makes every route the case does not mention have to stay as it
  // was. RenameAndRedescribe erases cypher_query and adds ask, so six routes remain six.
  Listing expected = before;
  for (const auto& name : GetParam().gone) expected.erase(name);
  for (const auto& [name, listed] : GetParam().changed) expected[name] = listed;
  EXPECT_EQ(listing(*server), expected);
}

// Name conflicts are judged on the final names, not one rename at a time. ExchangeTwoNames
// succeeds because each name has one owner at the end, with load_graph now described as "was
// save_graph"; save_graph onto load_graph alone fails because load_graph keeps its name. A fixed
// recipe route takes a new description but cannot be hidden or be the goal of a rename, and an
// entry for repo_management passes although no such route is registered.
INSTANTIATE_TEST_SUITE_P(
    Overrides, ToolOverrideTest,
    ::testing::Values(
        OverrideCase{"RedescribeAFixedRecipeRoute",
                     {{"run_recipe_query", "recipes by name", false, std::nullopt}},
                     nullptr,
                     {{"run_recipe_query", {"recipes by name", false}}},
                     {}},
        OverrideCase{"HideAFixedRecipeRoute",
                     {{"run_recipe_query", std::nullopt, true, std::nullopt}},
                     "fixed Cypher recipe route \"run_recipe_query\" cannot be hidden or renamed",
                     {},
                     {}},
        OverrideCase{"RenameOntoAFixedRecipeRoute",
                     {rename("cypher_query", "run_recipe_query")},
                     "manifest bundled-tool route \"cypher_query\" cannot be renamed onto fixed Cypher recipe route "
                     "\"run_recipe_query\"",
                     {},
                     {}},
        OverrideCase{"UnknownTarget",
                     {{"cypher_query", "kept?", false, std::nullopt}, {"no_such_tool", std::nullopt, true, std::nullopt}},
                     "manifest bundled-tool override targets unknown route \"no_such_tool\"",
                     {},
                     {}},
        OverrideCase{"RepoManagementOutsideAGithubWorkspaceIsIgnored",
                     {{"repo_management", std::nullopt, true, std::nullopt}},
                     nullptr,
                     {},
                     {}},
        OverrideCase{"TwoRenamesOntoOneName",
                     {rename("save_graph", "persist"), rename("load_graph", "persist")},
                     "manifest bundled-tool rename \"persist\" conflicts between routes \"load_graph\" and \"save_graph\"",
                     {},
                     {}},
        OverrideCase{"RenameOntoARouteThatKeepsItsName",
                     {rename("save_graph", "load_graph")},
                     "manifest bundled-tool rename \"load_graph\" conflicts between routes \"load_graph\" and "
                     "\"save_graph\"",
                     {},
                     {}},
        OverrideCase{"ExchangeTwoNames",
                     {rename("save_graph", "load_graph"), rename("load_graph", "save_graph")},
                     nullptr,
                     {{"load_graph", {"was save_graph", false}}, {"save_graph", {"was load_graph", false}}},
                     {}},
        OverrideCase{"RenameAndRedescribe",
                     {{"cypher_query", "ask the graph", false, "ask"}},
                     nullptr,
                     {{"ask", {"ask the graph", false}}},
                     {"cypher_query"}},
        OverrideCase{"HideUnderTheFinalName",
                     {{"save_graph", std::nullopt, true, "persist"}},
                     nullptr,
                     {{"persist", {"was save_graph", true}}},
                     {"save_graph"}},
        OverrideCase{"AHiddenRouteStaysHiddenUnderItsNewName",
                     {rename("old_tool", "older_tool")},
                     nullptr,
                     {{"older_tool", {"was old_tool", true}}},
                     {"old_tool"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp
