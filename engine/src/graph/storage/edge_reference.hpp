#pragma once

#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {

// What every edge iterator yields. It borrows the record from the backend and is valid while the backend is
// held for reading.
struct EdgeReference {
  const EdgeRecord* record = nullptr;
  InternedKey connection_type;
  NodeIndex source = kNoIndex;
  NodeIndex target = kNoIndex;
  EdgeIndex index = kNoIndex;

  // The endpoint across the edge when it is walked in `direction`: the target going out, the source coming in.
  NodeIndex peer(Direction direction) const noexcept { return direction == Direction::Outgoing ? target : source; }
};

}  // namespace tessel::graph::storage
