#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// A relationship element of a clause: the pattern's place among the clause's patterns and the element's place
// in the pattern, as written after the planner's reorderings.
struct PatternElementPlace {
  std::size_t pattern = 0;
  std::size_t element = 0;
  auto operator<=>(const PatternElementPlace&) const = default;
};

struct MatchHints {
  // The clause makes at most this many rows: a LIMIT (plus its SKIP) the planner found the rows pass to.
  std::optional<std::uint64_t> limit;
  std::optional<DistinctNodeHint> distinct_node;
  // Nodes a WHERE elementId(n) = <constant> names: matching starts from them. The WHERE still decides.
  std::vector<std::pair<std::string, NodeIndex>> node_anchors;
  // Relationship elements every relationship of whose types ends, read in the pattern's direction, at a node
  // with the one label the node element after it asks for: walked as written, the matcher leaves out that
  // node's label test. Sorted. Set by the planner's last pass, so no later pass reverses or reorders the
  // elements it names; a walk against the pattern's order must not read it.
  std::vector<PatternElementPlace> skip_target_type_check;

  // Whether a hint changes how many rows the clause makes or where it starts; the skipped label tests do not.
  bool narrows_rows() const { return limit || distinct_node || !node_anchors.empty(); }
  bool empty() const { return !narrows_rows() && skip_target_type_check.empty(); }
  bool operator==(const MatchHints&) const = default;
};

// The structural rendering, for the step's one-line form: a hint the planner sets shows in it.
void put_match_hints(std::string& out, const MatchHints& hints);

// The places of `hints.skip_target_type_check` in the clause's pattern `pattern`, a range of the sorted list.
std::span<const PatternElementPlace> skipped_target_checks_of(const MatchHints& hints, std::size_t pattern);

}  // namespace tessel::graph::languages::cypher
