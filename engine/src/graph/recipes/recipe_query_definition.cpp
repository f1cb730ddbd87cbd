/*
 * Admits a stored query only after its text and its parameter schema have been checked against
 * each other. build_recipe_query inspects the Cypher once and judges everything from that
 * inspection: forbidden forms, limits, writes and the parameter names in use. Those names go to
 * check_recipe_parameters, which requires the schema to declare exactly them. The first failed
 * check ends the build with its message, so a definition comes out only when all have passed.
 */
#include "graph/recipes/recipe_query_definition.hpp"

#include <algorithm>
#include <vector>

#include "graph/engine/engine.hpp"
#include "json_release/json_tree_release.hpp"
#include "param/parameter_schema_reader.hpp"
#include "param/schema_keywords.hpp"

namespace tessel::graph::recipes {
namespace {

// Comparing explicit ranges keeps the result independent of the locale and well defined for
// negative char values, which std::isalpha does not promise.
bool is_ascii_letter_or_underscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Looks only below the schema it is given, so a top-level property's own default is not reported.
// Recursion follows both object properties and array items, extending the path as it goes: a
// default on member name of parameter filter is reported at
// parameters.properties.filter.properties.name.default. The first one found ends the search.
std::optional<std::string> check_nested_defaults(const param::ParameterSchema& schema, const std::string& path) {
  for (const auto& [name, property] : schema.properties) {
    const std::string property_path = path + ".properties." + name;
    if (property.default_value)
      return property_path + ".default is only supported on top-level parameter properties";
    if (auto error = check_nested_defaults(property, property_path)) return error;
  }
  if (schema.items) {
    const std::string items_path = path + ".items";
    if (schema.items->default_value) return items_path + ".default is only supported on top-level parameter properties";
    if (auto error = check_nested_defaults(*schema.items, items_path)) return error;
  }
  return std::nullopt;
}

}  // namespace

// The declaration is a whole JSON tree, so it is released explicitly before the member's own
// destructor runs, because the library's destructor allocates while taking a tree down.
RecipeParameters::~RecipeParameters() { vantrel::json_release::release_json_tree(declaration); }

std::optional<std::string> check_tool_name(const std::string& name) {
  // The first character is tested here and the loop starts at the second, which is why a hyphen
  // may appear inside a name but not lead it. One leading character and up to 63 more give the
  // limit of 64.
  bool valid = !name.empty() && name.size() <= 64 && is_ascii_letter_or_underscore(name.front());
  for (std::size_t i = 1; valid && i < name.size(); ++i)
    valid = is_ascii_letter_or_underscore(name[i]) || is_ascii_digit(name[i]) || name[i] == '-';
  if (valid) return std::nullopt;
  return "tool name " + param::quoted_name(name) + " must match ^[A-Za-z_][A-Za-z0-9_-]{0,63}$";
}

// The names are the parameters the Cypher uses. The checks go from the outer shape inwards, and
// the later comparisons rely on the parsed schema that the earlier ones produce.
std::expected<RecipeParameters, std::string> check_recipe_parameters(const nlohmann::json& parameters,
                                                                     const std::set<std::string>& names) {
  if (!parameters.is_object()) return std::unexpected("must be a mapping");
  if (auto error = param::check_schema_keywords(
          parameters, {"type", "properties", "required", "additionalProperties", "description"}, "parameters"))
    return std::unexpected(std::move(*error));
  // Both keys are looked for in the raw JSON, so leaving one out gets a message of its own before
  // the schema is parsed.
  if (!parameters.contains("properties")) return std::unexpected("root properties is required");
  if (!parameters.contains("additionalProperties")) return std::unexpected("root additionalProperties is required");
  auto schema = param::check_parameter_schema(parameters, "parameters");
  if (!schema) return std::unexpected(std::move(schema.error()));
  if (!schema->types.is_exactly(param::ParameterType::Object))
    return std::unexpected("root type must be exactly \"object\"");
  if (schema->additional_properties != false)
    return std::unexpected("root additionalProperties must be explicitly false");

  // The two sets are compared in both directions so that one message shows the whole difference.
  // If the query uses a and b while the schema declares b and c, missing lists a and unused lists
  // c.
  std::vector<std::string> missing;
  std::vector<std::string> unused;
  for (const auto& name : names)
    if (!schema->properties.contains(name)) missing.push_back(name);
  for (const auto& [name, property] : schema->properties)
    if (!names.contains(name)) unused.push_back(name);
  if (!missing.empty() || !unused.empty())
    return std::unexpected("parameter properties must exactly match Cypher $parameters; missing=" +
                           param::quoted_name_list(missing) + ", unused=" + param::quoted_name_list(unused));

  for (const auto& [name, property] : schema->properties)
    if (auto error = check_nested_defaults(property, "parameters.properties." + name))
      return std::unexpected(std::move(*error));

  // A parameter has either a default or a place in required, not both and not neither. If a has a
  // default and b has none, required must hold just b; if it holds a instead, optional lists b and
  // unknown lists a. A required name that is not declared at all also lands in unknown.
  std::vector<std::string> optional;
  std::vector<std::string> unknown;
  for (const auto& [name, property] : schema->properties)
    if (!property.default_value && !schema->required.contains(name)) optional.push_back(name);
  for (const auto& name : schema->required) {
    const auto property = schema->properties.find(name);
    if (property == schema->properties.end() || property->second.default_value) unknown.push_back(name);
  }
  if (!optional.empty() || !unknown.empty())
    return std::unexpected(
        "required must list every parameter property without a default exactly; optional=" +
        param::quoted_name_list(optional) + ", unknown=" + param::quoted_name_list(unknown));

  // The parsed schema is kept together with a copy of the JSON it came from.
  RecipeParameters checked;
  checked.schema = std::move(*schema);
  checked.declaration = parameters;
  return checked;
}

// The tool name is checked before the query is inspected, so a query with both faults reports the
// tool name.
std::expected<RecipeQueryDefinition, std::string> build_recipe_query(const std::string& name,
                                                                     const std::string& description,
                                                                     const std::string& cypher,
                                                                     const nlohmann::json& parameters,
                                                                     const std::optional<std::string>& tool) {
  if (tool)
    if (auto error = check_tool_name(*tool)) return std::unexpected(std::move(*error));
  const auto inspection = engine::inspect_query(cypher);
  if (!inspection) return std::unexpected("$cypher is not a valid Tessel query: " + inspection.error().message());
  if (inspection->explain) return std::unexpected("EXPLAIN is not allowed in recipe queries");
  if (inspection->profile) return std::unexpected("PROFILE is not allowed in recipe queries");
  if (inspection->csv_output) return std::unexpected("FORMAT CSV is not allowed in recipe queries");
  if (inspection->load_csv) return std::unexpected("LOAD CSV is not allowed in recipe queries");
  // Only a literal limit equal to the cap is refused here; a smaller or larger one passes this
  // test. The cast gives the cap the signed 64-bit type used for the search.
  const auto cap = static_cast<std::int64_t>(kRecipeResultCap);
  if (std::ranges::find(inspection->literal_limits, cap) != inspection->literal_limits.end())
    return std::unexpected("literal LIMIT " + std::to_string(cap) +
                           " is reserved for the recipe result payload cap; stored queries must not hide overflow "
                           "from the server");
  if (inspection->writes) return std::unexpected("cypher must be read-only; mutation clauses are not allowed");
  const std::vector<std::string>& used = inspection->parameter_names;
  // The set removes repeats, so a parameter that the query uses twice has to be declared once.
  auto checked = check_recipe_parameters(parameters, std::set<std::string>(used.begin(), used.end()));
  if (!checked) return std::unexpected("parameters schema is invalid: " + checked.error());

  // Nothing is filled in until every check has passed, so whoever holds a definition built here
  // can rely on a read-only query whose parameters match its schema.
  RecipeQueryDefinition definition;
  definition.parameters = std::move(*checked);
  definition.name = name;
  definition.description = description;
  definition.cypher = cypher;
  definition.tool = tool;
  return definition;
}

}  // namespace tessel::graph::recipes
