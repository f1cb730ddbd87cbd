/*
 * Picks the neighbour a relationship filter's end tests compare with, through one preference rule
 * that the anchor mirrors.
 */
#include "graph/languages/cypher/plan/rel_filter_peer.hpp"

namespace tessel::graph::languages::cypher {

PeerPlace rel_filter_peer_place(EdgeFilterAnchor anchor, bool before_named, bool after_named) {
  const bool prefers_after = anchor == EdgeFilterAnchor::Source;
  const bool preferred_named = prefers_after ? after_named : before_named;
  const bool other_named = prefers_after ? before_named : after_named;
  if (preferred_named) return prefers_after ? PeerPlace::After : PeerPlace::Before;
  // With Target and only the after node named, prefers_after is false and this gives After; Source
  // with only the before node gives Before.
  if (other_named) return prefers_after ? PeerPlace::Before : PeerPlace::After;
  return PeerPlace::None;
}

EdgeFilterAnchor reversed_anchor(EdgeFilterAnchor anchor) {
  return anchor == EdgeFilterAnchor::Source ? EdgeFilterAnchor::Target : EdgeFilterAnchor::Source;
}

}  // namespace tessel::graph::languages::cypher
