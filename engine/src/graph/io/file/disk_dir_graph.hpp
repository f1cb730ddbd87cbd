#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "error/io_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// A disk-mode graph container saved into and opened from its root directory. Beside the topology that the
// disk graph writes itself, a generation holds the container's metadata record ("metadata.json"), the names
// of its keys ("interner.bin.zst"; generations written before it hold "interner.json") and the node columns
// ("seg_000/type_columns" with "seg_000/columns_meta.json").
namespace tessel::graph::io {

// Publishes the graph as the next generation of its root. The rows of removed nodes are dropped from the
// column stores (dead_rows.hpp) and nodes whose properties are not yet in column rows are moved into them
// first; "metadata.json" is the last file written. Texts: "save_disk requires disk mode", "DiskGraph save failed: a node
// keeps its properties outside the column stores" (a type without a schema), the disk graph's save texts,
// "unified columns write failed: ...", "column sidecar write failed: ...", "Failed to write column metadata:
// ...", and "Failed to write '<file>': ..." for the container's own files. Once published, the graph's
// column stores and id index are re-mapped onto the new generation (generation_remap.hpp), its warnings on
// standard error.
std::expected<std::filesystem::path, std::string> save_disk_dir_graph(dir_graph::DirGraph& graph);

// Opens the generation "CURRENT" names (the root itself without one) as a graph in disk mode: the mapped
// topology, a record per live node (its id, title and properties read from its column row) and per live
// edge, the metadata record and the names. Texts: "Directory does not contain a valid disk graph (missing
// disk_graph_meta.json)", the storage-mode refusal, "reading '<file>': ...", "<file> is not valid JSON:
// ...", and those of the topology and column loads.
// The index caches of the generation (disk_index_load.hpp) are used only where they describe the graph
// exactly; the type connectivity file is read only with TESSEL_EAGER_TYPE_CONNECTIVITY. With
// TESSEL_LOAD_TIMING the stages "metadata_json", "interner_load", "disk_graph_load", "type_indices_load",
// "id_indices_load", "type_connectivity_load" (eager only) and "load_disk_dir_total" print their timing lines.
// `record_budget` is the graph's record budget (none: the disk graph's default), set before the open's own
// reads of records (schemas, declared indexes, sidecar checks), which it then bounds too.
std::expected<dir_graph::SharedGraph, error::IoError> load_disk_graph_dir(
    const std::filesystem::path& root, std::optional<std::size_t> record_budget = std::nullopt);

}  // namespace tessel::graph::io
