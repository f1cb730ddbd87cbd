#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace tessel::graph::storage {

struct DiskGraph;

// Opens the disk graph of a root at the generation "CURRENT" names (or the root itself in the flat layout):
// its topology mapped read-only and pinned, its node and edge records made on first read (a live node's type,
// a live edge's connection type and stored properties). The graph takes the root's writer
// lock at its first save. Texts: "Failed to open disk graph at '<root>': <detail>", the detail naming the
// file that could not be read.
std::expected<std::shared_ptr<DiskGraph>, std::string> disk_graph_open(const std::filesystem::path& root);
// The same for the generation directory `generation` of `root`, which the caller read from "CURRENT" once for
// everything it opens, so that no publish between two reads mixes two generations.
std::expected<std::shared_ptr<DiskGraph>, std::string> disk_graph_open_generation(const std::filesystem::path& root,
                                                                                  const std::filesystem::path& generation);

}  // namespace tessel::graph::storage
