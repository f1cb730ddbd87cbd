#include "graph/storage/column_reads.hpp"

#include <span>
#include <variant>

#include "graph/storage/column_store/cell_time.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/type_schema.hpp"

namespace tessel::graph::storage {

namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint32_t kNanosPerMicro = 1'000;

using column_store::ColumnKind;
using column_store::ColumnStore;

// Only the typed layer holds the store's cells: nothing beneath it could answer for a null typed cell.
bool typed_layer_is_whole(const ColumnStore& store) {
  return store.next == nullptr && store.mapped_base == nullptr && store.overflow_offsets == nullptr &&
         store.overflow_data == nullptr;
}

}  // namespace

bool schema_has_column(const column_store::TypeSchema& schema, InternedKey key) {
  return schema.slot_of(key.value).has_value();
}

std::optional<std::int64_t> column_timestamp_micros(const ColumnStore& store, const column_store::TypedColumn& column,
                                                    std::uint32_t row) {
  if (column.kind() != ColumnKind::timestamp || !typed_layer_is_whole(store)) return std::nullopt;
  if (row >= store.rows || store.row_is_absent(row)) return std::nullopt;
  const auto& cells = std::get<static_cast<std::size_t>(ColumnKind::timestamp)>(column.cells());
  const std::span<const std::int64_t> values = cells.values.as_span();
  const std::span<const std::uint8_t> nulls = cells.nulls.as_span();
  if (row >= values.size() || row >= nulls.size() || nulls[row] != 0) return std::nullopt;
  const std::int64_t micros = values[row];
  if (!column_store::timestamp_from_micros(micros)) return std::nullopt;
  return micros;
}

std::optional<std::int64_t> timestamp_whole_micros(const datatypes::LocalDateTime& timestamp) {
  if (timestamp.frac >= kNanosPerSecond || timestamp.frac % kNanosPerMicro != 0) return std::nullopt;
  return column_store::timestamp_to_micros(timestamp);
}

}  // namespace tessel::graph::storage
