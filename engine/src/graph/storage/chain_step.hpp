#pragma once

#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {

// One step along a chain from a live edge: its record, its endpoints and the next edge of the chain, read
// from the edge's slot in one lookup.
struct ChainStep {
  const EdgeRecord* record;
  NodeIndex source;
  NodeIndex target;
  EdgeIndex next;
};

}  // namespace tessel::graph::storage
