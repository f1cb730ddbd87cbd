/*
 * Turns a JSON Schema object into a ParameterSchema, or into the message of the first rule it
 * breaks. The types are read first, then nested property and item schemas by recursion, then the
 * remaining keywords, and after them come the checks that compare keywords with each other. Enum
 * entries and the default are validated last, by the same validator that checks a call's
 * variables, so they need a schema whose other rules are already in place.
 */
#include "param/parameter_schema_reader.hpp"

#include <compare>
#include <memory>
#include <utility>
#include <vector>

#include "param/json_compare.hpp"
#include "param/parameter_validation.hpp"
#include "param/schema_keywords.hpp"

namespace tessel::param {
namespace {

// Accepts one name or a non-empty array of names and brings both to one list, so that lookup and
// duplicate checks are shared. ["string", "null"] gives a set of two types, while ["string",
// "string"] fails; the set alone would swallow the repeat without a sign.
std::expected<ParameterTypes, std::string> read_types(const nlohmann::json& object, const std::string& path) {
  const std::string type_path = path + ".type";
  const auto found = object.find("type");
  if (found == object.end()) return std::unexpected(type_path + " is required");
  std::vector<std::string> names;
  if (found->is_string()) {
    names.push_back(found->get<std::string>());
  } else if (found->is_array()) {
    if (found->empty()) return std::unexpected(type_path + " array must not be empty");
    // Every element is checked for being a string before any name is looked up.
    for (const auto& element : *found)
      if (!element.is_string()) return std::unexpected(type_path + " array must contain strings");
    for (const auto& element : *found) names.push_back(element.get<std::string>());
  } else {
    return std::unexpected(type_path + " must be a string or non-empty string array");
  }
  ParameterTypes types;
  for (const auto& name : names) {
    const auto type = parameter_type_from_name(name);
    if (!type) return std::unexpected(type_path + ": unsupported JSON Schema type " + quoted_name(name));
    if (types.contains(*type)) return std::unexpected(type_path + " contains duplicate type " + quoted_name(name));
    types.insert(*type);
  }
  return types;
}

std::expected<std::set<std::string>, std::string> read_required(const nlohmann::json& object,
                                                                 const std::string& path) {
  std::set<std::string> required;
  const auto found = object.find("required");
  // An absent keyword gives the same empty set as an empty array.
  if (found == object.end()) return required;
  if (!found->is_array()) return std::unexpected(path + ".required must be an array of strings");
  for (const auto& element : *found) {
    // The string test must come first, because get_ref throws on an element of another type.
    if (!element.is_string() || element.get_ref<const std::string&>().empty())
      return std::unexpected(path + ".required must contain non-empty strings");
    const auto& name = element.get_ref<const std::string&>();
    if (!required.insert(name).second)
      return std::unexpected(path + ".required contains duplicate property " + quoted_name(name));
  }
  return required;
}

// The first issue of `value` against the assembled schema, as a message; nothing when it conforms.
std::optional<std::string> first_conformance_issue(const ParameterSchema& schema, const nlohmann::json& value,
                                                   const std::string& path, bool check_enum) {
  std::vector<ParameterIssue> issues;
  // Range issues are collected ahead of the schema's violations, so the message for an oversized
  // integer names its range even where the type check refuses it too.
  collect_json_number_leaves(value, path, issues);
  validate_against_parameter_schema(schema, value, path, check_enum, issues);
  if (issues.empty()) return std::nullopt;
  return issues.front().message;
}

}  // namespace

std::expected<ParameterSchema, std::string> check_parameter_schema(const nlohmann::json& value,
                                                                   const std::string& path) {
  if (!value.is_object()) return std::unexpected(path + " must be a schema mapping");
  // Runs before any keyword's value is read, so its error wins over errors about their contents.
  if (auto error = check_schema_keywords(value,
                                         {"type", "properties", "required", "items", "enum", "minimum", "maximum",
                                          "minItems", "maxItems", "additionalProperties", "description", "default"},
                                         path))
    return std::unexpected(std::move(*error));
  if (const auto description = value.find("description"); description != value.end() && !description->is_string())
    return std::unexpected(path + ".description must be a string");

  ParameterSchema schema;
  // The types are needed early, because reading the bounds below takes them as an argument.
  auto types = read_types(value, path);
  if (!types) return std::unexpected(std::move(types.error()));
  schema.types = *types;

  const auto properties = value.find("properties");
  if (properties != value.end()) {
    if (!properties->is_object()) return std::unexpected(path + ".properties must be a mapping");
    for (const auto& [name, property] : properties->items()) {
      // A nested error already carries its full path, such as "$.properties.limit.type is
      // required" for a root path of "$", and is passed up unchanged.
      auto nested = check_parameter_schema(property, path + ".properties." + name);
      if (!nested) return std::unexpected(std::move(nested.error()));
      schema.properties.emplace(name, std::move(*nested));
    }
  }
  auto required = read_required(value, path);
  if (!required) return std::unexpected(std::move(required.error()));
  schema.required = std::move(*required);

  auto additional = read_additional_properties(value, path);
  if (!additional) return std::unexpected(std::move(additional.error()));
  schema.additional_properties = *additional;

  // Without this keyword schema.items stays null, which the validator takes as no rule for the
  // elements.
  const auto items = value.find("items");
  if (items != value.end()) {
    auto nested = check_parameter_schema(*items, path + ".items");
    if (!nested) return std::unexpected(std::move(nested.error()));
    schema.items = std::make_shared<const ParameterSchema>(std::move(*nested));
  }

  auto enum_values = read_schema_enum(value, path);
  if (!enum_values) return std::unexpected(std::move(enum_values.error()));
  schema.enum_values = std::move(*enum_values);

  auto minimum = read_schema_bound(value, "minimum", path, schema.types);
  if (!minimum) return std::unexpected(std::move(minimum.error()));
  schema.minimum = std::move(*minimum);
  auto maximum = read_schema_bound(value, "maximum", path, schema.types);
  if (!maximum) return std::unexpected(std::move(maximum.error()));
  schema.maximum = std::move(*maximum);

  auto min_items = read_schema_count(value, "minItems", path);
  if (!min_items) return std::unexpected(std::move(min_items.error()));
  schema.min_items = *min_items;
  auto max_items = read_schema_count(value, "maxItems", path);
  if (!max_items) return std::unexpected(std::move(max_items.error()));
  schema.max_items = *max_items;

  KeywordFacts facts;
  // The presence of a keyword counts, not just its content: an empty "properties" or "required"
  // leaves nothing in the schema but still marks it as using object keywords.
  facts.object_keywords = !schema.properties.empty() || value.contains("properties") || value.contains("required") ||
                          value.contains("additionalProperties");
  facts.items = items != value.end();
  facts.item_counts = schema.min_items || schema.max_items;
  facts.bounds = schema.minimum || schema.maximum;
  if (auto error = check_keyword_types(schema.types, facts, path)) return std::unexpected(std::move(*error));

  // Required names must be declared under properties even when additional properties are allowed.
  // The unknown ones are gathered before failing, so one message lists them all, in the sorted
  // order of the set.
  std::vector<std::string> unknown_required;
  for (const auto& name : schema.required)
    if (!schema.properties.contains(name)) unknown_required.push_back(name);
  if (!unknown_required.empty())
    return std::unexpected(path + ".required names unknown properties " + quoted_name_list(unknown_required));

  // Equal bounds are accepted here and for the item counts below: minimum 5 with maximum 5 admits
  // just the number 5.
  if (schema.minimum && schema.maximum &&
      json_number_cmp(*schema.minimum, *schema.maximum) == std::partial_ordering::greater)
    return std::unexpected(path + ".minimum must not exceed maximum");
  if (schema.min_items && schema.max_items && *schema.min_items > *schema.max_items)
    return std::unexpected(path + ".minItems must not exceed maxItems");

  // A default of null counts as a default, since the key is present; it must then conform to the
  // types like any other value.
  if (const auto default_value = value.find("default"); default_value != value.end())
    schema.default_value = *default_value;

  if (schema.enum_values) {
    for (std::size_t i = 0; i < schema.enum_values->size(); ++i) {
      const std::string entry_path = path + ".enum[" + std::to_string(i) + "]";
      // The enum check is off, as an entry would only be compared with the list it comes from.
      // Types, bounds and nested rules still apply: with maximum 10, the enumeration [1, 12] fails
      // with ".enum[1] exceeds maximum" after the schema's path.
      if (auto issue = first_conformance_issue(schema, (*schema.enum_values)[i], entry_path, false))
        return std::unexpected(std::move(*issue));
    }
  }
  // Here the enum check is on, so a default of "c" is refused when the enumeration is ["a", "b"].
  if (schema.default_value)
    if (auto issue = first_conformance_issue(schema, *schema.default_value, path + ".default", true))
      return std::unexpected(std::move(*issue));
  return schema;
}

}  // namespace tessel::param
