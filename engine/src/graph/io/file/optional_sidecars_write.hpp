#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The optional data of a disk generation, one zstd file each beside the arrays: the secondary labels
// ("secondary_labels.bin.zst", the labels' own payload), the node embedding stores ("embeddings.bin.zst"),
// the relationship embedding stores ("edge_embeddings.bin.zst") and the nodes' time series
// ("timeseries.bin.zst"), the last three in the postcard frame. A kind the graph does not hold writes no
// file, so a reader that finds none keeps the kind empty.
namespace tessel::graph::io {

struct WrittenOptionalSidecars {
  // Whether "edge_embeddings.bin.zst" was written: the generation's record must then require it.
  bool relationship_embeddings = false;
};

// Writes the files into a staging directory. Texts: "secondary_labels compression failed: ...", "Failed to
// write secondary_labels.bin.zst: ...", "<label> serialization failed: ...", "<label> compression failed:
// ..." and "Failed to write <label>: ..." with the labels "embeddings", "edge embeddings" and "timeseries",
// and the label encoder's own text for a label without a registered name.
std::expected<WrittenOptionalSidecars, std::string> write_optional_sidecars(const std::filesystem::path& stage,
                                                                            const dir_graph::DirGraph& graph);

// Records in the staged generation's "disk_graph_meta.json" whether relationship embedding stores lie
// beside it: edge property format 3 when they do, 2 when not (a reader then requires or ignores their file).
std::expected<void, std::string> record_relationship_embeddings(const std::filesystem::path& stage, bool present);

}  // namespace tessel::graph::io
