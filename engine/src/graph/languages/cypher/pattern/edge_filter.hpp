#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/rel_edge_filter.hpp"
#include "graph/storage/edge_reference.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The relationship filter the planner pushed into a single-hop relationship element (`MatchHints::edge_filters`),
// tested on each relationship while the hop expands. It answers exactly as the WHERE conditions it came from
// would: with three values, a relationship passing only when the answer is true, and properties read as `r.p`
// reads them (a stored value first, then the relationship's built-in keys).
namespace tessel::graph::languages::cypher::pattern {

// The filter with type names and property names turned into keys once per hop, held as a flat tree: node 0 is
// the root and the members of an And or Or are the `members` indexes.
class EdgeFilterTest {
 public:
  // Which of the hop's two node elements a peer test names: the node the hop leaves or the node it reaches.
  enum class Side : std::uint8_t { Near, Far };

  // `peer` is the side of the hop that the filter's end tests name (`hop_peer_side`).
  static EdgeFilterTest compile(const RelEdgePredicate& predicate, Side peer);

  // Whether the relationship passes when walked from `near` to `far`.
  bool admits(const dir_graph::DirGraph& graph, const storage::EdgeReference& edge, NodeIndex near, NodeIndex far) const;

 private:
  enum class Kind : std::uint8_t {
    True, False, TypeIn, Property, PropertyIsNull, StartIsPeer, EndIsPeer, StartIs, EndIs, And, Or, Not
  };
  struct Node {
    Kind kind = Kind::True;
    EdgePropertyOp op = EdgePropertyOp::Eq;
    std::string property;
    storage::InternedKey key;
    datatypes::Value value;
    std::vector<storage::InternedKey> types;
    Side side = Side::Far;
    NodeIndex node = 0;
    std::vector<std::uint32_t> members;
  };

  std::uint32_t add(const RelEdgePredicate& predicate, Side peer);
  std::optional<bool> test(std::uint32_t at, const dir_graph::DirGraph& graph, const storage::EdgeReference& edge,
                           NodeIndex near, NodeIndex far) const;
  std::optional<bool> test_property(const Node& node, const dir_graph::DirGraph& graph,
                                    const storage::EdgeReference& edge) const;

  std::vector<Node> nodes_;
};

// The side of a hop the filter's end tests name: its anchor places the peer before or after the relationship
// in the pattern (rel_filter_peer.hpp), and `reaches_after` says whether the hop walks towards the node after
// it (the pattern's order) or against it.
EdgeFilterTest::Side hop_peer_side(const RelEdgeFilter& filter, const NodePattern& before, const NodePattern& after,
                                   bool reaches_after);

}  // namespace tessel::graph::languages::cypher::pattern
