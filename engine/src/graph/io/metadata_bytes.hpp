#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/file_metadata.hpp"

// Every use of the metadata record's JSON form by the saved-file code goes through this file: the record
// as the graph container assembles it, joined with what only a save knows (section sizes and digests),
// to compact JSON bytes and back.
namespace tessel::graph::io {

// One node type's column section as the metadata record lists it.
struct PortableColumnSection {
  std::string type_name;
  std::uint64_t compressed_size = 0;
  std::uint32_t row_count = 0;
  std::map<std::string, std::string> columns;  // property -> column kind name

  friend bool operator==(const PortableColumnSection&, const PortableColumnSection&) = default;
};

// The eight optional sections in their file order, by the names their digests and sizes carry.
inline constexpr std::array<std::string_view, 8> kOptionalSectionNames = {
    "embeddings", "edge_embeddings", "timeseries", "secondary_labels",
    "vector_index", "text_index", "edge_vector_index", "edge_text_index"};

struct SavedMetadata {
  dir_graph::FileMetadata record;
  std::vector<PortableColumnSection> column_sections;
  std::map<std::string, std::uint32_t> section_digests;

  // The recorded compressed size of optional section i (kOptionalSectionNames order); 0 when absent.
  std::uint64_t optional_size(std::size_t i) const;
};

// The record as one compact JSON object, member names ascending at every level.
std::string encode_metadata_json(const SavedMetadata& metadata);

// The record read back; the error is the JSON reader's text. Members the record does not know are skipped.
std::expected<SavedMetadata, std::string> decode_metadata_json(std::span<const std::uint8_t> text);

// Installs the declarations, type metadata and writer versions of a loaded record into a freshly loaded
// graph (the portable load's flag set: the record is the graph's only source of them).
void install_file_metadata(const dir_graph::FileMetadata& record, dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
