#pragma once

#include <cstdint>

#include "graph/storage/memory_graph.hpp"

// The memory of a set of column stores, for callers that budget a copy of them.
namespace tessel::graph::storage {

// The sum of the memory estimates of every store in the map; 0 for an empty map. A null entry counts nothing.
std::uint64_t sum_column_store_memory(const ColumnStoreMap& stores);

}  // namespace tessel::graph::storage
