#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/engine_error.hpp"
#include "graph/engine/engine.hpp"
#include "graph/recipes/recipe_query_definition.hpp"

// Recipe queries a graph carries for itself: one `TesselRecipe` node per (recipe, name), written through a
// MERGE on exactly that pair so that there is never a second.
namespace tessel::graph::recipes {

inline constexpr std::string_view kRecipeNodeType = "TesselRecipe";

struct RecipeRecord {
  std::string recipe;
  std::string name;
  std::string description;
  std::string cypher;
  std::string recipe_description;
  std::optional<std::string> tool;
  nlohmann::json parameters;
};

// The first failing rule: identifiers, non-blank texts, the tool name, then the catalogue's own query checks
// (the statement parses, reads only, and its parameter schema matches its `$` parameters).
std::expected<void, error::EngineError> validate_recipe_record(const RecipeRecord& record);

// The same checks, keeping the catalogue query they build.
std::expected<RecipeQueryDefinition, error::EngineError> build_record_query(const RecipeRecord& record);

// Validates and stores one record; true when a record of the same (recipe, name) was there before.
std::expected<bool, error::EngineError> write_recipes(engine::Engine& engine, engine::Graph& graph,
                                                      const RecipeRecord& record);

// The stored record of exactly that (recipe, name); NodeNotFound with the id "{recipe}/{name}" otherwise.
std::expected<RecipeRecord, error::EngineError> find_recipe(engine::Engine& engine, const engine::Graph& graph,
                                                            std::string_view recipe, std::string_view name);

// Every stored record, by recipe and then name (byte order, stable).
std::expected<std::vector<RecipeRecord>, error::EngineError> read_recipes(engine::Engine& engine,
                                                                          const engine::Graph& graph);

}  // namespace tessel::graph::recipes
