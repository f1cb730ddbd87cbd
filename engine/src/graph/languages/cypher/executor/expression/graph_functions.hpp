#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The scalar function bodies the engine itself supplies to its statements. Every clause reaches a function
// through this one table (RETURN, WITH, WHERE, ORDER BY, grouping keys and the arguments of aggregates alike),
// so a function either works wherever an expression may stand or nowhere; the planner's fused forms that
// answer a call such as labels(n) without evaluating it must agree with the body here.
namespace tessel::graph::languages::cypher::executor::expression {

const ScalarFunctionTable& engine_scalar_functions() noexcept;

}  // namespace tessel::graph::languages::cypher::executor::expression
