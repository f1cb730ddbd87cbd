/*
 * Follows a recipe catalogue from JSON to served tools. A document is parsed into a catalogue,
 * budgets and the tool switch are read from the manifest extensions, the queries are rendered as a
 * text block, and registration puts that block into a tool description on a MethodServer. The load
 * tests cover the step before: the producer, graph and manifest layers are merged, and a later
 * layer replaces a query of the same recipe and name. Messages and rendered texts are compared
 * literally, so rewording them in the tested code means editing the expectations here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "graph/engine/graph_writes.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/recipes/recipe_record.hpp"
#include "recipe_queries/recipe_catalogue_load.hpp"
#include "recipe_queries/recipe_route_settings.hpp"
#include "recipe_queries/recipe_routes.hpp"
#include "server/core/method_server.hpp"

namespace tessel::mcp::recipes {
namespace {

using nlohmann::json;
using graph::recipes::RecipeCatalogue;

// A document that breaks the catalogue rules fails the calling test without ending it: ASSERT
// cannot be used in a function that returns a value, so the test goes on with an empty catalogue.
// Text that is not JSON makes json::parse throw instead.
RecipeCatalogue catalogue_of(const char* document) {
  auto parsed = graph::recipes::parse_recipe_catalogue(json::parse(document));
  EXPECT_TRUE(parsed.has_value()) << parsed.error();
  return parsed.value_or(RecipeCatalogue{});
}

// Several tests count on this shape: one recipe, two queries, and a `tool` on the second query
// alone. Adding a query or a `tool` changes the expected route counts, the query enum and the
// rendered blocks.
constexpr const char* kTwoQueries = R"({"code_review":{"description":"Review","queries":{
  "callers_page":{"description":"Callers of a function, one page","cypher":"MATCH (f:Function) WHERE f.name = $name RETURN f.name AS name LIMIT $limit",
    "parameters":{"type":"object","additionalProperties":false,
      "properties":{"name":{"type":"string"},"limit":{"type":"integer","enum":[10,50],"default":10}},"required":["name"]}},
  "direct_callees":{"description":"Callees","cypher":"RETURN 1 AS one","tool":"callees",
    "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})";

// `error` decides how a row is read: when it is not empty, the settings must be refused with
// exactly that message, and the budgets and the switch in the row are placeholders that go unread.
struct SettingsCase {
  const char* label;
  const char* extensions;  // null: no manifest
  std::uint64_t block_budget;
  std::uint64_t description_budget;
  bool recipe_tools;
  std::string error;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.label; }

class RecipeSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(RecipeSettings, ReadsOrRefusesTheBudgetsAndTheToolSwitch) {
  const auto& c = GetParam();
  std::optional<json> extensions;
  if (c.extensions) extensions = json::parse(c.extensions);
  const auto options = parse_recipe_catalog_extension(extensions, catalogue_of(kTwoQueries));
  if (!c.error.empty()) {
    ASSERT_FALSE(options.has_value());
    EXPECT_EQ(options.error().message, c.error);
    return;
  }
  ASSERT_TRUE(options.has_value()) << options.error().message;
  EXPECT_EQ(options->block_budget, c.block_budget);
  EXPECT_EQ(options->description_budget, c.description_budget);
  EXPECT_EQ(options->recipe_tools, c.recipe_tools);
  // The expected list follows the switch: `callees` is the one `tool` name in kTwoQueries, and
  // turning recipe_tools off empties the list.
  EXPECT_EQ(options->per_query_tools, c.recipe_tools ? std::vector<std::string>{"callees"} : std::vector<std::string>{});
}

// A missing key gives the defaults 16000, 600 and true, but recipe_catalog set to null is refused.
// Some rows hold two faults to pin down which is reported: zero_block also has a text description
// budget, yet the block budget is named, and catalog_refusal_first names recipe_catalog before
// recipe_tools. The unknown key `width` is refused for its value when that is a string and for its
// name when it is 5, so the value is checked first.
INSTANTIATE_TEST_SUITE_P(
    Manifest, RecipeSettings,
    ::testing::Values(
        SettingsCase{"no_manifest", nullptr, 16000, 600, true, ""},
        SettingsCase{"no_keys", "{}", 16000, 600, true, ""},
        SettingsCase{"empty_mapping", R"({"recipe_catalog":{}})", 16000, 600, true, ""},
        SettingsCase{"both_budgets", R"({"recipe_catalog":{"block_budget":9,"description_budget":0}})", 9, 0, true, ""},
        SettingsCase{"tools_off", R"({"recipe_tools":false})", 16000, 600, false, ""},
        SettingsCase{"null_mapping", R"({"recipe_catalog":null})", 0, 0, true,
                     "extensions.recipe_catalog must be a mapping of budget names to integers (block_budget, "
                     "description_budget)"},
        SettingsCase{"zero_block", R"({"recipe_catalog":{"block_budget":0,"description_budget":"x"}})", 0, 0, true,
                     "extensions.recipe_catalog.block_budget must be at least 1 byte; a zero budget publishes no "
                     "catalogue at all"},
        SettingsCase{"negative_block", R"({"recipe_catalog":{"block_budget":-1}})", 0, 0, true,
                     "extensions.recipe_catalog.block_budget must be a non-negative integer; found -1"},
        SettingsCase{"fraction", R"({"recipe_catalog":{"description_budget":2.5}})", 0, 0, true,
                     "extensions.recipe_catalog.description_budget must be a non-negative integer; found 2.5"},
        SettingsCase{"unknown_key_string", R"({"recipe_catalog":{"width":"wide"}})", 0, 0, true,
                     "extensions.recipe_catalog.width must be a non-negative integer; found \"wide\""},
        SettingsCase{"unknown_key_integer", R"({"recipe_catalog":{"width":5}})", 0, 0, true,
                     "extensions.recipe_catalog: unknown key `width` (block_budget, description_budget)"},
        SettingsCase{"tools_text", R"({"recipe_tools":"yes"})", 0, 0, true, "extensions.recipe_tools must be a boolean"},
        SettingsCase{"catalog_refusal_first", R"({"recipe_catalog":[],"recipe_tools":"yes"})", 0, 0, true,
                     "extensions.recipe_catalog must be a mapping of budget names to integers (block_budget, "
                     "description_budget)"}),
    [](const auto& info) { return std::string(info.param.label); });

// The third argument turns shortening on and the fourth is the length to cut to, which has no
// effect while the third is false. `limit` comes before `name` although the document lists `name`
// first, because nlohmann::json sorts object keys by default.
TEST(RecipeCatalogueBlock, ListsEachQueryWithItsParametersAndTool) {
  const auto catalogue = catalogue_of(kTwoQueries);
  EXPECT_EQ(catalogue_block(catalogue, "H:", false, 0),
            "H:\ncode_review.callers_page \u2014 Callers of a function, one page; params: limit: integer one of "
            "[10,50] =10, name: string (required)\n"
            "code_review.direct_callees \u2014 Callees; params: none \u2192 tool: callees");
  // With a cut of 7, "Callers of a function, one page" becomes "Callers" plus an ellipsis, while
  // "Callees" is exactly 7 long and stays whole, without an ellipsis.
  EXPECT_EQ(catalogue_block(catalogue, "H:", true, 7),
            "H:\ncode_review.callers_page \u2014 Callers\u2026; params: limit: integer one of [10,50] =10, name: "
            "string (required)\ncode_review.direct_callees \u2014 Callees; params: none \u2192 tool: callees");
  EXPECT_EQ(catalogue_block(catalogue, "H:", true, 0).find("Callers"), std::string::npos);
}

TEST(RecipeParameterSummary, WritesTypeUnionsDefaultsAndRequiredness) {
  const json required = json::array({"limit"});
  EXPECT_EQ(parameter_summary("limit", json::parse(R"({"type":"integer","enum":[10,50],"default":10})"), required),
            "limit: integer one of [10,50] =10 (required)");
  EXPECT_EQ(parameter_summary("v", json::parse(R"({"type":["string","null"],"default":"x"})"), required),
            "v: string|null =\"x\"");
  // Odd schemas are still rendered: the type entry 1 is not a string and drops out, which leaves
  // two spaces after the colon; the empty enum prints as []; and a default of null is printed
  // because the key is present.
  EXPECT_EQ(parameter_summary("w", json::parse(R"({"type":[1],"enum":[],"default":null})"), required), "w:  one of [] =null");
  EXPECT_EQ(parameter_summary("z", json::parse("true"), required), "z: any");
}

class RecipeRegistration : public ::testing::Test {
 protected:
  std::shared_ptr<ferrule::core::MethodServer> server_ =
      ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  std::shared_ptr<tools::ServedGraphState> state_ = std::make_shared<tools::ServedGraphState>();

  std::string description_of(const std::string& tool) {
    const auto* route = server_->tool_router_snapshot()->find(tool);
    // EXPECT_NE records a missing tool but does not leave the function, hence the second null
    // check before the pointer is used; the caller then gets an empty string.
    EXPECT_NE(route, nullptr) << tool;
    return route ? route->definition.description.value_or("") : "";
  }
};

TEST_F(RecipeRegistration, AnEmptyCatalogueRegistersNothing) {
  // Having no recipes is a success with a count of 0, not an error, and even the fixed
  // run_recipe_query route is left out.
  const auto count = register_recipe_routes(*server_, state_, std::make_shared<const RecipeCatalogue>(), {});
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 0u);
  EXPECT_EQ(server_->tool_router_snapshot()->find("run_recipe_query"), nullptr);
}

TEST_F(RecipeRegistration, RegistersTheFixedRoutesAndOneToolPerDeclaredName) {
  auto catalogue = std::make_shared<const RecipeCatalogue>(catalogue_of(kTwoQueries));
  const auto count = register_recipe_routes(*server_, state_, catalogue, RecipeRouteOptions{});
  ASSERT_TRUE(count.has_value()) << count.error().message;
  // The 3 are run_recipe_query, list_recipe_queries and `callees`; callers_page declares no tool
  // of its own and is reached through run_recipe_query.
  EXPECT_EQ(*count, 3u);
  const auto* tool = server_->tool_router_snapshot()->find("callees");
  ASSERT_NE(tool, nullptr);
  // direct_callees declares no properties, so `valid_at` is added by the registration and does not
  // come from the catalogue.
  EXPECT_TRUE((*tool->definition.input_schema)["properties"].contains("valid_at"));
  const auto* run = server_->tool_router_snapshot()->find("run_recipe_query");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ((*run->definition.input_schema)["properties"]["query"]["enum"],
            json::parse(R"(["callers_page","direct_callees"])"));
}

TEST_F(RecipeRegistration, TheDescriptionShrinksToTheBudgetThenToNamesOnly) {
  // One description of 700 characters, so that cutting descriptions saves more than the longer header costs.
  json document = json::parse(kTwoQueries);
  document["code_review"]["queries"]["callers_page"]["description"] = std::string(700, 'd');
  const auto catalogue = graph::recipes::parse_recipe_catalogue(document).value();
  const std::string full =
      catalogue_block(catalogue, "Catalogue \u2014 call with `recipe` and `query` from this list:", false, 0);
  const std::string base =
      "Run one exact, boot-validated, read-only Cypher recipe query with strictly validated variables. Returns all "
      "rows up to the MCP payload limit or a structured error; use cypher_query for unmatched or broader "
      "questions.\n\n";
  const auto registered = [&](std::uint64_t budget, std::uint64_t description_budget) {
    // A second registration on the same server would be refused because its fixed route names are
    // taken, so every call starts a new one. description_of reads server_ and therefore sees the
    // latest registration.
    server_ = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
    RecipeRouteOptions options;
    options.block_budget = budget;
    options.description_budget = description_budget;
    options.recipe_tools = false;
    const auto count =
        register_recipe_routes(*server_, state_, std::make_shared<const RecipeCatalogue>(catalogue), options);
    EXPECT_EQ(count.value_or(0), 2u);
    return description_of("run_recipe_query");
  };
  // A block exactly as large as the budget still fits. The introduction in `base` does not count
  // towards the budget, or this call would already shorten.
  EXPECT_EQ(registered(full.size(), 600), base + full);
  // One byte short: the largest cut that fits is the description budget itself.
  const std::string shortened = registered(full.size() - 1, 600);
  // Cutting 700 characters to 600 saves 100 bytes less 3 for the ellipsis in UTF-8, and the longer
  // header costs 71 more, so the shortened block is 26 bytes smaller than the full one and fits
  // the budget of full.size() - 1.
  EXPECT_EQ(shortened, base + catalogue_block(catalogue,
                                              "Catalogue \u2014 call with `recipe` and `query` from this list; "
                                              "descriptions are shortened, see list_recipe_queries for the full text:",
                                              true, 600));
  EXPECT_NE(shortened.find(std::string(600, 'd') + "\u2026;"), std::string::npos);
  // One byte is too little even for the names, yet they are published in full: this last stage has
  // no further fallback.
  EXPECT_EQ(registered(1, 600), base + "Catalogue \u2014 see list_recipe_queries for parameters:\n"
                                       "code_review.callers_page, code_review.direct_callees");
  EXPECT_TRUE(description_of("list_recipe_queries").ends_with("call this for their descriptions and parameter schemas."));
}

TEST_F(RecipeRegistration, NameCollisionsRefuseEverythingBeforeTheFirstRoute) {
  auto catalogue = std::make_shared<const RecipeCatalogue>(catalogue_of(kTwoQueries));
  ferrule::core::ToolRoute taken;
  taken.definition.name = "callees";
  server_->register_tool_route(taken);
  RecipeRouteOptions options;
  // The name is now taken twice, by a route on the server and by this manifest entry; the message
  // names the manifest as the owner.
  options.manifest_tools = {"callees"};
  auto refused = register_recipe_routes(*server_, state_, catalogue, options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "recipe query code_review.direct_callees asks to be served as tool \"callees\", a name already owned by "
            "a manifest `tools:` entry: rename the query's `tool:`, or drop it and reach the query through "
            "run_recipe_query");
  // The clash concerns a per-query tool, but run_recipe_query is absent too: names are checked
  // before anything is registered, so a refusal adds no part of the catalogue.
  EXPECT_EQ(server_->tool_router_snapshot()->find("run_recipe_query"), nullptr);

  ferrule::core::ToolRoute fixed;
  fixed.definition.name = "run_recipe_query";
  server_->register_tool_route(fixed);
  // `callees` is still registered on this server, yet the message lists run_recipe_query alone: a
  // clash of the fixed names is reported ahead of one with a per-query name.
  refused = register_recipe_routes(*server_, state_, catalogue, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Cypher recipe routes conflict with already-registered tool(s): run_recipe_query");
}

TEST(RecipeCatalogueLoad, CountsWhatEachLayerServesAndWhatTheNextReplaces) {
  tools::ServedGraphState state;
  // The graph-carried layer is read from the active graph only when one graph file is served.
  const auto producer = catalogue_of(kTwoQueries);
  // This layer redefines one of the two producer queries. Merging works query by query, so
  // callers_page survives from the producer, giving 1 served and 1 overridden, while the
  // description of the whole recipe comes from the manifest.
  const auto manifest = catalogue_of(R"({"code_review":{"description":"Manifest","queries":{
    "direct_callees":{"description":"Manifest callees","cypher":"RETURN 2 AS two",
      "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})");
  const auto report = load_recipe_catalogue(RecipeServingMode::Other, state, producer, manifest);
  EXPECT_EQ(report.producer_served, 1u);
  EXPECT_EQ(report.producer_overridden, 1u);
  EXPECT_EQ(report.graph_served, 0u);
  EXPECT_EQ(report.catalogue.at("code_review").description, "Manifest");
  EXPECT_EQ(report.catalogue.at("code_review").queries.at("direct_callees").cypher, "RETURN 2 AS two");
  EXPECT_EQ(recipe_query_ids(report.catalogue),
            (std::vector<std::string>{"code_review.callers_page", "code_review.direct_callees"}));
  EXPECT_EQ(recipe_banner_lines(report),
            "producer recipes: 1 served, 1 overridden by the graph or the manifest\ngraph recipes: 0 served\n");
}

TEST(RecipeCatalogueLoad, ServesTheStartUpGraphsRecordsAndReportsEachSkippedOne) {
  const auto scratch = std::filesystem::temp_directory_path() / ("recipe-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  graph::engine::Engine engine;
  auto graph = graph::engine::new_empty_graph();
  graph::recipes::RecipeRecord record;
  record.recipe = "code_review";
  record.name = "callers_page";
  record.description = "Graph form";
  record.cypher = "RETURN 3 AS three";
  record.recipe_description = "Graph group";
  record.parameters = json::parse(R"({"type":"object","properties":{},"additionalProperties":false})");
  ASSERT_TRUE(graph::recipes::write_recipes(engine, graph, record).has_value());
  // Plain Cypher puts three records with an empty `cypher` into the graph next to the valid one.
  // Loading has to report them and still serve the rest.
  ASSERT_TRUE(graph::engine::execute_write(engine, graph,
                                           "UNWIND ['a', 'b', 'c'] AS name CREATE (:TesselRecipe {recipe: 'bad', "
                                           "name: name, description: 'd', cypher: '', recipe_description: 'd'})",
                                           graph::engine::QueryOptions{})
                  .has_value());
  ASSERT_TRUE(graph::engine::save_graph(graph, scratch / "carried.tsl").has_value());
  tools::ServedGraphState state;
  ASSERT_TRUE(state.load_file(scratch / "carried.tsl").has_value());

  const auto report = load_recipe_catalogue(RecipeServingMode::GraphFile, state, catalogue_of(kTwoQueries), {});
  // The graph's callers_page replaces the producer's and direct_callees stays with the producer,
  // hence one query in each of the three counts.
  EXPECT_EQ(report.graph_served, 1u);
  EXPECT_EQ(report.producer_overridden, 1u);
  EXPECT_EQ(report.producer_served, 1u);
  EXPECT_EQ(report.catalogue.at("code_review").description, "Graph group");
  EXPECT_EQ(report.catalogue.at("code_review").queries.at("callers_page").cypher, "RETURN 3 AS three");
  const std::string blank = ": Invalid argument 'cypher': expected a non-empty Cypher statement, found empty";
  EXPECT_EQ(report.skipped, (std::vector<std::string>{"bad/a" + blank, "bad/b" + blank, "bad/c" + blank}));
  EXPECT_TRUE(recipe_banner_lines(report).ends_with("graph recipes: 1 served, 3 skipped: bad/a" + blank + "; bad/b" +
                                                    blank + "; bad/c" + blank + "\n"));

  // Outside the one-graph mode the same graph contributes nothing.
  const auto other = load_recipe_catalogue(RecipeServingMode::Other, state, {}, {});
  EXPECT_TRUE(other.catalogue.empty());
  EXPECT_TRUE(other.skipped.empty());
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

// Ids come out sorted by recipe and then by query: the document gives b before a and z before y,
// and the result is a.y, a.z, b.x.
TEST(RecipeQueryIds, FollowCatalogueOrder) {
  const auto catalogue = catalogue_of(R"({"b":{"description":"d","queries":{"x":{"description":"d","cypher":"RETURN 1 AS x",
      "parameters":{"type":"object","properties":{},"additionalProperties":false}}}},
    "a":{"description":"d","queries":{"z":{"description":"d","cypher":"RETURN 1 AS z",
      "parameters":{"type":"object","properties":{},"additionalProperties":false}},
      "y":{"description":"d","cypher":"RETURN 1 AS y",
      "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})");
  EXPECT_EQ(recipe_query_ids(catalogue), (std::vector<std::string>{"a.y", "a.z", "b.x"}));
}

}  // namespace
}  // namespace tessel::mcp::recipes
