#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::dir_graph {

// The metadata record of a saved graph, as far as this engine's graph container holds its parts; the file
// writer fills the section sizes and digests and writes it. Declarations of subsystems that are not part
// of the engine yet (schemas, ontology, constraints by name, valid time, time series) are not listed.
struct FileMetadata {
  std::uint32_t core_data_version = 0;
  std::string library_version;
  std::optional<std::string> oldest_writer;
  std::vector<PropertyIndexKey> property_index_keys;
  std::vector<CompositeIndexKey> composite_index_keys;
  std::vector<PropertyIndexKey> range_index_keys;
  std::vector<CompositeIndexKey> unique_constraint_keys;
  std::set<std::pair<std::string, std::string>> ddl_not_null_constraints;
  std::set<std::pair<std::string, std::string>> rel_ddl_not_null_constraints;
  NodeTypeMetadata node_type_metadata;
  TypeNameMapping id_field_aliases;
  TypeNameMapping title_field_aliases;
  std::optional<double> auto_vacuum_threshold;
  std::optional<std::string> storage_mode;
  TypeNameMapping parent_types;
  std::map<std::string, std::string> graph_instructions;
  std::optional<std::string> valid_time_default;
  std::optional<std::string> source_root;
  std::optional<std::uint64_t> source_fingerprint;
  std::optional<std::string> source_dialect;
  std::optional<std::string> source_build_version;
  std::optional<std::string> source_options;
  std::uint32_t user_schema_version = 0;
  std::uint64_t checkpoint_lsn = 0;
  std::optional<CdcHandoff> cdc_handoff;
  std::map<std::string, SpatialConfig> spatial_configs;
  std::uint32_t timeseries_data_version = 0;
  std::uint64_t topology_compressed_size = 0;
  std::vector<std::string> column_sections;
  std::uint64_t embeddings_compressed_size = 0;
  std::uint64_t edge_embeddings_compressed_size = 0;
  std::uint64_t timeseries_compressed_size = 0;
  std::uint64_t secondary_labels_compressed_size = 0;
  std::uint64_t vector_index_compressed_size = 0;
  std::uint64_t text_index_compressed_size = 0;
  std::uint64_t edge_vector_index_compressed_size = 0;
  std::uint64_t edge_text_index_compressed_size = 0;
  std::map<std::string, std::string> section_digests;
  std::optional<EdgeTypeCounts> edge_type_counts;
  std::optional<std::vector<ConnectivityTriple>> type_connectivity;
};

// The version to record as the oldest writer: a copy of `version` when it reads as major.minor.patch (a
// suffix from the first '-' or '+' on is not compared) lower than this library's, else this library's.
std::string oldest_writer_version(std::string_view version);

// Copies everything the record takes from the graph into a fresh record; never scans nodes or edges (the
// edge counts and the type connectivity come from their caches or stay absent).
FileMetadata build_file_metadata(const DirGraph& graph, std::uint32_t core_data_version);

// Whether a save must first move every node's properties into column stores: true unless the stores already
// hold every live node, type by type, as rows 0, 1, 2, ... in node order with matching titles.
bool needs_columnarize(const DirGraph& graph);

}  // namespace tessel::graph::dir_graph
