#pragma once

#include <cstdint>
#include <vector>

// Kept with the scans, in the column store's namespace, so that readers of cells name it without the store's
// headers.
namespace tessel::graph::storage::column_store {

// One hash per row of a column: the hash of the row's text cell, or kNotTextHash for a cell that is not a
// text (and for the rare text whose hash is that number), which the reader then hashes its own way.
using RowHashes = std::vector<std::uint64_t>;
inline constexpr std::uint64_t kNotTextHash = 0;

}  // namespace tessel::graph::storage::column_store
