#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "graph/storage/scan/row_hashes.hpp"

namespace tessel::graph::storage::column_store {

class TypedColumn;

// Hashes of the text cells of a store's columns, kept with the store so that grouping many nodes by a text
// property reads one number per node instead of re-reading and re-hashing every text on each query.
//
// Invariant: an entry holds its column. A column held twice is copied before any write
// (`column_make_unique_for_write`; widening or restoring a kind installs a new column), so while an entry
// lives its column never changes, and no write, rollback included, can leave an entry that disagrees with
// the column it names. A column that only its entry still holds has been replaced in every store: such
// entries are released at the next lookup. Shared by a store and its copies; safe on any thread.
class ColumnTextHashes {
 public:
  ColumnTextHashes() = default;
  ColumnTextHashes(const ColumnTextHashes&) = delete;
  ColumnTextHashes& operator=(const ColumnTextHashes&) = delete;

  // The hashes kept for exactly this column object; null when none are kept.
  std::shared_ptr<const RowHashes> lookup(const TypedColumn* column) const;

  // Keeps `hashes` for `column` (unless another thread kept some first) and answers the kept ones.
  std::shared_ptr<const RowHashes> insert(std::shared_ptr<const TypedColumn> column,
                                          std::shared_ptr<const RowHashes> hashes);

  // How many columns have hashes kept.
  std::size_t size() const;

 private:
  void release_replaced() const;

  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::shared_ptr<const TypedColumn>, std::shared_ptr<const RowHashes>>> entries_;
};

}  // namespace tessel::graph::storage::column_store
