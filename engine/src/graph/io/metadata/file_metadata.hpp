#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_tree.hpp"
#include "error/io_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_caches.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/storage/storage_mode.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/io/metadata/config_records.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/build_records.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/tables/property_shape.hpp"

// The metadata record of a saved graph: everything about it that is not node, edge or column data. A save
// builds one from the graph and writes it pretty (`metadata.json` of a disk-mode generation) or compact with
// every object's keys in byte order (the head of a `.tsl` file); a load reads either form back and installs
// it into the graph it is building.
namespace tessel::graph::io::metadata {

using dir_graph::CompositeIndexKey;
using dir_graph::ConnectionTypeMetadata;
using dir_graph::ConnectivityTriple;
using dir_graph::EdgeTypeCounts;
using dir_graph::NodeTypeMetadata;
using dir_graph::PropertyIndexKey;
using dir_graph::TypeNameMapping;
using StringMap = std::map<std::string, std::string, std::less<>>;

// The 55 members in their fixed order, which is the order of the pretty form and of the array form. Maps
// that a graph keeps in hash order are held here ordered, so both forms write them sorted.
struct FileMetadata {
  std::uint32_t core_data_version = 0;                                  // 1
  std::string library_version;                                          // 2
  std::optional<std::string> oldest_writer;                             // 3
  std::optional<schema::SchemaDefinition> schema_definition;            // 4
  std::vector<PropertyIndexKey> property_index_keys;                    // 5
  std::vector<CompositeIndexKey> composite_index_keys;                  // 6
  std::vector<PropertyIndexKey> range_index_keys;                       // 7
  std::vector<CompositeIndexKey> unique_constraint_keys;                // 8
  schema::ConstraintNames constraint_names;                             // 9
  schema::TypePropertyListSet ddl_unique_constraints;                   // 10
  schema::TypePropertySet ddl_not_null_constraints;                     // 11
  schema::PropertyTypeConstraints ddl_property_type_constraints;        // 12
  schema::TypePropertySet rel_ddl_not_null_constraints;                 // 13
  schema::PropertyTypeConstraints rel_ddl_property_type_constraints;    // 14
  NodeTypeMetadata node_type_metadata;                                  // 15
  ConnectionTypeMetadata connection_type_metadata;                      // 16
  TypeNameMapping id_field_aliases;                                     // 17
  TypeNameMapping title_field_aliases;                                  // 18
  std::optional<double> auto_vacuum_threshold = 0.3;                    // 19
  std::optional<std::string> storage_mode;                              // 20
  TypeNameMapping parent_types;                                         // 21
  ontology::OntologyStore ontology = ontology::OntologyStore::empty_store();  // 22
  ManagedLabels managed_labels;                                         // 23
  schema::TablePropertyMetas table_property_meta;                       // 24
  tables::PropertyShapes property_shapes;                               // 25
  StringMap graph_instructions;                                         // 26
  std::optional<schema::BuildInfo> build_info;                          // 27
  std::optional<std::string> valid_time_default;                        // 28
  std::optional<std::string> source_root;                               // 29
  std::optional<std::uint64_t> source_fingerprint;                      // 30
  std::optional<std::string> source_dialect;                            // 31
  std::optional<std::string> source_build_version;                      // 32
  std::optional<std::string> source_options;                            // 33
  std::uint32_t user_schema_version = 0;                                // 34
  std::uint64_t checkpoint_lsn = 0;                                     // 35
  std::optional<CdcHandoff> cdc_handoff;                                // 36
  TypeMap<SpatialConfig> spatial_configs;                               // 37
  TypeMap<TimeseriesConfig> timeseries_configs;                         // 38
  TypeMap<TemporalConfig> temporal_node_configs;                        // 39
  TypeMap<std::vector<TemporalConfig>> temporal_edge_configs;           // 40
  std::vector<PersistedDeclaration> temporal_declarations;              // 41
  std::uint32_t timeseries_data_version = 2;                            // 42
  std::uint64_t topology_compressed_size = 0;                           // 43
  std::vector<PortableColumnSection> column_sections;                   // 44
  std::uint64_t embeddings_compressed_size = 0;                         // 45
  std::uint64_t edge_embeddings_compressed_size = 0;                    // 46
  std::uint64_t timeseries_compressed_size = 0;                         // 47
  std::uint64_t secondary_labels_compressed_size = 0;                   // 48
  std::uint64_t vector_index_compressed_size = 0;                       // 49
  std::uint64_t text_index_compressed_size = 0;                         // 50
  std::uint64_t edge_vector_index_compressed_size = 0;                  // 51
  std::uint64_t edge_text_index_compressed_size = 0;                    // 52
  std::map<std::string, std::uint32_t, std::less<>> section_digests;    // 53
  std::optional<EdgeTypeCounts> edge_type_counts;                       // 54
  std::optional<std::vector<ConnectivityTriple>> type_connectivity;     // 55

