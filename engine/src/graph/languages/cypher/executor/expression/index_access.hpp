#pragma once

#include <cstdint>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

// Reading into computed values: subscripts (`x[i]`, `x['key']`) and properties of an expression's value.
namespace tessel::graph::languages::cypher::executor::expression {

// A list (or list text) at a position counted from the end when negative; Null outside the list.
EvalResult list_index_value(const Value& container, std::int64_t position);
EvalResult evaluate_index_access(const Value& container, const Value& index);

// The longitude under x, lon, lng, long, longitude; the latitude under y, lat, latitude; else Null.
Value point_component(const Value& value, std::string_view key);

// `(expr).key` by the value's kind. Temporal components and text dates are read by the temporal functions,
// which this build does not have yet: they give Null.
Value computed_value_property(const CypherExecutor& ex, const Value& value, std::string_view key);

// `variable.key` on a value the row projected (WITH, UNWIND). Graph elements, maps and points read as above;
// a text holding a map literal answers its keys; every other value, and a point or text asked for a key it does
// not hold, answers with itself, so a value carried under a node's name keeps reading as that value.
Value projected_value_property(const CypherExecutor& ex, const Value& value, std::string_view key);

}  // namespace tessel::graph::languages::cypher::executor::expression
