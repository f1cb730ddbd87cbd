/*
 * Adds up what each store in the map estimates for itself; a store held under two keys counts
 * twice.
 */
#include "graph/storage/column_store_sums.hpp"

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage {

std::uint64_t sum_column_store_memory(const ColumnStoreMap& stores) {
  std::uint64_t total = 0;
  for (const auto& [key, store] : stores)
    if (store) total += store->memory_estimate();
  return total;
}

}  // namespace tessel::graph::storage
