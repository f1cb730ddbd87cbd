#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/recipes/recipe_catalogue.hpp"

// The manifest's two recipe settings: the size budgets of the catalogue text published in run_recipe_query's
// description (`extensions.recipe_catalog`) and whether queries with a tool name get a tool of their own
// (`extensions.recipe_tools`). Read once at start-up; a refusal stops the start, never falls back to a default.
namespace tessel::mcp::recipes {

struct RecipeRouteOptions {
  // Names of the manifest's `tools:` entries, filled in by the start-up; used only to word a collision.
  std::vector<std::string> manifest_tools;
  std::uint64_t block_budget = 16000;  // never 0
  std::uint64_t description_budget = 600;
  bool recipe_tools = true;
  // The tool names the catalogue's queries declare, in byte order; empty unless recipe_tools.
  std::vector<std::string> per_query_tools;
};

struct RecipeCatalogError {
  std::string message;
  std::string debug() const;
};

// `extensions` is the manifest's `extensions` mapping as JSON (none without a manifest or without the block).
std::expected<RecipeRouteOptions, RecipeCatalogError> parse_recipe_catalog_extension(
    const std::optional<nlohmann::json>& extensions, const graph::recipes::RecipeCatalogue& catalogue);

}  // namespace tessel::mcp::recipes
