/*
 * Keeps row hashes in a list searched by column object, under one mutex, dropping entries of
 * abandoned columns before each search or count.
 */
#include "graph/storage/column_store/column_text_hashes.hpp"

#include <algorithm>

#include "graph/storage/column_store/typed_column.hpp"

namespace tessel::graph::storage::column_store {

// Call with `mutex_` held. A use count of 1 is the entry's own hold.
void ColumnTextHashes::release_replaced() const {
  std::erase_if(entries_, [](const auto& entry) { return entry.first.use_count() == 1; });
}

std::shared_ptr<const RowHashes> ColumnTextHashes::lookup(const TypedColumn* column) const {
  std::lock_guard lock(mutex_);
  release_replaced();
  for (const auto& [kept, hashes] : entries_)
    if (kept.get() == column) return hashes;
  return nullptr;
}

std::shared_ptr<const RowHashes> ColumnTextHashes::insert(std::shared_ptr<const TypedColumn> column,
                                                          std::shared_ptr<const RowHashes> hashes) {
  std::lock_guard lock(mutex_);
  release_replaced();
  // Two threads may hash one column at the same time; the first to arrive is kept, so callers
  // should go on with the answer, not with what they passed.
  for (const auto& [kept, earlier] : entries_)
    if (kept == column) return earlier;
  entries_.emplace_back(std::move(column), hashes);
  return hashes;
}

std::size_t ColumnTextHashes::size() const {
  std::lock_guard lock(mutex_);
  release_replaced();
  return entries_.size();
}

}  // namespace tessel::graph::storage::column_store
