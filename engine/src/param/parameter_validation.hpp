#pragma once

#include <optional>
#include <string>
#include <vector>

#include "param/parameter_schema.hpp"

// Checking a call's variables against a recipe query's declared schema. Violations are data: every one is
// collected in traversal order, and only a type mismatch stops the checks of that one value.
namespace tessel::param {

// Appends every violation of `value` at `path` to `issues`. `check_enum` governs this schema's own
// enumeration only; nested values are always checked against theirs.
void validate_against_parameter_schema(const ParameterSchema& schema, const nlohmann::json& value,
                                       const std::string& path, bool check_enum, std::vector<ParameterIssue>& issues);

// Inserts the declared default of every top-level property that `variables` (an object) lacks. Members that are
// present, null included, are left alone.
void apply_parameter_defaults(const ParameterSchema& schema, nlohmann::json& variables);

// The issues of a recipe call's variables at the root "$": integers beyond the signed range first, then the
// schema's violations. Nothing when the variables conform.
std::optional<std::vector<ParameterIssue>> validate_recipe_variables(const ParameterSchema& schema,
                                                                     const nlohmann::json& variables);

// Appends an integer_range issue for every unsigned integer above the signed 64-bit maximum inside `value`.
void collect_json_number_leaves(const nlohmann::json& value, const std::string& path,
                                std::vector<ParameterIssue>& issues);

}  // namespace tessel::param
