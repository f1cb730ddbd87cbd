/*
 * Reads a JSON document into a catalogue of recipes and combines catalogues. Control descends from
 * the document to each recipe and each query, whose text and parameters are finally checked by
 * build_recipe_query; on the way back up, each level puts its name before a fault from below. Tool
 * names are compared only once the whole document has been read, since a clash can span two
 * recipes. Inserting and merging work on queries already built and do not repeat these checks.
 */
#include "graph/recipes/recipe_catalogue.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "param/schema_keywords.hpp"

namespace tessel::graph::recipes {
namespace {

// An empty text counts as blank too. Only ASCII white space is looked for, so a no-break space
// counts as content.
bool is_ascii_blank(const std::string& text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

// Faults leave here without the query's name, which read_recipe adds. A blank cypher in query q of
// recipe r is thus reported as recipe r, then query q, then "cypher must be a non-empty string".
std::expected<RecipeQueryDefinition, std::string> read_query(const std::string& name, const nlohmann::json& value) {
  // The mapping check comes first so that a value of the wrong type is reported as such and not as
  // a missing description.
  if (auto error = expect_mapping(value, {"description", "parameters", "cypher", "tool"}, "query"))
    return std::unexpected(std::move(*error));
  auto description = required_text(value, "description");
  if (!description) return std::unexpected(std::move(description.error()));
  auto cypher = required_text(value, "cypher");
  if (!cypher) return std::unexpected(std::move(cypher.error()));
  const auto parameters = value.find("parameters");
  // Only the presence of the parameters is tested here; build_recipe_query checks what they
  // contain.
  if (parameters == value.end()) return std::unexpected("parameters is required");
  std::optional<std::string> tool;
  // A null tool means the same as no tool. An empty string is passed on, and check_tool_name
  // refuses it.
  if (const auto given = value.find("tool"); given != value.end() && !given->is_null()) {
    if (!given->is_string()) return std::unexpected("tool must be a string");
    tool = given->get<std::string>();
  }
  return build_recipe_query(name, *description, *cypher, *parameters, tool);
}

std::expected<RecipeDefinition, std::string> read_recipe(const std::string& name, const nlohmann::json& value) {
  if (auto error = expect_mapping(value, {"description", "queries"}, "recipe"))
    return std::unexpected(std::move(*error));
  auto description = required_text(value, "description");
  if (!description) return std::unexpected(std::move(description.error()));
  const auto queries = value.find("queries");
  if (queries == value.end() || !queries->is_object() || queries->empty())
    return std::unexpected("queries must be a non-empty mapping");
  RecipeDefinition recipe;
  recipe.name = name;
  recipe.description = std::move(*description);
  for (const auto& [query_name, query] : queries->items()) {
    // This message already carries the query's name, so it is returned without the prefix that
    // faults of read_query get.
    if (auto error = check_identifier(query_name, "query")) return std::unexpected(std::move(*error));
    auto definition = read_query(query_name, query);
    if (!definition)
      return std::unexpected("query " + param::quoted_name(query_name) + ": " + definition.error());
    recipe.queries.emplace(query_name, std::move(*definition));
  }
  return recipe;
}

}  // namespace

std::optional<std::string> check_identifier(const std::string& text, std::string_view kind) {
  bool valid = !text.empty();
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    const char c = text[i];
    // A digit is accepted only from the second character on: "a1" passes, while "1a" fails at
    // index 0 and ends the loop.
    valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
  }
  if (valid) return std::nullopt;
  return std::string(kind) + " identifier " + param::quoted_name(text) + " must match ^[A-Za-z_][A-Za-z0-9_]*$";
}

std::optional<std::string> expect_mapping(const nlohmann::json& value, std::initializer_list<std::string_view> allowed,
                                          std::string_view label) {
  if (!value.is_object()) return std::string(label) + " must be a mapping";
  // All unsupported keys are collected before the refusal, so one message names every one of them.
  std::vector<std::string> other;
  for (const auto& [key, member] : value.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) other.push_back(key);
  if (other.empty()) return std::nullopt;
  return "unsupported " + std::string(label) + " keys: " + param::quoted_name_list(other);
}

std::expected<std::string, std::string> required_text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || is_ascii_blank(found->get_ref<const std::string&>()))
    return std::unexpected(std::string(key) + " must be a non-empty string");
  return found->get<std::string>();
}


