/*
 * Turns recipe records into graph nodes and back, with every write gated by the catalogue's own
 * checks. write_recipes builds the query the record describes, looks for an existing node of the
 * same pair, then merges the properties through run_record_write. Reads go the other way:
 * read_type_properties yields positional rows, and record_from_row maps them to fields by index.
 * Rows read back are not validated again, so a caller that needs a usable query passes the record
 * through build_record_query.
 */
#include "graph/recipes/recipe_record.hpp"

#include <algorithm>
#include <tuple>

#include "datatypes/prop_map.hpp"
#include "datatypes/text_trim.hpp"
#include "graph/recipes/recipe_catalogue.hpp"
#include "graph/recipes/record_statements.hpp"
#include "param/json_form.hpp"

namespace tessel::graph::recipes {
namespace {

using datatypes::Value;

error::EngineError argument(std::string text) { return error::variant::Argument{std::move(text)}; }

error::EngineError blank(std::string field, std::string expected) {
  return error::variant::InvalidArgument{std::move(field), std::move(expected), "empty"};
}

const std::vector<std::string>& recipe_columns() {
  // The order is a contract with record_from_row and find_recipe, which address cells by index: 0
  // is recipe, 1 is name, 6 is parameters. Adding or moving a column means changing those indexes
  // too.
  static const std::vector<std::string> columns{"recipe",  "name", "description", "cypher", "recipe_description",
                                                "tool",    "parameters"};
  return columns;
}

RecipeRecord record_from_row(const std::vector<Value>& row) {
  RecipeRecord record;
  record.recipe = property_text(row[0]);
  record.name = property_text(row[1]);
  record.description = property_text(row[2]);
  record.cypher = property_text(row[3]);
  record.recipe_description = property_text(row[4]);
  // An absent tool is stored as empty text, so empty text has to come back as no tool; otherwise
  // check_tool_name would be run on an empty name.
  if (auto tool = property_text(row[5]); !tool.empty()) record.tool = std::move(tool);
  // A node without the property gives JSON null instead of a converted value, and
  // build_recipe_query then judges that null like any other declaration.
  record.parameters = row[6].is_null() ? nlohmann::json() : param::value_to_tagged_json(row[6]);
  return record;
}

}  // namespace

// The cheap field checks run before build_recipe_query, and the first failure is returned alone.
// Blank texts become InvalidArgument naming the field, while failures from the identifier, tool
// and query checks become Argument carrying their message.
std::expected<RecipeQueryDefinition, error::EngineError> build_record_query(const RecipeRecord& record) {
  if (auto failed = check_identifier(record.recipe, "recipe")) return std::unexpected(argument(std::move(*failed)));
  if (auto failed = check_identifier(record.name, "query")) return std::unexpected(argument(std::move(*failed)));
  if (datatypes::is_unicode_blank(record.description))
    return std::unexpected(
        blank("description", "a non-empty description \u2014 it is what an agent reads before calling the query"));
  if (datatypes::is_unicode_blank(record.recipe_description))
    return std::unexpected(blank("recipe_description",
                                 "a non-empty group description \u2014 the catalogue requires one per recipe"));
  if (datatypes::is_unicode_blank(record.cypher)) return std::unexpected(blank("cypher", "a non-empty Cypher statement"));
  // A missing tool skips the check, but a tool that is present and empty is still handed to
  // check_tool_name.
  if (record.tool)
    if (auto failed = check_tool_name(*record.tool)) return std::unexpected(argument(std::move(*failed)));
  auto built = build_recipe_query(record.name, record.description, record.cypher, record.parameters, record.tool);
  if (!built) return std::unexpected(argument(std::move(built.error())));
  return std::move(*built);
}

std::expected<void, error::EngineError> validate_recipe_record(const RecipeRecord& record) {
  if (auto built = build_record_query(record); !built) return std::unexpected(std::move(built.error()));
  return {};
}

std::expected<bool, error::EngineError> write_recipes(engine::Engine& engine, engine::Graph& graph,
                                                      const RecipeRecord& record) {
  if (auto valid = validate_recipe_record(record); !valid) return std::unexpected(std::move(valid.error()));
  // Has to be read before the MERGE: afterwards the node exists in either case and the answer
  // would always be true.
  const bool existed = find_recipe(engine, graph, record.recipe, record.name).has_value();
  param::QueryParams params;
  params.emplace("recipe", Value::string(record.recipe));
  params.emplace("name", Value::string(record.name));
  // An absent tool is written as empty text rather than left out, because SET += keeps properties
  // the map does not mention and an earlier tool name would survive the update.
  params.emplace("props", Value::map(datatypes::PropMap::from_entries({
                              {"cypher", Value::string(record.cypher)},
                              {"description", Value::string(record.description)},
                              {"name", Value::string(record.name)},
                              {"parameters", param::value_from_json(record.parameters)},
                              {"recipe", Value::string(record.recipe)},
                              {"recipe_description", Value::string(record.recipe_description)},
                              {"tool", Value::string(record.tool.value_or(""))},
                          })));
  // Just the constant node type is spliced into the text; the record's values travel as
  // parameters, so quotes or braces in them cannot change the statement.
  const std::string text =
      "MERGE (r:" + std::string(kRecipeNodeType) + " {recipe: $recipe, name: $name}) SET r += $props";
  if (auto written = run_record_write(engine, graph, text, params); !written)
    return std::unexpected(std::move(written.error()));
  return existed;
}

std::expected<RecipeRecord, error::EngineError> find_recipe(engine::Engine& engine, const engine::Graph& graph,
                                                            std::string_view recipe, std::string_view name) {
  // The lookup reads every recipe node and compares in memory, so its cost grows with the number
  // of stored recipes. Both keys are compared as lenient text, and the first match in the type's
  // order wins.
  auto rows = read_type_properties(engine, graph, kRecipeNodeType, recipe_columns());
  if (!rows) return std::unexpected(std::move(rows.error()));
  for (const auto& row : *rows)
    if (property_text(row[0]) == recipe && property_text(row[1]) == name) return record_from_row(row);
  return std::unexpected(
      error::variant::NodeNotFound{std::string(kRecipeNodeType), std::string(recipe) + "/" + std::string(name)});
}

std::expected<std::vector<RecipeRecord>, error::EngineError> read_recipes(engine::Engine& engine,
                                                                          const engine::Graph& graph) {
  auto rows = read_type_properties(engine, graph, kRecipeNodeType, recipe_columns());
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<RecipeRecord> records;
  records.reserve(rows->size());
  for (const auto& row : *rows) records.push_back(record_from_row(row));
  // The tie compares references, with name deciding only between equal recipes: ("a", "z") comes
  // before ("b", "a").
  std::ranges::stable_sort(records, [](const RecipeRecord& a, const RecipeRecord& b) {
    return std::tie(a.recipe, a.name) < std::tie(b.recipe, b.name);
  });
  return records;
}

}  // namespace tessel::graph::recipes
