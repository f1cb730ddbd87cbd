#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/storage/scan/column_kind.hpp"

namespace tessel::graph::storage::column_store {

// "int64", "float64", "uniqueid", "bool", "date", "timestamp", "string", "mixed".
std::string_view column_kind_name(ColumnKind kind);

// The kind a column named `name` is created with (ASCII case-insensitive, whole text): the aliases
// "boolean", "datetime" and "unknown" give bool, date and string; any other text gives mixed.
ColumnKind column_kind_for_create(std::string_view name);

// The canonical kind name of `name`, or none for "mixed", "unknown" and every unknown text.
std::optional<std::string_view> column_kind_from_name(std::string_view name);

// What a new column is for: a property column, or an id column and the target of a widening.
enum class KindPurpose : std::uint8_t { property, id_or_widen };

// The kind name a new column takes to hold `value` first. `Null` gives "unknown" for a property column
// (a string column holding nulls) and "mixed" otherwise.
std::string_view column_kind_for_value(const datatypes::Value& value, KindPurpose purpose);

// Whether a timestamp is a whole number of microseconds that a "timestamp" column can hold.
bool timestamp_fits_column(const datatypes::LocalDateTime& timestamp);

// Whether a column of `kind` takes `value` as it is (`Null` included); "mixed" takes everything.
bool column_kind_accepts(ColumnKind kind, const datatypes::Value& value);

// The kind a recorded dtype widens to when a value of another dtype arrives: "mixed" for int64 meeting
// float64 either way round, and for a recorded "mixed" meeting int64 or float64; none otherwise.
std::optional<std::string_view> column_kind_widen(std::string_view recorded, std::string_view incoming);

}  // namespace tessel::graph::storage::column_store
