#pragma once

#include <cstdint>

// Kept with the scans, in the column store's namespace, so that readers of cells name it without the store's
// headers.
namespace tessel::graph::storage::column_store {

// Room for `need` elements made ahead of pushes: only when the array has less, and then a quarter more, so
// that an estimate that creeps up from one run to the next does not copy the array each time.
template <class Array>
void reserve_ahead(Array& array, std::uint64_t need) {
  if (array.capacity() < need) array.reserve(need + need / 4);
}

}  // namespace tessel::graph::storage::column_store
