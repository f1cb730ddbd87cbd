#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/recipes/recipe_catalogue.hpp"
#include "recipe_queries/recipe_route_settings.hpp"
#include "server/core/method_server.hpp"
#include "tools/state.hpp"

// Publishing the served catalogue: `list_recipe_queries`, `run_recipe_query` with the catalogue described in
// its description within the size budgets, and one tool per query that declares a tool name. Every name
// collision is found before the first route is registered, so a refusal leaves the router as it was.
namespace tessel::mcp::recipes {

// The catalogue as lines under `header`: "{recipe}.{query} — {description}; params: ...", descriptions cut
// to `limit` characters when `shortened` (and left out entirely at limit 0).
std::string catalogue_block(const graph::recipes::RecipeCatalogue& catalogue, std::string_view header, bool shortened,
                            std::size_t limit);

// "name: type[ one of [..]][ =default][ (required)]".
std::string parameter_summary(const std::string& name, const nlohmann::json& schema, const nlohmann::json& required);

// Sets properties[name].enum to `values` when that property is an object.
void set_property_enum(nlohmann::json& properties, const std::string& name, const std::vector<std::string>& values);

// The number of routes registered: 0 for an empty catalogue, else the per-query tools plus 2.
std::expected<std::size_t, RecipeCatalogError> register_recipe_routes(
    ferrule::core::MethodServer& server, std::shared_ptr<tools::ServedGraphState> state,
    std::shared_ptr<const graph::recipes::RecipeCatalogue> catalogue, const RecipeRouteOptions& options);

}  // namespace tessel::mcp::recipes
