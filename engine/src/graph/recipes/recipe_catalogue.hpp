#pragma once

#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <string>

#include "graph/recipes/recipe_query_definition.hpp"

// Recipe queries grouped under named recipes, read once when the server starts and shared unchanged by the
// recipe tools afterwards.
namespace tessel::graph::recipes {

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

// Creates the recipe with `description` when the catalogue lacks it (an existing recipe keeps its own) and
// stores the query under its name, replacing a query of that name.
void recipe_catalogue_insert(RecipeCatalogue& catalogue, const std::string& recipe, const std::string& description,
                             RecipeQueryDefinition query);

// Lays `overlay` over `base`: a recipe both hold takes the overlay's description and queries (base queries the
// overlay does not name stay); a recipe only the overlay holds is added whole.
RecipeCatalogue merge_recipe_catalogues(RecipeCatalogue base, RecipeCatalogue overlay);

// The readers of a catalogue document: an object whose keys are all allowed ("{label} must be a mapping",
// "unsupported {label} keys: [...]"), and a non-blank string kept as written ("{key} must be a non-empty string").
std::optional<std::string> expect_mapping(const nlohmann::json& value, std::initializer_list<std::string_view> allowed,
                                          std::string_view label);
std::expected<std::string, std::string> required_text(const nlohmann::json& object, const char* key);

// "{kind} identifier {name} must match ^[A-Za-z_][A-Za-z0-9_]*$" unless `text` is an identifier.
std::optional<std::string> check_identifier(const std::string& text, std::string_view kind);

}  // namespace tessel::graph::recipes
