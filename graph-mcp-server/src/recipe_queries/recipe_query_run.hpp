#pragma once

#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "graph/recipes/recipe_catalogue.hpp"
#include "recipe_queries/recipe_error_envelope.hpp"
#include "tools/state.hpp"

// One query of the served recipe catalogue, run on behalf of `run_recipe_query`: looked up, its variables
// checked against the declared schema, run read-only on the served graph and capped.
namespace tessel::mcp::recipes {

// The catalogue belongs to the graph library; the server serves it.
using graph::recipes::kRecipeResultCap;
using graph::recipes::parse_recipe_catalogue;
using graph::recipes::RecipeCatalogue;
using graph::recipes::RecipeDefinition;
using graph::recipes::RecipeQueryDefinition;

struct RunRecipeQueryArgs {
  std::string recipe;
  std::string query;
  nlohmann::json variables = nlohmann::json::object();
  bool include_cypher = false;
  std::optional<std::string> valid_at;
};

// The success body ({recipe, query, result{columns, rows, row_count, diagnostics}} and, when asked, the audit pair) or the
// error envelope. The statement has the server's default deadline and stops when `cancelled` is requested.
std::expected<nlohmann::json, RecipeErrorEnvelope> run_catalogue_query(tools::ServedGraphState& state,
                                                                       const RecipeCatalogue& catalogue,
                                                                       const RunRecipeQueryArgs& args,
                                                                       const std::stop_token& cancelled = {});

}  // namespace tessel::mcp::recipes
