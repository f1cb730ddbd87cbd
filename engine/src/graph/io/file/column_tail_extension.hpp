#pragma once

#include <optional>
#include <string_view>

#include "graph/io/file/unified_columns.hpp"

// The column file of a type whose store was mapped from its file and has changed since: the new file is
// assembled from the old file's bytes, borrowed from the mapping, for the mapped rows, followed by the
// rows appended since, with fills where one side has no data. Only the columns the store holds values of
// its own for are rebuilt in memory.
namespace tessel::graph::io {

// The extended file of the store, or none when the store is not one this assembly can hold exactly: no
// mapped base, rows marked absent, cells nulled over the mapping, an id or title changed on mapped rows,
// an overflow bag, a column of mixed kinds or of a kind other than the one the file records, or a
// continuation with segments of its own. The caller then encodes the store another way.
std::optional<EncodedTypeColumns> extend_mapped_columns(std::string_view type_name,
                                                        const storage::column_store::ColumnStore& store);

}  // namespace tessel::graph::io
