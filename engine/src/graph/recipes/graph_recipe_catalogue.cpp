/*
 * Reads a graph's recipe records and builds each one into a checked query, in the order they were
 * read. A query that passes is inserted under its recipe; one that fails is listed as skipped with
 * the builder's message, and the loop goes on.
 */
#include "graph/recipes/graph_recipe_catalogue.hpp"

#include "graph/recipes/recipe_record.hpp"

namespace tessel::graph::recipes {

std::expected<GraphRecipeLayer, error::EngineError> graph_recipe_catalogue(engine::Engine& engine,
                                                                          const engine::Graph& graph) {
  auto records = read_recipes(engine, graph);
  if (!records) return std::unexpected(std::move(records.error()));
  GraphRecipeLayer layer;
  for (auto& record : *records) {
    auto query = build_record_query(record);
    if (!query) {
      layer.skipped.push_back({record.recipe, record.name, query.error().message()});
      continue;
    }
    recipe_catalogue_insert(layer.catalogue, record.recipe, record.recipe_description, std::move(*query));
  }
  return layer;
}

}  // namespace tessel::graph::recipes
