#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"

// The paths of a two-hop chain A-R1-B-R2-C from one end node, counted straight from the adjacency of the end
// node and of each middle node: no match, row or binding is built, so the cost is the relationships walked.
namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

// The hops of one chain prepared once and read by every count (and by parallel workers at once).
class TwoHopWalk {
 public:
  // None when the elements are not node, relationship, node, relationship, node with both relationships
  // directed and of fixed length: such chains are counted by the pattern matcher. `hints` give the relationship
  // filters of R1 and R2 by their places among the elements. `anchor_is_last` walks the chain from C through R2,
  // B and R1 to A; a relationship filter's end tests still name the node the pattern places beside the
  // relationship, whichever way the walk crosses it.
  static executor::Outcome<std::optional<TwoHopWalk>> open(const executor::CypherExecutor& ex,
                                                           std::span<const PatternElement> elements,
                                                           PatternHints hints, bool anchor_is_last);

  // The number of paths from `anchor`; no path uses one relationship for both hops. The deadline and the
  // cancel flag are tested before the first relationship and every 4,096 after it.
  executor::Outcome<std::uint64_t> count(NodeIndex anchor) const;

 private:
  TwoHopWalk() = default;

  pattern::PatternMatcher matcher_;
  pattern::HopSpec first_;
  pattern::HopSpec second_;
};

// One anchor's count with the hops prepared for this call alone; a chain of another shape counts 0.
executor::Outcome<std::uint64_t> count_two_hop_paths_from_node(const executor::CypherExecutor& ex,
                                                               std::span<const PatternElement> elements,
                                                               PatternHints hints, NodeIndex anchor,
                                                               bool anchor_is_last);

}  // namespace tessel::graph::languages::cypher::statement
