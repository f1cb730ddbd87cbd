#include "graph/languages/cypher/executor/expression/scan_timestamp_cells.hpp"

#include "graph/storage/column_store/cell_time.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::languages::cypher::executor {

using storage::column_store::ColumnKind;
using storage::column_store::ColumnStore;

namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint32_t kNanosPerMicro = 1'000;

// Only the typed layer holds the store's cells: nothing beneath it could answer for a null typed cell.
bool typed_layer_is_whole(const ColumnStore& store) {
  return store.next == nullptr && store.mapped_base == nullptr && store.overflow_offsets == nullptr &&
         store.overflow_data == nullptr;
}

}  // namespace

std::optional<std::int64_t> stored_timestamp_micros(const ResolvedSlot& slot, const ScanNodeHandle& handle) {
  if (slot.kind != SlotKind::Property || slot.column == nullptr || handle.record == nullptr || handle.store == nullptr)
    return std::nullopt;
  if (slot.column->kind() != ColumnKind::timestamp || !typed_layer_is_whole(*handle.store)) return std::nullopt;
  const std::uint32_t row = handle.row;
  if (row >= handle.store->rows || handle.store->row_is_absent(row)) return std::nullopt;
  const auto& cells = std::get<static_cast<std::size_t>(ColumnKind::timestamp)>(slot.column->cells());
  const std::span<const std::int64_t> values = cells.values.as_span();
  const std::span<const std::uint8_t> nulls = cells.nulls.as_span();
  if (row >= values.size() || row >= nulls.size() || nulls[row] != 0) return std::nullopt;
  const std::int64_t micros = values[row];
  if (!storage::column_store::timestamp_from_micros(micros)) return std::nullopt;
  return micros;
}

std::optional<std::int64_t> whole_micros_of(const datatypes::Value& value) {
  if (!value.is(datatypes::ValueKind::Timestamp)) return std::nullopt;
  const datatypes::LocalDateTime& timestamp = value.as_timestamp();
  if (timestamp.frac >= kNanosPerSecond || timestamp.frac % kNanosPerMicro != 0) return std::nullopt;
  return storage::column_store::timestamp_to_micros(timestamp);
}

}  // namespace tessel::graph::languages::cypher::executor
