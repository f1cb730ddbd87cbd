#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_text_hashes.hpp"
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
// type, since the nodes of a group element mostly share one. One reader serves one thread, within one read of
// the graph: it looks records up on the storage the graph held when the reader was made.
class NodePropertyReader {
 public:
  NodePropertyReader(const dir_graph::DirGraph& graph, std::string_view property);

  // The node's value under the property, as a property access would read it; Null for a node that is gone.
  datatypes::Value read(NodeIndex node);

  // A hash of `read(node)`: equal values hash alike. A text kept in the node type's columns is hashed where it
  // lies, without a copy, or taken from the hashes the type's store keeps for that column.
  std::uint64_t hash(NodeIndex node);

  // Makes sure the store of `node`'s type keeps the text hashes of the property's column, hashing the column
  // on the query pool when it does not yet; readers that meet that column later take their hashes from it.
  // Nothing is kept when the deadline passes or the query is cancelled meanwhile (the failure is answered).
  executor::Status keep_text_hashes(const executor::CypherExecutor& ex, NodeIndex node);

 private:
  // The node's view with the current type's store; none for a node that is gone.
  std::optional<storage::NodeProperties> view(NodeIndex node);

  const dir_graph::DirGraph& graph_;
  storage::NodeRecordLookup records_;
  std::string_view property_;
  std::optional<storage::InternedKey> type_;
  std::string canonical_;
  storage::InternedKey key_;
  std::shared_ptr<const storage::column_store::ColumnStore> store_;
  // The property's column in the store's first segment, where most rows live; none when the store keeps the
  // property in no column there.
  const storage::column_store::TypedColumn* column_ = nullptr;
  // The hashes the store keeps for `column_`; none when it keeps none.
  std::shared_ptr<const storage::column_store::RowHashes> row_hashes_;
  // The canonical name is a stored property, so a column-backed node's value is its column cell.
  bool reads_stored_cell_ = false;
};

}  // namespace tessel::graph::languages::cypher::statement
