/*
 * Checks JSON values against a ParameterSchema and appends the violations to a list owned by the
 * caller. The main function tests type, enumeration and bounds, then hands arrays and objects to
 * helpers that call it again for elements and members, lengthening the path on the way. A separate
 * walk, which does not look at the schema, finds integers beyond the signed 64-bit range.
 * Validation does not fill in defaults, so a required property that has one is still reported as
 * missing unless the defaults were applied beforehand.
 */
#include "param/parameter_validation.hpp"

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <utility>

#include "param/json_compare.hpp"
#include "param/param_problem.hpp"

namespace tessel::param {
namespace {

// A float with a whole value counts as an integer: 3.0 is accepted and 3.5 is not.
bool is_exact_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= kLargestSignedInteger;
  // The library answers true here for unsigned values as well, so the unsigned test has to come
  // first to keep its upper limit in force.
  if (value.is_number_integer()) return true;
  if (!value.is_number_float()) return false;
  const double number = value.get<double>();
  // 2^63 is exactly representable; the range is half open.
  return std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
         number < 9223372036854775808.0;
}

bool matches_type(ParameterType type, const nlohmann::json& value) {
  switch (type) {
    case ParameterType::Null: return value.is_null();
    case ParameterType::Boolean: return value.is_boolean();
    case ParameterType::Object: return value.is_object();
    case ParameterType::Array: return value.is_array();
    // Takes unsigned integers beyond the signed range too; those are left to the separate range
    // walk.
    case ParameterType::Number: return value.is_number();
    case ParameterType::Integer: return is_exact_integer(value);
    case ParameterType::String: return value.is_string();
  }
  return false;
}

// One matching type is enough. An empty set matches nothing, which is why the caller tests for
// emptiness first.
bool matches_any_type(const ParameterTypes& types, const nlohmann::json& value) {
  for (std::size_t i = 0; i < kParameterTypeCount; ++i) {
    const auto type = static_cast<ParameterType>(i);
    if (types.contains(type) && matches_type(type, value)) return true;
  }
  return false;
}

void add_issue(std::vector<ParameterIssue>& issues, std::string path, std::string message, ParameterIssueKind kind) {
  ParameterIssue issue;
  issue.path = std::move(path);
  issue.message = std::move(message);
  issue.kind = kind;
  issues.push_back(std::move(issue));
}

void validate_array(const ParameterSchema& schema, const nlohmann::json& value, const std::string& path,
                    std::vector<ParameterIssue>& issues) {
  if (schema.min_items && value.size() < *schema.min_items)
    add_issue(issues, path, path + " has fewer than " + std::to_string(*schema.min_items) + " items",
              ParameterIssueKind::MinItems);
  if (schema.max_items && value.size() > *schema.max_items)
    add_issue(issues, path, path + " has more than " + std::to_string(*schema.max_items) + " items",
              ParameterIssueKind::MaxItems);
  // A wrong length does not stop the element checks. With maxItems 2 and integer items, [1, 2,
  // "x"] at "$.ids" gives a MaxItems issue at "$.ids" and then a WrongType issue at "$.ids[2]".
  if (!schema.items) return;
  for (std::size_t i = 0; i < value.size(); ++i)
    validate_against_parameter_schema(*schema.items, value[i], path + "[" + std::to_string(i) + "]", true, issues);
}

void validate_object(const ParameterSchema& schema, const nlohmann::json& value, const std::string& path,
                     std::vector<ParameterIssue>& issues) {
  for (const auto& name : schema.required) {
    // Only presence is tested, so a required member holding null is not missing; its declared type
    // decides whether null is acceptable.
    if (value.contains(name)) continue;
    std::string member_path = path + "." + name;
    // The message must be built before the path is moved into the issue.
    std::string message = member_path + " is required";
    add_issue(issues, std::move(member_path), std::move(message), ParameterIssueKind::Missing);
  }
  for (const auto& [name, member] : value.items()) {
    std::string member_path = path + "." + name;
    // An undeclared member is an issue only when additional_properties holds false. An absent
    // setting does not compare equal to false, so the member then passes unchecked.
    if (const auto declared = schema.properties.find(name); declared != schema.properties.end()) {
      validate_against_parameter_schema(declared->second, member, member_path, true, issues);
    } else if (schema.additional_properties == false) {
      std::string message = member_path + " is not an allowed property";
      add_issue(issues, std::move(member_path), std::move(message), ParameterIssueKind::Unknown);
    }
  }
}

}  // namespace

void validate_against_parameter_schema(const ParameterSchema& schema, const nlohmann::json& value,
                                       const std::string& path, bool check_enum, std::vector<ParameterIssue>& issues) {
  if (!schema.types.empty() && !matches_any_type(schema.types, value)) {
    add_issue(issues, path, path + " must have type " + schema.types.joined_names(), ParameterIssueKind::WrongType);
    // Leaving here keeps a mistyped value from also being reported against the enumeration, and
    // its elements or members are not visited.
    return;
  }
  if (check_enum && schema.enum_values) {
    bool listed = false;
    for (const auto& allowed : *schema.enum_values) listed = listed || json_values_equal(value, allowed);
    if (!listed) add_issue(issues, path, path + " is not one of the allowed enum values", ParameterIssueKind::Enum);
  }
  // Bounds apply to numbers alone and are inclusive: with minimum 1, the value 1 passes, and so
  // does null where the types allow it.
  if (value.is_number()) {
    if (schema.minimum && json_number_cmp(value, *schema.minimum) == std::partial_ordering::less)
      add_issue(issues, path, path + " is below minimum", ParameterIssueKind::Minimum);
    if (schema.maximum && json_number_cmp(value, *schema.maximum) == std::partial_ordering::greater)
      add_issue(issues, path, path + " exceeds maximum", ParameterIssueKind::Maximum);
  } else if (value.is_array()) {
    validate_array(schema, value, path, issues);
  } else if (value.is_object()) {
    validate_object(schema, value, path, issues);
  }
}

void apply_parameter_defaults(const ParameterSchema& schema, nlohmann::json& variables) {
  // Presence has to be tested before operator[], which would itself insert a null member under an
  // absent name.
  for (const auto& [name, property] : schema.properties)
    if (property.default_value && !variables.contains(name)) variables[name] = *property.default_value;
}

void collect_json_number_leaves(const nlohmann::json& value, const std::string& path,
                                std::vector<ParameterIssue>& issues) {
  std::vector<ParamProblem> problems;
  collect_out_of_range_integers(value, path, problems);
  // Path and message move over as they are; the problem's own kind is dropped, since the collector
  // reports nothing but range problems.
  for (auto& problem : problems)
    add_issue(issues, std::move(problem.path), std::move(problem.message), ParameterIssueKind::IntegerRange);
}

std::optional<std::vector<ParameterIssue>> validate_recipe_variables(const ParameterSchema& schema,
                                                                     const nlohmann::json& variables) {
  std::vector<ParameterIssue> issues;
  collect_json_number_leaves(variables, "$", issues);
  validate_against_parameter_schema(schema, variables, "$", true, issues);
  // An empty list becomes nullopt, so a caller that receives a list can count on at least one
  // issue.
  if (issues.empty()) return std::nullopt;
  return issues;
}

}  // namespace tessel::param
