#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/indices.hpp"

// Values that name a node by its internal number (NodeRef) are turned into the node's title before they
// leave the engine, at any depth. A reference to a missing node, or one that leads back into a node whose
// title is being resolved, becomes Null. Values without references come back unchanged, uncopied.
// The load and the query result both resolve references, so this sits with the storage they read. The
// namespace is still the statement layer's, where results first needed it.
namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::languages::cypher::statement {

// One resolution pass over one graph's storage; its path is empty between top-level calls.
struct NodeRefContext {
  explicit NodeRefContext(const storage::GraphBackend& backend) : storage(&backend) {}
  std::vector<std::uint32_t> path;
  const storage::GraphBackend* storage;
  // The lowest usable address of the stack the pass runs on; 0 until it is read, and when it cannot be.
  std::uintptr_t stack_low = 0;
  bool stack_read = false;
};

// None: the value holds no reference and is kept as it is.
std::optional<datatypes::Value> resolve_node_refs(NodeRefContext& context, const datatypes::Value& value);
std::optional<datatypes::PropMap> resolve_prop_map_refs(NodeRefContext& context, const datatypes::PropMap& map);

// What a write stores for a value: a stored value names no node by its number, since the number would read
// as Null once the node is gone and as another node once a later node takes the slot. Every reference
// becomes the title of the node it names now, a reference to a node that is gone becomes Null, at any depth.
datatypes::Value without_node_refs(const storage::GraphBackend& backend, datatypes::Value value);

}  // namespace tessel::graph::languages::cypher::statement
