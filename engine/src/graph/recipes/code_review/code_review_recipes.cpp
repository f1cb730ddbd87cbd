/*
 * Turns the compiled-in recipe document into two forms: the nested catalogue that the recipe tools
 * serve, and a flat list with one record per query. Both parses begin with embedded_document,
 * which reads the text afresh on each call, so they share no state. The embedding step writes the
 * skill into a graph and then the flat list, record by record.
 */
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "graph/recipes/code_review/code_review_skill.hpp"
#include "graph/recipes/skill_store.hpp"
#include "json_release/json_tree_release.hpp"
#include "json_release/parsed_json_tree.hpp"

namespace tessel::graph::recipes {
namespace {

// The compiled-in document is valid by construction (the tests pin it); these faults guard only that text.
std::expected<nlohmann::json, error::EngineError> embedded_document() {
  auto document = vantrel::json_release::parse_json_tree(code_review_recipes_text());
  if (document.is_discarded())
    return std::unexpected(error::EngineError::internal("assets/code_review/recipes.json is valid JSON (pinned by test)"));
  return document;
}

// A missing member, a member of another type or a value that is not an object gives an empty
// string, so a query without a description still becomes a record here. The catalogue reader
// refuses such a query.
std::string string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::expected<RecipeCatalogue, std::string> code_review_recipes_json() {
  auto document = embedded_document();
  if (!document) return std::unexpected(document.error().message());
  // Read at every server start, also while memory is short: the library's destructor of the whole tree allocates.
  const vantrel::json_release::JsonTreeRelease release_document(*document);
  // The result is complete before release_document is destroyed, and that guard, declared after
  // the document, goes while the tree still exists.
  return parse_recipe_catalogue(*document);
}

std::expected<std::vector<RecipeRecord>, error::EngineError> parse_recipe_catalog() {
  auto document = embedded_document();
  if (!document) return std::unexpected(std::move(document.error()));
  if (!document->is_object()) return std::unexpected(error::EngineError::internal("recipes.json root is a mapping"));
  // Pairs compare by recipe name first, so (a, z) comes before (b, c).
  std::map<std::pair<std::string, std::string>, RecipeRecord> records;
  for (const auto& [recipe_name, recipe] : document->items()) {
    const std::string recipe_description = string_member(recipe, "description");
    const auto queries = recipe.is_object() ? recipe.find("queries") : recipe.end();
    // One malformed group ends the whole parse; the records gathered so far are dropped.
    if (!recipe.is_object() || queries == recipe.end() || !queries->is_object())
      return std::unexpected(error::EngineError::internal("recipe group carries a queries mapping"));
    for (const auto& [query_name, query] : queries->items()) {
      RecipeRecord record;
      record.recipe = recipe_name;
      record.name = query_name;
      record.description = string_member(query, "description");
      record.cypher = string_member(query, "cypher");
      record.recipe_description = recipe_description;
      if (query.is_object()) {
        // The parameters are copied whatever their JSON type, while a tool that is not a string is
        // passed over.
        if (const auto parameters = query.find("parameters"); parameters != query.end()) record.parameters = *parameters;
        if (const auto tool = query.find("tool"); tool != query.end() && tool->is_string())
          record.tool = tool->get<std::string>();
      }
      records.insert_or_assign({recipe_name, query_name}, std::move(record));
    }
  }
  std::vector<RecipeRecord> ordered;
  ordered.reserve(records.size());
  for (auto& [key, record] : records) ordered.push_back(std::move(record));
  return ordered;
}

std::expected<EmbeddedRecords, error::EngineError> embed_code_review_skill(engine::Engine& engine,
                                                                           engine::Graph& graph) {
  if (auto written = write_skills(engine, graph, code_review_skill()); !written)
    return std::unexpected(std::move(written.error()));
  EmbeddedRecords embedded{.skills = 1, .recipes = 0};
  // The document is parsed after the skill is written, so a fault in it is returned with the skill
  // already handed to the graph.
  auto records = parse_recipe_catalog();
  if (!records) return std::unexpected(std::move(records.error()));
  for (const auto& record : *records) {
    if (auto written = write_recipes(engine, graph, record); !written)
      return std::unexpected(std::move(written.error()));
    ++embedded.recipes;
  }
  return embedded;
}

}  // namespace tessel::graph::recipes
