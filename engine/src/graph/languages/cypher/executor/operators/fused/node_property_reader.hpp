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
#include "graph/storage/column_reads.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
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

  // The hash that the text hashes kept for the property's column give for the node, which is then what
  // `hash` answers; kNotTextHash when they give none (the node is gone, its value is not the text cell of a
  // present row of the store's first segment, or no hashes are kept for the column).
  std::uint64_t kept_hash(NodeIndex node);

  // The text hashes kept for the property's column in the store of `node`'s type, with the type and the
  // canonical key of the property; none when no hashes are kept for it or the node is gone.
  struct KeptHashes {
    storage::InternedKey node_type;
    storage::InternedKey property;
    std::shared_ptr<const storage::RowHashes> hashes;
  };
  std::optional<KeptHashes> kept_hashes(NodeIndex node);

  // Makes sure the store of `node`'s type keeps the text hashes of the property's column, hashing the column
  // on the query pool when it does not yet; readers that meet that column later take their hashes from it.
  // Nothing is kept when the deadline passes or the query is cancelled meanwhile (the failure is answered).
  executor::Status keep_text_hashes(const executor::CypherExecutor& ex, NodeIndex node);

 private:
  // The node's view with the current type's store; none for a node that is gone.
  std::optional<storage::NodeProperties> view(NodeIndex node);
  // Whether the node's value is the cell of `column_` at its row: a stored property of a present row of the
  // store's first segment.
  bool reads_first_segment_cell(const storage::NodeProperties& found) const;
  // The kept hash of a row of `column_`, or kNotTextHash.
  std::uint64_t kept_row_hash(std::uint32_t row) const;

  const dir_graph::DirGraph& graph_;
  storage::NodeRecordLookup records_;
  std::string_view property_;
  std::optional<storage::InternedKey> type_;
  std::string canonical_;
  storage::InternedKey key_;
  std::shared_ptr<const storage::column_store::ColumnStore> store_;
  // The rows of the store's first segment.
  storage::SegmentRows segment_;
  // The property's column in the store's first segment, where most rows live; none when the store keeps the
  // property in no column there.
  const storage::column_store::TypedColumn* column_ = nullptr;
  // The hashes the store keeps for `column_`; none when it keeps none.
  std::shared_ptr<const storage::RowHashes> row_hashes_;
  // The canonical name is a stored property, so a column-backed node's value is its column cell.
  bool reads_stored_cell_ = false;
};

}  // namespace tessel::graph::languages::cypher::statement
