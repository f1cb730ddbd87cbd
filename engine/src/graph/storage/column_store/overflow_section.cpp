/*
 * Turns a store's overflow bag into bytes for a packed section. The bag is fetched from the store,
 * then copied whole or filtered row by row, and the result is appended as two records. Filtering
 * writes data and offsets in step, so row r always spans offsets r to r + 1.
 */
#include "graph/storage/column_store/overflow_section.hpp"

#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/packed_codec.hpp"

namespace tessel::graph::storage::column_store {

OverflowSection rebuild_overflow_bag(std::span<const std::uint8_t> offsets, std::span<const std::uint8_t> data,
                                     const std::function<bool(std::uint32_t, PropertyKey)>& drop) {
  OverflowSection section;
  append_le<std::uint64_t>(section.offsets, 0);
  const std::size_t count = offsets.size() / 8;
  if (count < 2) return section;
  for (std::size_t row = 0; row + 1 < count; ++row) {
    const auto start = load_le<std::uint64_t>(offsets.data() + row * 8);
    const auto end = load_le<std::uint64_t>(offsets.data() + row * 8 + 8);
    if (end > start && end <= data.size()) {
      const auto record = data.subspan(start, end - start);
      // Kept as an index, not a pointer, because the appends below may reallocate the vector.
      const std::size_t count_at = section.data.size();
      // Holds the place of the entry count, which is known only after the walk.
      append_le<std::uint16_t>(section.data, 0);
      std::uint16_t kept = 0;
      overflow_record_walk(record, [&](const OverflowEntry& entry) {
        if (!drop(static_cast<std::uint32_t>(row), entry.key)) {
          append_bytes(section.data, record.subspan(entry.start, entry.end - entry.start));
          ++kept;
        }
        return true;
      });
      std::memcpy(section.data.data() + count_at, &kept, 2);
    }
    // Runs for skipped rows too, so row numbers stay aligned. With old offsets 0, 12, 12 and one
    // 4-byte entry kept in row 0, the new offsets are 0, 6, 6.
    append_le<std::uint64_t>(section.offsets, section.data.size());
  }
  return section;
}

std::expected<std::optional<OverflowSection>, mapped::IoError> column_store_overflow_section(const ColumnStore& store) {
  auto parts = store.overflow_parts();
  if (!parts) return std::unexpected(parts.error());
  if (!*parts) return std::nullopt;
  const auto [offsets, data] = **parts;
  if (store.columns.empty() && store.explicit_nulls == nullptr) {
    return OverflowSection{{offsets.begin(), offsets.end()}, {data.begin(), data.end()}};
  }
  return rebuild_overflow_bag(offsets, data,
                              [&](std::uint32_t row, PropertyKey key) { return store.column_has_value(row, key); });
}

void column_store_write_overflow_packed(std::vector<std::uint8_t>& out, const std::optional<OverflowSection>& bag) {
  // Nothing is appended without a bag, so the section's leading column count must include these
  // two records only when one is present.
  if (!bag) return;
  append_packed_record(out, "__overflow_offsets__", "raw", bag->offsets);
  append_packed_record(out, "__overflow_data__", "raw", bag->data);
}

}  // namespace tessel::graph::storage::column_store
