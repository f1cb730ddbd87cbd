/*
 * Writes a FileMetadata as JSON in a pretty and a compact form, both fed by write_record. The
 * pretty text leaves the JsonWriter as it is. The compact form is written to text, read back into
 * a value tree and then written out again from that tree, so the member order comes from the tree
 * and not from the calls. Fields follow one of two habits: some are written even when empty or
 * zero, others are left out in that case, and the reader has to cope with the missing keys. Errors
 * arise only on the way through the tree.
 */
#include <limits>

#include <nlohmann/json.hpp>

#include "codec/json/json_writer.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/ontology/ontology_json.hpp"
#include "graph/schema/connection_type_records.hpp"
#include "json_release/json_tree_release.hpp"

namespace tessel::graph::io::metadata {
namespace {

using codec::json::JsonWriter;

// Presence decides, not content: a set but empty string is still written as "", and only an unset
// one leaves the key out. That keeps the two states distinct in the text.
void optional_text(JsonWriter& w, std::string_view key, const std::optional<std::string>& text) {
  if (text) codec::json::json_write_field_str(w, key, *text);
}

// Zero is expressed by the missing key, so this suits only fields for which absence and zero mean
// the same to whoever reads the record.
void nonzero(JsonWriter& w, std::string_view key, std::uint64_t value) {
  if (value != 0) codec::json::json_pretty_field_u64(w, key, value);
}

// One writer serves both forms: the pretty text directly, the compact one through the value tree, which
// puts every object's keys in byte order.
void write_record(JsonWriter& w, const FileMetadata& m) {
  using namespace codec::json;
  // The calls below fix the key order of the pretty text. Moving one changes the pretty bytes but
  // not the compact ones, which take their order from the tree.
  w.begin_object();
  json_pretty_field_u32(w, "core_data_version", m.core_data_version);
  json_write_field_str(w, "library_version", m.library_version);
  optional_text(w, "oldest_writer", m.oldest_writer);
  schema::json_pretty_field_schema_definition(w, m.schema_definition);
  schema::json_pretty_field_type_property_pairs(w, "property_index_keys", m.property_index_keys);
  schema::json_pretty_field_type_property_lists(w, "composite_index_keys", m.composite_index_keys);
  schema::json_pretty_field_type_property_pairs(w, "range_index_keys", m.range_index_keys);
  // The three index lists above are written even when empty, as []. The constraint containers from
  // here on are skipped when empty, so a graph without constraints carries none of these keys.
  if (!m.unique_constraint_keys.empty()) {
    schema::json_pretty_field_type_property_lists(w, "unique_constraint_keys", m.unique_constraint_keys);
  }
  if (!m.constraint_names.empty()) schema::json_pretty_field_constraint_names(w, m.constraint_names);
  if (!m.ddl_unique_constraints.empty()) schema::json_pretty_field_ddl_unique_constraints(w, m.ddl_unique_constraints);
  if (!m.ddl_not_null_constraints.empty()) {
    schema::json_pretty_field_not_null_constraints(w, "ddl_not_null_constraints", m.ddl_not_null_constraints);
  }
  if (!m.ddl_property_type_constraints.empty()) {
    schema::json_pretty_field_property_type_constraints(w, "ddl_property_type_constraints",
                                                        m.ddl_property_type_constraints);
  }
  if (!m.rel_ddl_not_null_constraints.empty()) {
    schema::json_pretty_field_not_null_constraints(w, "rel_ddl_not_null_constraints", m.rel_ddl_not_null_constraints);
  }
  if (!m.rel_ddl_property_type_constraints.empty()) {
    schema::json_pretty_field_property_type_constraints(w, "rel_ddl_property_type_constraints",
                                                        m.rel_ddl_property_type_constraints);
  }
  // The outer object is opened by hand because its values are string maps themselves. A record
  // without node types still gets the key, with {} as its value.
  w.key("node_type_metadata");
  w.begin_object();
  for (const auto& [type, dtypes] : m.node_type_metadata) json_pretty_field_string_map(w, type, dtypes);
  w.end_object();
  schema::json_pretty_field_connection_type_metadata(w, m.connection_type_metadata);
  json_pretty_field_string_map(w, "id_field_aliases", m.id_field_aliases);
  json_pretty_field_string_map(w, "title_field_aliases", m.title_field_aliases);
  // The key is written in both cases. An unset threshold gives null and so does a set one holding
  // infinity, so both come back from the reader as unset.
  w.key("auto_vacuum_threshold");
  if (m.auto_vacuum_threshold) {
    w.f64(*m.auto_vacuum_threshold);  // null when not finite
  } else {
    w.null();
  }
  optional_text(w, "storage_mode", m.storage_mode);
  json_pretty_field_string_map(w, "parent_types", m.parent_types);
  // The test asks whether the store declares something, so an ontology object that exists but
  // declares nothing leaves no trace in the text.
  if (m.ontology.declares_anything()) {
    w.key("ontology");
    ontology::json_write_ontology_store(w, m.ontology);
  }
  if (!m.managed_labels.empty()) {
    w.key("managed_labels");
    json_write_managed_labels(w, m.managed_labels);
  }
  schema::json_pretty_field_table_property_meta(w, m.table_property_meta);
  tables::json_pretty_field_property_shapes(w, m.property_shapes);
  if (!m.graph_instructions.empty()) json_pretty_field_string_map(w, "graph_instructions", m.graph_instructions);
  schema::json_pretty_field_build_info(w, m.build_info);
  optional_text(w, "valid_time_default", m.valid_time_default);
  optional_text(w, "source_root", m.source_root);
  // Tested for presence and not for zero: a fingerprint of 0 is written as 0, unlike
  // checkpoint_lsn below, where 0 drops the key.
  if (m.source_fingerprint) json_pretty_field_u64(w, "source_fingerprint", *m.source_fingerprint);
  optional_text(w, "source_dialect", m.source_dialect);
  optional_text(w, "source_build_version", m.source_build_version);
  optional_text(w, "source_options", m.source_options);
  nonzero(w, "user_schema_version", m.user_schema_version);
  nonzero(w, "checkpoint_lsn", m.checkpoint_lsn);
  if (m.cdc_handoff) {
    w.key("cdc_handoff");
    json_write_cdc_handoff(w, *m.cdc_handoff);
  }
  w.key("spatial_configs");
  json_write_spatial_configs(w, m.spatial_configs);
  w.key("timeseries_configs");
  json_write_timeseries_configs(w, m.timeseries_configs);
  w.key("temporal_node_configs");
  json_write_temporal_node_configs(w, m.temporal_node_configs);
  w.key("temporal_edge_configs");
  json_write_temporal_edge_configs(w, m.temporal_edge_configs);
  if (!m.temporal_declarations.empty()) {
    w.key("temporal_declarations");
    json_write_temporal_declarations(w, m.temporal_declarations);
  }
  json_pretty_field_u32(w, "timeseries_data_version", m.timeseries_data_version);
  json_pretty_field_u64(w, "topology_compressed_size", m.topology_compressed_size);
  w.key("column_sections");
  json_write_column_sections(w, m.column_sections);
  json_pretty_field_u64(w, "embeddings_compressed_size", m.embeddings_compressed_size);
  // The section sizes do not share one rule. With neither kind of embeddings saved, the text holds
  // "embeddings_compressed_size": 0 but no edge_embeddings_compressed_size. Changing a call
  // between nonzero and json_pretty_field_u64 therefore changes the bytes of records that have a
  // zero there.
  nonzero(w, "edge_embeddings_compressed_size", m.edge_embeddings_compressed_size);
  json_pretty_field_u64(w, "timeseries_compressed_size", m.timeseries_compressed_size);
  json_pretty_field_u64(w, "secondary_labels_compressed_size", m.secondary_labels_compressed_size);
  json_pretty_field_u64(w, "vector_index_compressed_size", m.vector_index_compressed_size);
  nonzero(w, "text_index_compressed_size", m.text_index_compressed_size);
  nonzero(w, "edge_vector_index_compressed_size", m.edge_vector_index_compressed_size);
  nonzero(w, "edge_text_index_compressed_size", m.edge_text_index_compressed_size);
  if (!m.section_digests.empty()) {
    w.key("section_digests");
    w.begin_object();
    for (const auto& [name, digest] : m.section_digests) json_pretty_field_u32(w, name, digest);
    w.end_object();
  }
  // An unset optional drops the key, while a set but empty map is written as {}. Testing for
  // emptiness instead would turn "counted, and there are none" into "not counted" after a round
  // trip.
  if (m.edge_type_counts) {
    w.key("edge_type_counts");
    w.begin_object();
    for (const auto& [type, count] : *m.edge_type_counts) json_pretty_field_u64(w, type, count);
    w.end_object();
  }
  schema::json_pretty_field_type_connectivity(w, m.type_connectivity);
  w.end_object();
}

}  // namespace

// Cannot report a failure through its return type, as no read-back takes place. take() is called
// on an rvalue because it hands over the writer's buffer and the writer is not used again.
std::string write_file_metadata_json_pretty(const FileMetadata& record) {
  JsonWriter writer(codec::json::JsonLayout::Pretty);
  write_record(writer, record);
  return std::move(writer).take();
}

// The detour through text lets write_record stay the one place that knows the fields, at the price
// of holding the text and the tree in memory together. Callers receive the tree itself and can
// change it before writing it out.
std::expected<nlohmann::json, error::IoError> file_metadata_to_json_value(const FileMetadata& record) {
  JsonWriter writer(codec::json::JsonLayout::Compact);
  write_record(writer, record);
  const std::string text = std::move(writer).take();
  // The text is our own and well-formed: no depth limit (property shapes nest freely), and strings pass
  // through as they were held. Should it still not read back, the record must not be saved as an empty
  // tree: that is a fault of this writer, reported as one.
  codec::json::JsonReader reader(text, false, std::numeric_limits<std::size_t>::max());
  auto tree = codec::json::read_json_value(reader);
  if (!tree) {
    return std::unexpected(error::IoError{error::IoErrorKind::Other,
                                          "internal error: the graph's metadata record did not read back from the JSON "
                                          "written for it: " + tree.error().text(),
                                          nullptr});
  }
  // *tree is an lvalue inside the expected, so without std::move the return would copy the whole
  // tree.
  return std::move(*tree);
}

// Passes on the error of the read-back unchanged; past that point the text is produced from the
// tree alone.
std::expected<std::string, error::IoError> write_file_metadata_json_compact(const FileMetadata& record) {
  auto tree = file_metadata_to_json_value(record);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // A refused allocation while the text is written leaves through the tree, whose library destructor allocates.
  const vantrel::json_release::JsonTreeRelease release_tree(*tree);
  // The returned string is complete before release_tree is destroyed. As release_tree is declared
  // after tree, it goes first on both the normal and the throwing way out, while the tree it
  // refers to still exists.
  return codec::json::to_compact_json(*tree);
}

}  // namespace tessel::graph::io::metadata
