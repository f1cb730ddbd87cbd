#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/storage/column_store/column_store.hpp"

// The column sidecar of a node type whose store no column file can hold (a column of values of several
// kinds, ids or titles of another kind): the store packed whole behind the head "TSLCOLv2" and its u32 row
// count, compressed, as "columns.zst" in a directory under "columns" of the generation.
namespace tessel::graph::io {

// Writes the sidecar of a type into the generation directory; answers its directory relative to it
// ("columns/" and the 16 hex digits of the type name's key). Texts: "column sidecar write failed: <cause>".
std::expected<std::string, std::string> write_column_sidecar(const std::filesystem::path& generation_dir,
                                                             std::string_view type_name,
                                                             const storage::column_store::ColumnStore& store,
                                                             const storage::StringInterner& names);

// Decodes every sidecar the document lists into an in-memory store of its type, unless the type already
// has one. Texts: "column metadata names a sidecar outside 'columns/': '<path>'", the retired-format text
// for a head other than "TSLCOLv2", "column sidecar '<file>' is truncated", and the decoder's.
std::expected<void, IoError> load_listed_column_sidecars(const std::filesystem::path& generation_dir,
                                                         const Envelope& document, dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
