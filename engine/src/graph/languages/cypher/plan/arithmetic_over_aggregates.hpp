#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// A projection item that computes over plain aggregates by arithmetic alone (`count(n) + 1`,
// `-sum(n.x) / count(*)`): the streaming aggregation keeps one accumulator per call and, once a group is
// complete, evaluates the item over the calls' values. The materialised aggregation computes such an item
// the same way (each operand of the arithmetic in turn, an aggregate over the group's rows, anything else on
// its first row), so the two agree whenever the operands without an aggregate read nothing but what the
// group's row binds.
namespace tessel::graph::languages::cypher {

struct ArithmeticOverAggregates {
  // The item with its k-th aggregate call (in evaluation order, left before right) replaced by the variable
  // `nested_aggregate_variable(k)`.
  Expression over_values;
  // The aggregate calls, in the item, in evaluation order.
  std::vector<const expr::FunctionCall*> calls;
  // Whether every operand without an aggregate is a literal.
  bool literal_operands = true;
};

// None unless the item is arithmetic (+, -, *, /, %, unary minus) over at least one aggregate, each aggregate
// a plain one (see `plain_aggregate_kind`) of one argument without an aggregate inside.
std::optional<ArithmeticOverAggregates> arithmetic_over_aggregates(const Expression& item);

// The variable the k-th aggregate of such an item is read from while the item is evaluated.
std::string nested_aggregate_variable(std::size_t k);

}  // namespace tessel::graph::languages::cypher
