#pragma once

#include <cstdint>
#include <optional>

#include "datatypes/temporal.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

namespace column_store {
class ColumnStore;
class TypedColumn;
class TypeSchema;
}  // namespace column_store

// Reads of a node type's columns for operators that test cells in place: what a cell holds, asked without the
// store's layers and cell layouts, which stay the column store's own.

// Whether the type's schema has a column for the property's key.
bool schema_has_column(const column_store::TypeSchema& schema, InternedKey key);

// The timestamp cell of `column` (a column of `store`) at `row` as microseconds since 1970-01-01T00:00:00.
// Trusted only where the typed cell alone decides the property: a store of one in-memory segment with no
// mapped base and no overflow bag beneath its columns. None otherwise, for a column of another kind, a row
// beyond the store, an absent row or a null cell, and for a count that names no representable timestamp
// (the property read gives null for it).
std::optional<std::int64_t> column_timestamp_micros(const column_store::ColumnStore& store,
                                                    const column_store::TypedColumn& column, std::uint32_t row);

// A timestamp as such a count, when its fraction is a whole number of microseconds (so that the count orders
// it exactly among stored cells); none otherwise.
std::optional<std::int64_t> timestamp_whole_micros(const datatypes::LocalDateTime& timestamp);

}  // namespace tessel::graph::storage