  friend bool operator==(const FileMetadata&, const FileMetadata&) = default;
};

// The member names in record order.
inline constexpr std::array<std::string_view, 55> kFileMetadataKeyNames{
    "core_data_version", "library_version", "oldest_writer", "schema_definition", "property_index_keys",
    "composite_index_keys", "range_index_keys", "unique_constraint_keys", "constraint_names",
    "ddl_unique_constraints", "ddl_not_null_constraints", "ddl_property_type_constraints",
    "rel_ddl_not_null_constraints", "rel_ddl_property_type_constraints", "node_type_metadata",
    "connection_type_metadata", "id_field_aliases", "title_field_aliases", "auto_vacuum_threshold", "storage_mode",
    "parent_types", "ontology", "managed_labels", "table_property_meta", "property_shapes", "graph_instructions",
    "build_info", "valid_time_default", "source_root", "source_fingerprint", "source_dialect",
    "source_build_version", "source_options", "user_schema_version", "checkpoint_lsn", "cdc_handoff",
    "spatial_configs", "timeseries_configs", "temporal_node_configs", "temporal_edge_configs",
    "temporal_declarations", "timeseries_data_version", "topology_compressed_size", "column_sections",
    "embeddings_compressed_size", "edge_embeddings_compressed_size", "timeseries_compressed_size",
    "secondary_labels_compressed_size", "vector_index_compressed_size", "text_index_compressed_size",
    "edge_vector_index_compressed_size", "edge_text_index_compressed_size", "section_digests", "edge_type_counts",
    "type_connectivity"};

// ---- building and writing ----

// The version to record as the oldest writer: a copy of `version` when it reads as major.minor.patch (a
// suffix from the first '-' or '+' on is not compared) lower than this library's, else this library's.
std::string oldest_writer_version(std::string_view version);

// Copies everything the record takes from the graph into a fresh record; never scans nodes or edges (the
// edge counts and the type connectivity come from their caches or stay absent). Section sizes are 0, the
// column sections and digests empty: the file writer fills them.
FileMetadata build_file_metadata(const dir_graph::DirGraph& graph, std::uint32_t core_data_version);

// The pretty form: two blanks of indentation per level, members in record order, no final line feed.
std::string write_file_metadata_json_pretty(const FileMetadata& record);
// The record as a value tree: the same members, every object's keys in byte order. The tree is read back
// from the record's own JSON text; a text that does not read back is an "internal error: ..." fault.
std::expected<nlohmann::json, error::IoError> file_metadata_to_json_value(const FileMetadata& record);
// The compact form of a `.tsl` head: the value tree without any white space, or the fault of
// `file_metadata_to_json_value`.
std::expected<std::string, error::IoError> write_file_metadata_json_compact(const FileMetadata& record);

// ---- reading ----

// Reads either form (object or array of the members in order): missing members take their defaults,
// unknown members are skipped, a repeated member, a wrong kind, malformed JSON or anything but white space
// after the record fails the whole read with the reader's message and position.
codec::json::JsonResult<FileMetadata> parse_file_metadata_json(std::string_view bytes);

// ---- installing ----

// Moves the record's declarations into a graph being loaded, drops constraints on the engine-owned
// provenance keys (one notice per dropped constraint on `notices`), removes degenerate title aliases,
// rebuilds the ontology gate tables and the valid-time registry and fills the two connection-statistics
// caches. Cannot fail: content this build will not keep is dropped or repaired.
void apply_file_metadata(FileMetadata record, dir_graph::DirGraph& graph, bool derive_type_connectivity,
                         std::ostream& notices);

// ---- storage mode and sections ----

using StorageMode = storage::StorageMode;

// "memory" and "default" name the in-memory storage; exact, case-sensitive names (storage::parse_storage_mode).
std::optional<StorageMode> parse_storage_mode(std::string_view name);
// The storage a saved graph was written from (the in-memory one when the record names none), or an
// invalid-data error naming a mode this build does not know.
std::expected<StorageMode, error::IoError> metadata_storage_mode(const FileMetadata& record);

// The eight optional compressed sections of a save, in their fixed order.
inline constexpr std::array<std::string_view, 8> kOptionalSectionNames{
    "embeddings", "edge_embeddings", "timeseries", "secondary_labels",
    "vector_index", "text_index", "edge_vector_index", "edge_text_index"};
// The record's compressed size of each of them, in the same order (0 for a section not written).
inline constexpr std::array<std::uint64_t FileMetadata::*, 8> kOptionalSectionSizes{
    &FileMetadata::embeddings_compressed_size,       &FileMetadata::edge_embeddings_compressed_size,
    &FileMetadata::timeseries_compressed_size,       &FileMetadata::secondary_labels_compressed_size,
    &FileMetadata::vector_index_compressed_size,     &FileMetadata::text_index_compressed_size,
    &FileMetadata::edge_vector_index_compressed_size, &FileMetadata::edge_text_index_compressed_size};
struct OptionalSections {
  std::array<std::optional<std::vector<std::uint8_t>>, 8> buffers;
};
using SectionView = std::optional<std::span<const std::uint8_t>>;
// Views of the present buffers (absent for the absent ones), in the fixed order; copies nothing.
std::array<SectionView, 8> optional_sections_as_slices(const OptionalSections& sections);

// Records what a `.tsl` writer wrote into the record: the CRC-32 of every stored section under its name
// ("topology", "columns:<type>" paired in order with `column_entries`, the optional sections present), the
// compressed sizes, the column-section entries and, when given, the checkpoint position.
void record_saved_sections(FileMetadata& record, std::span<const std::uint8_t> topology,
                           std::span<const std::span<const std::uint8_t>> column_sections,
                           std::vector<PortableColumnSection> column_entries,
                           const std::array<SectionView, 8>& optional_sections,
                           std::optional<std::uint64_t> checkpoint_lsn);

}  // namespace tessel::graph::io::metadata