std::expected<RecipeCatalogue, std::string> parse_recipe_catalogue(const nlohmann::json& document) {
  RecipeCatalogue catalogue;
  if (document.is_null()) return catalogue;
  if (!document.is_object()) return std::unexpected("must be a mapping of recipe names");
  for (const auto& [name, value] : document.items()) {
    if (auto error = check_identifier(name, "recipe")) return std::unexpected(std::move(*error));
    auto recipe = read_recipe(name, value);
    if (!recipe) return std::unexpected("recipe " + param::quoted_name(name) + ": " + recipe.error());
    catalogue.emplace(name, std::move(*recipe));
  }
  // The index is built only for its clash check and then dropped; a caller that needs it builds it
  // again.
  if (auto index = recipe_tool_index(catalogue); !index) return std::unexpected(std::move(index.error()));
  return catalogue;
}

std::expected<std::map<std::string, std::string>, std::string> recipe_tool_index(const RecipeCatalogue& catalogue) {
  std::map<std::string, std::string> index;
  for (const auto& [recipe_name, recipe] : catalogue) {
    for (const auto& [query_name, query] : recipe.queries) {
      if (!query.tool) continue;
      std::string identity = recipe_name + "." + query_name;
      // try_emplace leaves an existing entry alone, so on a clash the slot still holds the first
      // claimant. If a.x and b.y both claim one tool, the message names a.x and then b.y, in
      // catalogue order.
      const auto [slot, inserted] = index.try_emplace(*query.tool, identity);
      if (!inserted)
        return std::unexpected("tool name " + param::quoted_name(*query.tool) + " is claimed by two queries: " +
                               slot->second + " and " + identity);
    }
  }
  return index;
}

std::size_t recipe_query_count(const RecipeCatalogue& catalogue) {
  std::size_t count = 0;
  for (const auto& [name, recipe] : catalogue) count += recipe.queries.size();
  return count;
}

}  // namespace tessel::graph::recipes

namespace tessel::graph::recipes {

void recipe_catalogue_insert(RecipeCatalogue& catalogue, const std::string& recipe, const std::string& description,
                             RecipeQueryDefinition query) {
  // Records of one recipe arrive one at a time: the first creates the entry and sets its
  // description, and later ones only add queries.
  auto [slot, created] = catalogue.try_emplace(recipe);
  if (created) {
    slot->second.name = recipe;
    slot->second.description = description;
  }
  // The name is copied out before the query is moved, so that the map's key does not depend on an
  // object being moved from.
  std::string name = query.name;
  slot->second.queries.insert_or_assign(std::move(name), std::move(query));
}

// Both catalogues are taken by value, so the merge can move recipes and queries out of the
// overlay. With queries a and b in the base recipe and b and c in the overlay's, the result holds
// the base's a and the overlay's b and c. Tool names are not compared here; recipe_tool_index on
// the result finds a clash between the two.
RecipeCatalogue merge_recipe_catalogues(RecipeCatalogue base, RecipeCatalogue overlay) {
  for (auto& [name, recipe] : overlay) {
    const auto found = base.find(name);
    if (found == base.end()) {
      base.emplace(name, std::move(recipe));
      continue;
    }
    found->second.description = std::move(recipe.description);
    for (auto& [query_name, query] : recipe.queries) found->second.queries.insert_or_assign(query_name, std::move(query));
  }
  return base;
}

}  // namespace tessel::graph::recipes
