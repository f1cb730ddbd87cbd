#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/io_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/graph_config.hpp"

// The graph's type connectivity (how many relationships of each connection type run from each node type to
// each other) kept beside a disk generation, so that an open that wants it at once need not walk every edge:
// `type_connectivity.bin.zst`, the zstd compression of the magic "TSLTCN1" and a zero byte, the version 1 and
// the triple count as little-endian u32s, then per triple the interned keys of the source type, connection
// type and target type and the relationship count, four little-endian u64s. Triples are sorted by the three
// names (bytes, not keys), equal ones kept in their order; the names themselves are in the generation's
// interner file.
namespace tessel::graph::io {

inline constexpr const char* kTypeConnectivitySidecarFile = "type_connectivity.bin.zst";

// Writes the file in `dir` (through a sibling renamed into place) when the graph has computed a non-empty
// list; nothing otherwise. The names are checked against a private copy of the graph's interner, whose own
// table is never changed. Texts: the interner's collision text, "type_connectivity compression failed: …",
// "Failed to write type_connectivity.bin.zst: …".
std::expected<void, std::string> write_type_connectivity_sidecar(const std::filesystem::path& dir,
                                                                 const dir_graph::DirGraph& graph);

// The triples of the generation's file in file order, or nothing when there is no file or its head is not
// this file's (under 16 bytes, another magic or version). A triple with a key the graph's interner cannot
// resolve is left out. Refusal: "type_connectivity.bin.zst is truncated" (invalid data) when the content
// holds fewer bytes than its count needs; read and decompression errors are passed on. Bytes after the last
// triple are not examined.
std::expected<std::optional<std::vector<dir_graph::ConnectivityTriple>>, error::IoError> read_type_connectivity_sidecar(
    const std::filesystem::path& generation, const dir_graph::DirGraph& graph);

// Whether a read list was written before the counts were known: every count 0 on a graph that has edges.
bool type_connectivity_sidecar_is_stale(const std::vector<dir_graph::ConnectivityTriple>& triples,
                                        const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
