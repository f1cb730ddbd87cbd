#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage::column_store {

// An overflow bag ready to be written: offsets as little-endian u64 bytes, and the records.
struct OverflowSection {
  std::vector<std::uint8_t> offsets;
  std::vector<std::uint8_t> data;
};

// Rebuilds a bag keeping, per row, only the complete entries that `drop(row, key)` does not reject,
// byte for byte. The result starts at offset 0 and has one offset more than the rows the old offsets
// describe; a row whose entries all went keeps a record holding the count 0, an empty record stays empty
// and offsets pointing outside the data read as empty records.
OverflowSection rebuild_overflow_bag(std::span<const std::uint8_t> offsets, std::span<const std::uint8_t> data,
                                     const std::function<bool(std::uint32_t, PropertyKey)>& drop);

// The store's bag to write: unchanged when the store has no property columns and no explicit nulls,
// else without the entries whose cells the typed layer decides. None without a bag.
std::expected<std::optional<OverflowSection>, mapped::IoError> column_store_overflow_section(const ColumnStore& store);

// Appends the bag as the two packed records "__overflow_offsets__" and "__overflow_data__" (tag "raw").
void column_store_write_overflow_packed(std::vector<std::uint8_t>& out, const std::optional<OverflowSection>& bag);

}  // namespace tessel::graph::storage::column_store
