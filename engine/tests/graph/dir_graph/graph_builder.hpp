#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph::testing {

using datatypes::Value;
using Props = std::vector<std::pair<std::string, Value>>;

// The interned key of a type, label or property name.
inline constexpr auto key = InternedKey::from_name;

// Adds a node with row-form properties and lists it in the type index, as the batch loaders do.
inline NodeIndex add_node(DirGraph& graph, const std::string& type, Value id, Value title, const Props& props = {}) {
  storage::NodeRecord record;
  record.set_id(std::move(id));
  record.set_title(std::move(title));
  record.node_type = graph_intern(graph, type);
  storage::PropertyMap map;
  for (const auto& [name, value] : props) map[graph_intern(graph, name)] = value;
  record.properties = std::move(map);
  const NodeIndex node = storage::storage_add_node(graph_backend_for_write(graph), std::move(record));
  storage::disk::type_indices_push(graph_type_indices_for_write(graph), type, node);
  return node;
}

// Adds an edge without properties.
inline void add_edge(DirGraph& graph, NodeIndex from, NodeIndex to, const std::string& type) {
  storage::EdgeRecord record;
  record.connection_type = graph_intern(graph, type);
  storage::storage_add_edge(graph_backend_for_write(graph), from, to, std::move(record));
}

// A list of names written as a brace list of literals.
inline std::vector<std::string> names(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Sets (or, with none, removes) a row-form property of a node in place.
inline void set_property(DirGraph& graph, NodeIndex node, const std::string& name, std::optional<Value> value) {
  storage::MemoryGraph& memory = storage::memory_graph_for_write_or_fault(graph_backend_for_write(graph));
  storage::PropertyMap& map = *memory.graph.node_mut(node)->property_map();
  const InternedKey key = graph_intern(graph, name);
  if (value) {
    map[key] = std::move(*value);
  } else {
    map.erase(key);
  }
}

// Attaches a fresh, empty change-record list to the graph's storage, as a statement that can roll back does.
// A fork keeps its own list, so that writing through it does not fold it.
inline void attach_change_records(DirGraph& graph) {
  if (storage::ForkOverlay* fork = storage::storage_fork_for_write(graph_backend_for_write(graph))) {
    fork->change_records.emplace();
    return;
  }
  storage::memory_graph_for_write_or_fault(graph_backend_for_write(graph)).change_records.emplace();
}

// The records of the attached list (the list must be attached).
inline const storage::ChangeRecordJournal& change_records(DirGraph& graph) {
  return storage::storage_change_records_mut(graph_backend_for_write(graph))->records;
}

inline SharedGraph shared(DirGraph graph) { return std::make_shared<DirGraph>(std::move(graph)); }

}  // namespace tessel::graph::dir_graph::testing
