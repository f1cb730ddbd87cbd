#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace tessel::graph::storage::column_store {
class TypedColumn;
}

namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

// Reads one property of many nodes: the name's alias step, key and column store are worked out once per node
// type, since the nodes of a group element mostly share one. One reader serves one thread.
class NodePropertyReader {
 public:
  NodePropertyReader(const dir_graph::DirGraph& graph, std::string_view property) : graph_(graph), property_(property) {}

  // The node's value under the property, as a property access would read it; Null for a node that is gone.
  datatypes::Value read(NodeIndex node);

  // A hash of `read(node)`: equal values hash alike. A text kept in the node type's columns is hashed where it
  // lies, without a copy.
  std::uint64_t hash(NodeIndex node);

 private:
  // The node's view with the current type's store; none for a node that is gone.
  std::optional<storage::NodeProperties> view(NodeIndex node);

  const dir_graph::DirGraph& graph_;
  std::string_view property_;
  std::optional<storage::InternedKey> type_;
  std::string canonical_;
  storage::InternedKey key_;
  std::shared_ptr<const storage::column_store::ColumnStore> store_;
  // The property's column in the store's first segment, where most rows live; none when the store keeps the
  // property in no column there.
  const storage::column_store::TypedColumn* column_ = nullptr;
  // The canonical name is a stored property, so a column-backed node's value is its column cell.
  bool reads_stored_cell_ = false;
};

}  // namespace tessel::graph::languages::cypher::statement
