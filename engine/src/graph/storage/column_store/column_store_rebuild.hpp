#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/mapped_column_store.hpp"

namespace tessel::graph::storage::column_store {

// A new single-segment store holding every row of the chain in fresh heap columns whose kinds are
// inferred from the values (a key whose values disagree becomes "mixed"); no mapped base, no overflow
// bag, no explicit nulls. Absent rows stay absent and rows keep their numbers.
ColumnStore column_store_fold_overlay(const ColumnStore& store, const DeclaredKinds& declared,
                                      const StringInterner& names);

// A new single-segment store holding the rows `rows` of the chain in that order, as rows 0, 1, 2, ...: each
// one's id, title and properties, in columns of the kinds the store's own have (for a column holding no
// value over a mapped base, the kind that base records), or "mixed" where the copied values disagree with
// that kind (segments of a chain may), so that every value is copied as it is. The new rows are all
// present; the row -> node list is the caller's.
ColumnStore column_store_copy_rows(const ColumnStore& store, std::span<const std::uint32_t> rows,
                                   const StringInterner& names);

// Whether every property column can be saved through the kinds the mapped file records.
bool column_store_kinds_match_mapping(const ColumnStore& store, const MappedColumnStore& mapping);

// The key's column; with an expected kind, a column of another kind counts only when it holds a value.
SharedColumn column_for_kind(const ColumnStore& store, PropertyKey key, std::optional<std::string_view> expected_kind);

}  // namespace tessel::graph::storage::column_store
