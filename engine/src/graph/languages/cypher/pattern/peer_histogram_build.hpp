#pragma once

#include <cstdint>
#include <vector>

#include "graph/languages/cypher/pattern/hop_expansion.hpp"

// A peer histogram built in one pass over the relationship slots of the in-memory graph: every relationship
// of the hop's one type adds one to the count of the node it is walked from when the node it reaches passes
// the hop's peer test and the statement's row filter admits it. Counting node by node costs a chain walk per node; this pass costs a few loads per
// relationship, which is what the histogram's build threshold assumes.
namespace tessel::graph::languages::cypher::pattern {

// One count per node slot for a hop of exactly one relationship type and no relationship conditions, walked
// in `spec.directions` (both directions count a self-loop once), of the relationships the statement's row
// filter admits with both their ends. Vacant slots count 0.
// Fails only on the statement's deadline or cancel flag; the graph must have the in-memory backend.
Outcome<std::vector<std::uint32_t>> build_peer_histogram(const PatternMatcher& m, const HopSpec& spec,
                                                         storage::InternedKey type);

}  // namespace tessel::graph::languages::cypher::pattern
