#pragma once

#include <expected>
#include <string>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/engine/engine.hpp"
#include "graph/recipes/recipe_catalogue.hpp"

// The catalogue layer a graph carries: its valid `TesselRecipe` records as recipes, and the records it had to
// leave out with the reason.
namespace tessel::graph::recipes {

struct SkippedRecipeQuery {
  std::string recipe;
  std::string name;
  std::string message;
};

struct GraphRecipeLayer {
  RecipeCatalogue catalogue;
  std::vector<SkippedRecipeQuery> skipped;
};

// A bad record never stops the others; a recipe's description is that of its first record in (recipe, name)
// order. Fails only when the records cannot be read at all.
std::expected<GraphRecipeLayer, error::EngineError> graph_recipe_catalogue(engine::Engine& engine,
                                                                          const engine::Graph& graph);

}  // namespace tessel::graph::recipes
