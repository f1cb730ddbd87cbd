#pragma once

#include <cstdint>

// Kept with the scans, in the column store's namespace, so that readers of cells name it without the store's
// headers.
namespace tessel::graph::storage::column_store {

// A property key as stored in overflow records and schemas: the 64-bit value of an `InternedKey`.
using PropertyKey = std::uint64_t;

}  // namespace tessel::graph::storage::column_store
