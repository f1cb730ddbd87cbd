#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The persisted equality index bundles of a disk root's generations: written at a save, taken at the open.
namespace tessel::graph::io {

// Builds from the nodes every persisted index that a write has made stale, so that what the save writes
// describes the nodes it writes. Run before the save changes the storage's layout.
void rebuild_stale_persisted_indexes(dir_graph::DirGraph& graph);

// Writes into the staged generation the bundle of every declared equality index: one still served from the
// generation the graph reads is shared with it (its data files hard-linked when they are still the files
// mapped, else written from the mappings), a built one whose every key is a text is written from its map;
// an index holding other keys gets no bundle (the open builds it).
std::expected<void, std::string> write_property_index_bundles(const std::filesystem::path& stage,
                                                              const dir_graph::DirGraph& graph);

// Writes into the staged generation the bundle of every global index the graph serves (the save's refresh
// left each fresh): shared with the file it was read from or written to, or, when it was read in the legacy
// form, written again in the current one.
std::expected<void, std::string> write_global_index_bundles(const std::filesystem::path& stage,
                                                            const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
