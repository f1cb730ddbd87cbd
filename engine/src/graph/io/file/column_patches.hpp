#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/unified_columns.hpp"
#include "graph/storage/column_store/column_store.hpp"

// Column patches: the cells of a type that changed since its column file was written, appended to that
// file's tail by a save that keeps the file (shared with the generations that read it, which never read
// past the length their document records). The load turns them back into the store's own columns.
namespace tessel::graph::io {

// Checks the patches of `meta` (rows strictly increasing and below the row count, lengths that fit the kind,
// end offsets that rise and stay in the data, the kind of a column the file already holds, valid text when
// `validate_text`) and fills `store.patches`. The text is the reason, without the file's name.
std::expected<void, std::string> read_column_patches(const ColumnTypeMeta& meta,
                                                     storage::column_store::MappedColumnStore& store,
                                                     bool validate_text);

// Writes the cells of the base's patches into the store's own columns and gives the store a copy of its
// base that remembers the columns they became.
void apply_column_patches(storage::column_store::ColumnStore& store);

struct ColumnPatchPlan {
  ColumnTypeMeta meta;         // the mapped file's regions as they are, with the patches of the store now
  std::vector<Chunk> appended;  // what goes at the file's tail, from `file_length` on
  std::uint64_t appended_len = 0;
};

// The save's road for a store over its mapped file whose changes are only cells of its rows, as patches at
// the tail of a file now `file_length` bytes long. None when the road does not fit: rows added or removed,
// nulls set over the file, an id, title or bag of its own, a column of no single kind or of another kind than
// the file's, a column whose changed rows are over a quarter of the type's, or a file whose bytes nobody reads
// any more would outgrow those read; the caller then writes the file afresh.
std::optional<ColumnPatchPlan> plan_column_patches(std::string_view type_name,
                                                   const storage::column_store::ColumnStore& store,
                                                   std::uint64_t file_length);

}  // namespace tessel::graph::io
