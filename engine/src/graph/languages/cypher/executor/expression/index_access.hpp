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

// `(expr).key` by the value's kind; a number, boolean or list has no properties (a type error). Temporal
// components and text dates are read by the temporal functions.
EvalResult computed_value_property(const CypherExecutor& ex, const Value& value, std::string_view key);

// `variable.key` on a value the row projected (WITH, UNWIND). Graph elements, maps and points read as above;
// a text holding a map literal answers its keys (null for a key it does not hold); a point asked for a name
// it does not have answers with itself; a number, boolean, list or any other text is a type error.
EvalResult projected_value_property(const CypherExecutor& ex, const Value& value, std::string_view key);

}  // namespace tessel::graph::languages::cypher::executor::expression
