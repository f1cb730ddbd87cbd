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
      : store_(store), row_nodes_(store != nullptr ? store->row_node_list() : std::span<const std::uint32_t>()) {}

  // The node's row when the row after the last one found holds it; the next guess is then the row after.
  std::optional<std::uint32_t> take(std::uint32_t node) {
    if (next_ >= row_nodes_.size() || row_nodes_[next_] != node || store_->row_is_absent(next_)) return std::nullopt;
    return next_++;
  }

  // After a miss: the row the record gave (the next guess is the row after it), or none when the node holds
  // no present row of this segment.
  void resume_after(std::optional<std::uint32_t> row) { next_ = row ? *row + 1 : kNone; }

  // Whether `row` is a present row of this segment.
  bool holds_present(std::uint32_t row) const {
    return store_ != nullptr && row < store_->rows && !store_->row_is_absent(row);
  }

 private:
  static constexpr std::uint64_t kNone = UINT64_MAX;
  const ColumnStore* store_;
  std::span<const std::uint32_t> row_nodes_;
  std::uint64_t next_ = 0;
};

}  // namespace tessel::graph::storage::column_store
