#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/guard_records.hpp"

// What the planner found out about a kept MATCH or OPTIONAL MATCH beyond what the statement wrote: the step
// that keeps the clause carries it, and the MATCH operator reads it once per step. None of it changes which
// rows the clause gives; each lets the operator make fewer of them or start from fewer nodes.
namespace tessel::graph::languages::cypher {

// The MATCH rows are needed only as distinct bindings of `var`.
struct DistinctNodeHint {
  std::string var;
  bool aggregate_only = false;
  bool operator==(const DistinctNodeHint&) const = default;
};

struct MatchHints {
  // The clause makes at most this many rows: a LIMIT (plus its SKIP) the planner found the rows pass to.
  std::optional<std::uint64_t> limit;
  std::optional<DistinctNodeHint> distinct_node;
  // Nodes a WHERE elementId(n) = <constant> names: matching starts from them. The WHERE still decides.
  std::vector<std::pair<std::string, NodeIndex>> node_anchors;

  bool empty() const { return !limit && !distinct_node && node_anchors.empty(); }
  bool operator==(const MatchHints&) const = default;
};

// The structural rendering, for the step's one-line form: a hint the planner sets shows in it.
void put_match_hints(std::string& out, const MatchHints& hints);

}  // namespace tessel::graph::languages::cypher
