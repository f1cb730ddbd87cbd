#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/recipes/recipe_catalogue.hpp"
#include "tools/state.hpp"

// The catalogue the server serves, merged once at start-up from three layers: the embedding program's
// (producer), the recipe records of the graph active at start-up, and the manifest's. A later layer wins
// query by query: manifest over graph over producer.
namespace tessel::mcp::recipes {

// Whether the served graph's own records may join the catalogue: only when one graph file is served (not in
// source-root or workspace modes, whose graphs come and go).
enum class RecipeServingMode : std::uint8_t { GraphFile, Other };

struct RecipeLoadReport {
  std::uint64_t producer_served = 0;
  std::uint64_t producer_overridden = 0;
  graph::recipes::RecipeCatalogue catalogue;
  // "{recipe}/{query}: {reason}", one per graph record left out.
  std::vector<std::string> skipped;
  std::uint64_t graph_served = 0;
  std::uint64_t graph_overridden = 0;
};

// Never fails: a graph record that does not pass the catalogue's checks is skipped and reported (also as a
// warning line on `warnings`, when given), the others are served.
RecipeLoadReport load_recipe_catalogue(RecipeServingMode mode, tools::ServedGraphState& state,
                                       graph::recipes::RecipeCatalogue producer,
                                       graph::recipes::RecipeCatalogue manifest, std::FILE* warnings = nullptr);

// The manifest's own layer, `extensions.cypher_recipes`, checked whole: one failing query refuses the layer.
// Empty when the key is absent.
std::expected<graph::recipes::RecipeCatalogue, std::string> manifest_recipe_catalogue(
    const std::optional<nlohmann::json>& extensions);

// "{recipe}.{query}" for every query, recipes in order and each recipe's queries in order.
std::vector<std::string> recipe_query_ids(const graph::recipes::RecipeCatalogue& catalogue);

// The start-up banner's recipe lines ("producer recipes: ...", "graph recipes: ..."), each ending in a line feed.
std::string recipe_banner_lines(const RecipeLoadReport& report);

}  // namespace tessel::mcp::recipes
