#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/io/container.hpp"
#include "graph/io/metadata/config_records.hpp"

// Node properties of a saved graph: one section per node type, its column store in the packed column
// form, compressed.
namespace tessel::graph::io {

using metadata::PortableColumnSection;

struct EncodedColumnSections {
  std::vector<PortableColumnSection> entries;  // by type name, bytewise ascending
  std::vector<SectionBytes> sections;  // compressed, one per entry
};

// Reads the graph only. Sections are packed and compressed on up to `threads` threads at once.
std::expected<EncodedColumnSections, IoError> encode_column_sections(const dir_graph::DirGraph& graph,
                                                                     unsigned threads = 1);

// Reads the column sections after the topology, installs each type's store (large column parts spilled to
// files under a fresh per-process directory registered with the graph) and makes every live node of a
// listed type column-backed at its position in the type index.
std::expected<void, IoError> load_portable_column_store(dir_graph::DirGraph& graph, SectionCursor& cursor,
                                                        const std::vector<PortableColumnSection>& entries);

}  // namespace tessel::graph::io
