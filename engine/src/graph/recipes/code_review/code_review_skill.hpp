#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/engine/engine.hpp"
#include "graph/recipes/recipe_catalogue.hpp"
#include "graph/recipes/recipe_record.hpp"
#include "graph/recipes/skill_record.hpp"

// The one agent skill and recipe catalogue this system carries for reviewing code changes with a code graph.
// Both are compiled in; nothing is read from disk.
namespace tessel::graph::recipes {

// A new record of the code-review skill on each call.
SkillRecord code_review_skill();

// The compiled-in catalogue document, as written.
std::string_view code_review_recipes_text();

// The catalogue as the recipe tools serve it, or the catalogue reader's message.
std::expected<RecipeCatalogue, std::string> code_review_recipes_json();

// One record per query of every recipe, by recipe name and then query name.
std::expected<std::vector<RecipeRecord>, error::EngineError> parse_recipe_catalog();

struct EmbeddedRecords {
  std::size_t skills = 0;
  std::size_t recipes = 0;
};

// Writes the skill, then each recipe record in order, into a graph the caller holds for writing. Stops at the
// first refused write; what was written before it stays.
std::expected<EmbeddedRecords, error::EngineError> embed_code_review_skill(engine::Engine& engine,
                                                                           engine::Graph& graph);

}  // namespace tessel::graph::recipes
