#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/plan/aggregate_kind.hpp"

// A RETURN or WITH of plain aggregates as the streaming aggregation runs it over rows that are never held: which
// items group, which aggregate and how, and whether the ORDER BY ... LIMIT after it cuts the groups. The planner
// decides it once for a step and the plan keeps it. It names items by position, never copies an expression: a run
// takes the expressions from the step itself, so a statement whose texts are rewritten per run (query embeddings)
// streams its rewritten expressions.
namespace tessel::graph::languages::cypher {

struct StreamedAggregate {
  std::size_t item = 0;  // position among the projection's items
  AggregateKind kind = AggregateKind::CountStar;
  bool distinct = false;
  // The bare variable the aggregate's argument names (count(n)): a bound node, relationship or path is counted
  // without making its value.
  std::optional<std::string> entity_variable;
  // Set for an aggregate inside an item that computes over aggregates (`count(n) + 1`, see
  // `arithmetic_over_aggregates`): the aggregate is that item's next call in evaluation order.
  bool nested = false;
};

struct StreamingAggregate {
  std::vector<std::size_t> key_items;
  std::vector<StreamedAggregate> aggregates;
  // The items that compute over their nested aggregates once a group is complete.
  std::vector<std::size_t> computed_items;
  // An ORDER BY and a LIMIT of a literal count follow the projection: only the best `limit` groups are kept.
  bool cut_by_order = false;
  std::uint64_t limit = 0;
};

}  // namespace tessel::graph::languages::cypher
