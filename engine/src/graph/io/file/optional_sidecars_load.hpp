#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "error/io_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// Reading the optional data of a disk generation back (the files of optional_sidecars_write.hpp). An absent
// file leaves its kind as it is; a present one that cannot be used stops the load, so that a graph is never
// served with that data silently missing.
namespace tessel::graph::io {

// "disk graph sidecar '<file>' exists but is corrupt (<cause>); refusing to load the graph with this data
// silently missing. Restore '<file>' from a backup, rebuild the graph, or delete the file to load without
// it." (invalid data).
error::IoError corrupt_sidecar_error(std::string_view file, std::string_view cause);

// Reads, checks and installs, in order, "embeddings.bin.zst", "edge_embeddings.bin.zst" (read only when
// the generation's record states edge property format 3, and then required), "timeseries.bin.zst" and
// "secondary_labels.bin.zst" into the graph being opened, which must already hold its nodes and edges. A
// file is present when its name exists (as a link or special file too: such a file is refused unread). Every
// failure of a present file is the corrupt-sidecar error naming it; a missing relationship file that the
// record requires gives the cause "required relationship-embedding sidecar is missing". A record that cannot
// be read or is refused gives its own error.
std::expected<void, error::IoError> load_disk_sidecars(const std::filesystem::path& generation, dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
