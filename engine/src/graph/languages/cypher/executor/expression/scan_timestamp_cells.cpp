/*
 * Reads a timestamp cell straight from a store column and turns a query value into the same kind
 * of microsecond count, so that a scan can compare the two as integers.
 */
#include "graph/languages/cypher/executor/expression/scan_timestamp_cells.hpp"

#include "graph/storage/column_reads.hpp"

namespace tessel::graph::languages::cypher::executor {

std::optional<std::int64_t> stored_timestamp_micros(const ResolvedSlot& slot, const ScanNodeHandle& handle) {
  // The record pointer is only tested here; store and column are dereferenced below.
  if (slot.kind != SlotKind::Property || slot.column == nullptr || handle.record == nullptr || handle.store == nullptr)
    return std::nullopt;
  return storage::column_timestamp_micros(*handle.store, *slot.column, handle.row);
}

std::optional<std::int64_t> whole_micros_of(const datatypes::Value& value) {
  if (!value.is(datatypes::ValueKind::Timestamp)) return std::nullopt;
  return storage::timestamp_whole_micros(value.as_timestamp());
}

}  // namespace tessel::graph::languages::cypher::executor
