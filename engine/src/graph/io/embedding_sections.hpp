#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/io/container.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/node_timeseries.hpp"

// The optional sections that carry a graph's embedding stores and their HNSW indexes: node stores
// ("embeddings"), relationship stores ("edge_embeddings"), and the indexes of each ("vector_index",
// "edge_vector_index"); its nodes' time series ("timeseries"); and its secondary labels ("secondary_labels").
// The stores, series and labels are data: a damaged section of them fails the load. The indexes are a cache of the stores: an index section that cannot
// be used is dropped and its stores load without one.
namespace tessel::graph::io {

// The compressed sections a save writes, at their places in the fixed order of the optional sections;
// the sections this code does not produce stay absent.
struct EncodedEmbeddingSections {
  std::array<std::optional<SectionBytes>, 8> sections;
  // 4 when a relationship store section is written, else 3.
  std::uint32_t core_data_version = 3;
};

std::expected<EncodedEmbeddingSections, IoError> encode_embedding_sections(const dir_graph::DirGraph& graph,
                                                                           unsigned threads = 1);

// Whether this build reads the optional section at that position of the fixed order.
bool embedding_section_readable(std::size_t position);

// The optional sections of a file, taken from the cursor in file order (after the column sections) and
// checked against the file's length; their digests are checked when they are loaded.
using TakenSections = std::array<std::optional<StoredSection>, 8>;
std::expected<TakenSections, IoError> take_optional_sections(SectionCursor& cursor, const metadata::FileMetadata& metadata);

// What a loaded graph answers about the entities a saved store names (for nodes, or for relationships).
embeddings::EntityProbe embedding_entity_probe(const dir_graph::DirGraph& graph, bool relationships);

// A series is keyed by node slot: one on a slot that holds no node would attach to whatever node is created
// there next. "timeseries section holds a series for node slot N, which holds no node" (invalid data).
std::expected<void, IoError> check_timeseries_slots(const dir_graph::DirGraph& graph, const storage::TimeseriesMap& series);

// Installs the stores and indexes of the taken sections into a loaded graph, in file order. Each store
// must belong to a live entity of its type (a relationship also to two live endpoints): slots are
// meaningful only against the graph they were saved with. No section is inflated beyond `limit` bytes.
std::expected<void, IoError> load_embedding_sections(dir_graph::DirGraph& graph, const TakenSections& taken,
                                                     std::uint32_t core_data_version, std::uint64_t limit);

}  // namespace tessel::graph::io
