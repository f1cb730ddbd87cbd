#pragma once

#include <expected>
#include <map>
#include <string>

#include "recipe_queries/recipe_query_definition.hpp"

// Recipe queries grouped under named recipes, read once when the server starts and shared unchanged by the
// recipe tools afterwards.
namespace tessel::mcp::recipes {

struct RecipeDefinition {
  std::string name;
  std::string description;
  std::map<std::string, RecipeQueryDefinition> queries;
};

// Byte order of recipe names, and within each recipe of query names: the order in which everything is listed.
using RecipeCatalogue = std::map<std::string, RecipeDefinition>;

// Reads a catalogue document; a null document or an empty object is the empty catalogue. No partial catalogue
// is ever returned: the first fault, prefixed with its recipe and query, is the result.
std::expected<RecipeCatalogue, std::string> parse_recipe_catalogue(const nlohmann::json& document);

// Tool name to "{recipe}.{query}"; a tool name claimed by two queries is refused.
std::expected<std::map<std::string, std::string>, std::string> recipe_tool_index(const RecipeCatalogue& catalogue);

std::size_t recipe_query_count(const RecipeCatalogue& catalogue);

}  // namespace tessel::mcp::recipes
