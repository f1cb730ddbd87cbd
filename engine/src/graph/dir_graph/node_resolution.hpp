#pragma once

#include <optional>

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::dir_graph {

// The node type key of a live node; none for an index past the end or a vacant slot. Answered from the slot
// itself, without copying the node's record.
std::optional<storage::InternedKey> node_type_key(const storage::GraphBackend& backend, std::uint32_t node);

}  // namespace tessel::graph::dir_graph
