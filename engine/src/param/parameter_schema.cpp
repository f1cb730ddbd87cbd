/*
 * Holds the text forms of the schema types and issue kinds, and the teardown of a schema's JSON
 * values. Types and names are tied together by position in one table, which serves lookups in both
 * directions and the printing of a type set.
 */
#include "param/parameter_schema.hpp"

#include <array>

#include "json_release/json_tree_release.hpp"

namespace tessel::param {
namespace {

// The order must match ParameterType, because the enumerator's value is the index: Number is 4 and
// gives "number".
constexpr std::array<std::string_view, kParameterTypeCount> kTypeNames = {
    "null", "boolean", "object", "array", "number", "integer", "string"};

}  // namespace

// Releases only this schema's own values; nested schemas release theirs when the map or the last
// shared pointer destroys them.
ParameterSchema::~ParameterSchema() {
  using vantrel::json_release::release_json_tree;
  for (std::optional<nlohmann::json>* value : {&minimum, &maximum, &default_value}) {
    if (*value) release_json_tree(**value);
  }
  if (enum_values) {
    for (nlohmann::json& value : *enum_values) release_json_tree(value);
  }
}

std::string_view parameter_type_name(ParameterType type) noexcept {
  return kTypeNames[static_cast<std::size_t>(type)];
}

std::optional<ParameterType> parameter_type_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (kTypeNames[i] == name) return static_cast<ParameterType>(i);
  return std::nullopt;
}

// A set filled with String and then Null still prints "null | string"; an empty set gives an empty
// text.
std::string ParameterTypes::joined_names() const {
  std::string out;
  for (std::size_t i = 0; i < kParameterTypeCount; ++i) {
    const auto type = static_cast<ParameterType>(i);
    if (!contains(type)) continue;
    if (!out.empty()) out += " | ";
    out += parameter_type_name(type);
  }
  return out;
}

std::string_view parameter_issue_code(ParameterIssueKind kind) noexcept {
  switch (kind) {
    case ParameterIssueKind::Missing: return "missing";
    case ParameterIssueKind::Unknown: return "unknown";
    case ParameterIssueKind::WrongType: return "wrong_type";
    case ParameterIssueKind::IntegerRange: return "integer_range";
    case ParameterIssueKind::Enum: return "enum";
    case ParameterIssueKind::Minimum: return "minimum";
    case ParameterIssueKind::Maximum: return "maximum";
    case ParameterIssueKind::MinItems: return "min_items";
    case ParameterIssueKind::MaxItems: return "max_items";
  }
  return "wrong_type";
}

}  // namespace tessel::param
