#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/column_store_ref.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/property_read.hpp"
#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage {

// Reads of one row of a node type's column store, as node views need them. `row` counts over the whole
// chain of segments; each read first walks to the segment that holds the row.

PropertyRead column_row_get(const column_store::ColumnStore& store, std::uint32_t row, InternedKey key);
column_store::StrView column_row_get_str(const column_store::ColumnStore& store, std::uint32_t row, InternedKey key);
// The title: the segment's title column when it has one, else its mapped base's title of the row.
std::optional<datatypes::Value> column_row_title(const column_store::ColumnStore& store, std::uint32_t row);
column_store::StrView column_row_title_str(const column_store::ColumnStore& store, std::uint32_t row);
// The id: the segment's mapped base first, and only without one its id column.
std::optional<datatypes::Value> column_row_id(const column_store::ColumnStore& store, std::uint32_t row);
column_store::StrView column_row_id_str(const column_store::ColumnStore& store, std::uint32_t row);
// The non-null typed cells of the row, then the overflow entries whose keys have no column.
std::vector<std::pair<InternedKey, datatypes::Value>> column_row_properties(const column_store::ColumnStore& store,
                                                                            std::uint32_t row);
// The same with `overrides` merged in (an override replaces the stored value of its key, or is appended);
// none for a row beyond the chain or marked absent.
std::optional<std::vector<std::pair<InternedKey, datatypes::Value>>> column_row_properties(
    const column_store::ColumnStore& store, std::uint32_t row,
    std::span<const std::pair<InternedKey, datatypes::Value>> overrides);

}  // namespace tessel::graph::storage
