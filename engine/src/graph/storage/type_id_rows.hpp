#pragma once

#include <cstdint>
#include <optional>

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::storage {

struct DiskGraph;
class GraphBackend;
namespace column_store {
class ColumnStore;
}  // namespace column_store

// Where the ids of a type's nodes are read in place, for one pass over the type's members: the column store
// that holds the type on an in-memory or mapped graph, or on a disk graph whose slots name their rows. The
// type's id index keeps the plain texts of this store's id column where they lie, and a scan of the type's
// ids reads them there. The storage under the backend and the store are found once, when the reader is made,
// not once per member; a reader lives no longer than the read of the graph it was made for. Only reads
// shared state, so one reader may serve many threads side by side.
class TypeIdRows {
 public:
  // None on another storage (a fork, a disk graph that reads every id from a record made for it) or for a
  // type without a store.
  static std::optional<TypeIdRows> of(const GraphBackend& backend, InternedKey type);

  const column_store::ColumnStore& store() const noexcept { return *store_; }

  // The row of `node`'s id in the store: none when the node is not a row of the store or its record holds an
  // id of its own.
  std::optional<std::uint32_t> operator()(NodeIndex node) const noexcept {
    if (disk_ != nullptr) return disk_row(node);
    return record_row(records_(node));
  }

 private:
  TypeIdRows(const GraphBackend& backend, const column_store::ColumnStore& store, InternedKey type,
             const DiskGraph* disk)
      : records_(backend), store_(&store), type_(type), disk_(disk) {}

  std::optional<std::uint32_t> record_row(const NodeRecord* record) const noexcept {
    if (record == nullptr || record->node_type != type_ || !record->id().is_null()) return std::nullopt;
    const ColumnRow* row = record->column_row();
    if (row == nullptr) return std::nullopt;
    return row->row;
  }
  // On a disk graph a record that is not made yet is not made for the read: its slot says what it would be.
  std::optional<std::uint32_t> disk_row(NodeIndex node) const noexcept;

  NodeRecordLookup records_;
  const column_store::ColumnStore* store_;
  // The store's key in the backend's stores: a record is a row of the store exactly when it has a row and
  // this type, as the stores are keyed by node type.
  InternedKey type_;
  const DiskGraph* disk_;
};

}  // namespace tessel::graph::storage
