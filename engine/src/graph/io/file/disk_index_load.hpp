#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/file/index_sidecars.hpp"
#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/type_index.hpp"

// The index caches a disk generation may hold, put to use while it opens. Each is taken only when it
// describes the opened graph exactly; otherwise it is dropped without a word and the index comes from the
// nodes, as it would without the file. So a stale, damaged or hostile cache costs time, never an answer.
namespace tessel::graph::io {

// The graph's node type index for the opened topology: served in place from the generation's
// `type_indices.bin` when it lists exactly the live nodes of each type; else from `type_indices.bin.zst` when
// that file is absent or not one (shorter than its header, another magic) and the cache lists them; else
// from the node slots. A `type_indices.bin` whose content the open refuses fails the open with its refusal
// (see disk_type_index_open); one that lists other nodes is passed over.
std::expected<storage::disk::TypeIndices, error::IoError> open_type_indices(const std::filesystem::path& generation,
                                                                           const storage::StringInterner& names,
                                                                           const storage::disk::DiskTopology& topology);

// Installs the integer id tables of the generation's `id_indices.bin.zst` as the graph's id indexes when
// every table is exactly the ids of its type's nodes: as many entries as the type has nodes, each node's id
// the integer the table names it under. The graph's node type index must be in place.
void install_id_indices_cache(const std::filesystem::path& generation, dir_graph::DirGraph& graph);

// Serves the graph's id indexes from the generation's `id_indices.bin` when it opens intact and each entry
// holds exactly the nodes of its type (as many ids as the type has nodes, every integer or int64 entry's
// node a live node of the type); whether it did. A damaged or foreign file is passed over.
bool install_id_index_file(const std::filesystem::path& generation, dir_graph::DirGraph& graph);

// Installs the generation's `type_connectivity.bin.zst` as the graph's type connectivity when none is known
// yet and the file reads, is not empty and is not stale. An open asks for it only when
// TESSEL_EAGER_TYPE_CONNECTIVITY is in the environment (any value): otherwise the list is counted from the
// edges when first wanted.
void install_type_connectivity_cache(const std::filesystem::path& generation, const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
