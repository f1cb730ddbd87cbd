#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/writer_lock.hpp"

// Creating a disk graph: a root directory whose first generation, an empty graph, is published before the
// caller gets the graph, so the directory opens as a disk graph from the first moment. The new graph is a
// writer of its root: it holds the writer lock and writes into its own working directory, so no array file
// that a root already holds is ever truncated or written over.
namespace tessel::graph::storage::disk {

// What creation does where a root already holds a graph ("CURRENT" or "disk_graph_meta.json" present).
enum class ExistingRoot : std::uint8_t {
  refuse,   // fail, touching nothing
  replace,  // publish an empty generation over it; older generations stay until pruned
};

// Writes the complete graph directory of an empty graph (at least "metadata.json" and
// "disk_graph_meta.json") into a staging directory; an error is the message creation fails with.
using DiskSeedWriter = std::function<std::expected<void, std::string>(const std::filesystem::path& stage_dir)>;

struct CreatedDiskGraph {
  DiskTopology topology;           // empty
  std::filesystem::path data_dir;  // the working directory's "seg_000", where the graph's builds write
  CurrentGeneration generation;    // the generation just published: what the first save must find current
  DiskWriteState write_state;      // the root's writer lock and the working directory
};

// Creates (or, when asked, replaces) the disk graph at `root`. Texts:
//   "Failed to create disk graph at '<root>': ..." when the root cannot be made, is locked by another
//     writer, or already holds a graph and `existing` is `refuse`;
//   "Failed to publish the initial generation for disk graph at '<root>': <step>: ..." with the step
//     "begin" or "publish"; the seed writer's own message when it fails;
//   "Failed to read the initial generation: ..." when "CURRENT" cannot be read back.
std::expected<CreatedDiskGraph, std::string> disk_graph_create(const std::filesystem::path& root, ExistingRoot existing,
                                                               const DiskSeedWriter& seed);

// Whether a root already holds a graph: "CURRENT" or "disk_graph_meta.json" can be examined in it
// (following links).
bool disk_root_holds_graph(const std::filesystem::path& root);

}  // namespace tessel::graph::storage::disk
