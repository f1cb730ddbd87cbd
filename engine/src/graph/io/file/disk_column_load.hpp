#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/storage/column_store/column_kind.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/mapped_column_store.hpp"
#include "graph/storage/disk/written_array_identities.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

// Turning the column files of a disk graph's generation back into the graph's column stores: each file is
// mapped read-only and cut into one mapped store per node type, after every region the document names has
// been checked to lie inside the file, so no later read can leave it.
namespace tessel::graph::io {

// The whole file mapped shared and read-only (an empty file has no mapping and the length 0); pages another
// process cuts off read as zeros rather than ending the process. Texts: "opening '<path>': <cause>",
// "memory-mapping '<path>': <cause>".
std::expected<std::shared_ptr<const storage::mapped::MappedFile>, IoError> mmap_column_file_readonly(
    const std::filesystem::path& path);

// "int64", "float64", "uniqueid", "bool", "date", "timestamp", "string" (exactly); anything else:
// "column type tag '<tag>' is not one this version of tessel knows".
std::expected<storage::column_store::ColumnKind, std::string> parse_column_kind(std::string_view tag);

// One mapped store per type of the document that has a file, in the order of `types`. Texts: the mapping's
// after "reading '<segment_dir>/columns_meta.json': " for a file the document names, "column file '<path>' holds <n> bytes but the metadata for type '<type>' needs <end>",
// "reading '<segment_dir>/columns_meta.json': disk graph column metadata for type '<type>' is unreadable:
// <reason>", and, when `validate_text` is set, "reading '<path>': " followed by the region validation's.
// Every store holds the pin of the generation `segment_dir` lies in, or `holder` when one is given (what keeps
// a directory outside any disk graph in place while its files are mapped). A file that `listed` (the list of
// the generation the document lies in, the document among its records) vouches for was checked by the save
// that wrote it: its checksum and texts are not read again.
std::expected<std::vector<std::pair<std::string, std::shared_ptr<const storage::column_store::MappedColumnStore>>>, IoError>
read_disk_column_metadata(const std::filesystem::path& segment_dir, const Envelope& document, bool validate_text,
                          std::shared_ptr<const void> holder = nullptr,
                          const storage::disk::ListedFiles* listed = nullptr);

// The column store of a type over its mapped store as an open installs it: nothing written over the
// mapping yet, the patches the file holds in its own columns.
std::shared_ptr<storage::column_store::ColumnStore> column_store_over_mapping(
    std::shared_ptr<const storage::column_store::MappedColumnStore> mapped);

// Installs a column store over each mapped store of the generation directory's document (none without a
// document), under its type, with the type's schema holding the mapped keys. Validation of the text
// regions is skipped when TESSEL_SKIP_UTF8_VALIDATION is set. The sidecars the document lists are then
// decoded for the types without a mapped store.
std::expected<void, IoError> load_disk_column_stores(const std::filesystem::path& generation_dir, dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
