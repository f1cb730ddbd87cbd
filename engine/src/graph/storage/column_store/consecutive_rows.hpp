#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage::column_store {

// Finds the rows of a scan's nodes from a segment's row -> node list instead of their records. Nodes of a
// type mostly hold consecutive rows in node order, so the row after the last one found is tried first: a
// present row that the list gives to the node is its row (the list names the holder of every present row,
// see `ColumnStore::row_nodes`). A miss tells nothing; the caller reads the record and says where it was.
class ConsecutiveRows {
 public:
  // `store` may be null: every guess then misses.
  explicit ConsecutiveRows(const ColumnStore* store)
      : store_(store),
        row_nodes_(store != nullptr ? store->row_node_list() : std::span<const std::uint32_t>()),
        absent_(store != nullptr ? std::span<const std::uint8_t>(store->absent_rows) : std::span<const std::uint8_t>()) {}

  // Whether the row after the last one found holds the node: `found` is then that row, and the next guess the
  // row after it. Called once per scanned node, so the lists are read through spans held here (valid while
  // the store is, which a read does not change) and the row comes back through `found`, not an optional:
  // both keep the scan loop's state in registers.
  bool take(std::uint32_t node, std::uint32_t& found) {
    const std::uint64_t row = next_;
    if (row >= row_nodes_.size() || row_nodes_[row] != node || (row < absent_.size() && absent_[row] != 0))
      return false;
    next_ = row + 1;
    found = static_cast<std::uint32_t>(row);
    return true;
  }

  // After a miss: the row the record gave (the next guess is the row after it), or none when the node holds
  // no present row of this segment.
  void resume_after(std::optional<std::uint32_t> row) { next_ = row ? *row + 1 : kNone; }

  // Whether `row` is a present row of this segment. Asked of the store, not of the lists held here: neither
  // need be as long as the segment (the row -> node list is empty while it is not kept in full, and the absent
  // flags of a store over a mapping stop at the last row a removal marked).
  bool holds_present(std::uint32_t row) const {
    return store_ != nullptr && row < store_->rows && !store_->row_is_absent(row);
  }

 private:
  static constexpr std::uint64_t kNone = UINT64_MAX;
  const ColumnStore* store_;
  std::span<const std::uint32_t> row_nodes_;
  // The store's absent-row flags (`ColumnStore::row_is_absent`).
  std::span<const std::uint8_t> absent_;
  std::uint64_t next_ = 0;
};

}  // namespace tessel::graph::storage::column_store
