#pragma once

#include <optional>
#include <string>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// What the planner can know of an expression's value before any row is read: a literal's value, or a
// parameter's value when the call supplies it. Push-downs copy such values into the plan (the plan cache key
// holds the parameter values, so a plan never outlives the values it copied).
namespace tessel::graph::languages::cypher::planner {

// The value of a literal, or of a parameter present in `params`; none for any other expression.
std::optional<datatypes::Value> constant_value_of(const Expression& e, const param::QueryParams& params);

// `coalesce(v.p, default)`: the name compared without regard to ASCII case, not DISTINCT, two arguments of
// which the first reads a property.
struct CoalescedProperty {
  std::string variable;
  std::string property;
  const Expression* fallback = nullptr;  // borrowed from the expression
};
std::optional<CoalescedProperty> match_coalesce_property(const Expression& e);

// Whether `default op value` holds for an ordering operator (<, <=, >, >=), decided at plan time with the
// evaluator's three-valued comparison; Unknown for any other operator or a default without a plan-time value.
enum class PlanTimeVerdict { True, False, Null, Unknown };
PlanTimeVerdict default_satisfies_comparison(const Expression& fallback, ComparisonOp op, const datatypes::Value& value,
                                             const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
