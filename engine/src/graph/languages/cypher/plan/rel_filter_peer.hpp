#pragma once

#include <cstdint>

#include "graph/languages/cypher/plan/rel_edge_filter.hpp"

// The node a relationship filter's end tests (`StartNodeIsPeer`, `EndNodeIsPeer`) compare with is told by its
// place beside the relationship element, so it depends on the order the pattern is read in. The filter's
// anchor records that order: `Source` for the order the filter was made in, `Target` once the pattern is read
// from its other end. Reading a pattern backwards flips the anchor, and the two rules below are mirror images,
// so the peer stays the same node whichever way the pattern is read.
namespace tessel::graph::languages::cypher {

// Where the peer sits relative to the relationship element in the pattern as it stands.
enum class PeerPlace : std::uint8_t { Before, After, None };

// `Source`: the node after the relationship when it has a variable, else the node before it when that has
// one. `Target`: the node before when it has a variable, else the node after. None when neither is named.
PeerPlace rel_filter_peer_place(EdgeFilterAnchor anchor, bool before_named, bool after_named);

// The anchor of the same filter in the pattern read from its other end.
EdgeFilterAnchor reversed_anchor(EdgeFilterAnchor anchor);

}  // namespace tessel::graph::languages::cypher
