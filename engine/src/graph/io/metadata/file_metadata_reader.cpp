/*
 * Turns the JSON text of a metadata record into a FileMetadata in one forward pass.
 * parse_file_metadata_json hands read_record a table of 55 key specs and a callback, and
 * read_member uses the index it is given to choose the member to fill. The table and the switch
 * share nothing but that position, so their orders have to agree. Values are pulled from one
 * shared JsonReader, so a branch must consume its value before the next key can be read. The first
 * error travels back through the results, and the partly filled record is then discarded.
 */
#include "codec/json/record_reader.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/ontology/ontology_json.hpp"
#include "graph/schema/connection_type_records.hpp"

namespace tessel::graph::io::metadata {
namespace {

using codec::json::assign_read;
using codec::json::FieldSpec;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::Presence;
using codec::json::read_nullable;

// Built at compile time by pairing each name in kFileMetadataKeyNames with the same presence rule,
// so specs[i] describes the key at position i. All are Defaulted because the writer leaves many
// keys out when their value is empty, zero or unset, and a stricter rule would refuse such a
// record.
constexpr std::array<FieldSpec, 55> field_specs() {
  std::array<FieldSpec, 55> specs{};
  for (std::size_t i = 0; i < specs.size(); ++i) specs[i] = FieldSpec{kFileMetadataKeyNames[i], Presence::Defaulted};
  return specs;
}

// Reads an object of objects, from a type name to a map of property name to type text. A repeated
// type name that reaches the callback replaces the earlier inner map as a whole; the two are not
// merged.
JsonResult<NodeTypeMetadata> read_node_type_metadata(JsonReader& reader) {
  NodeTypeMetadata out;
  auto done = codec::json::read_map(reader, [&](std::string type) -> JsonResult<void> {
    return codec::json::map_ok(codec::json::read_string_map(reader),
                               [&](StringMap dtypes) { out.insert_or_assign(std::move(type), std::move(dtypes)); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// read_value takes no arguments, so the caller's lambda must capture the same reader that is
// passed here and consume exactly one value from it. Reading from another reader would leave this
// one standing before an unread value.
template <typename Map, typename ReadValue>
JsonResult<Map> read_number_map(JsonReader& reader, ReadValue read_value) {
  Map out;
  auto done = codec::json::read_map(reader, [&](std::string key) -> JsonResult<void> {
    return codec::json::map_ok(read_value(), [&](auto value) { out.insert_or_assign(std::move(key), value); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// Reads one value into the member that belongs to the key at position `index`. The small lambdas
// bind the shared reader to a target, so the result of a failed read is returned as it is.
JsonResult<void> read_member(JsonReader& r, std::size_t index, FileMetadata& m) {
  const auto optional_string = [&](std::optional<std::string>& target) {
    return assign_read(codec::json::read_optional_string(r), target);
  };
  const auto pairs = [&](std::vector<PropertyIndexKey>& target) {
    return assign_read(schema::json_read_type_property_pairs(r), target);
  };
  const auto lists = [&](std::vector<CompositeIndexKey>& target) {
    return assign_read(schema::json_read_type_property_lists(r), target);
  };
  const auto string_map = [&](StringMap& target) { return assign_read(codec::json::read_string_map(r), target); };
  const auto u64 = [&](std::uint64_t& target) { return assign_read(r.read_u64(), target); };
  // Indexes start at 0 and the labels at 1: index 0 reaches case 1 and fills core_data_version,
  // index 34 reaches case 35 and fills checkpoint_lsn. Inserting a key in the middle of the name
  // table means renumbering each case after it.
  switch (index + 1) {
    case 1: return assign_read(r.read_u32(), m.core_data_version);
    case 2: return assign_read(r.read_string(), m.library_version);
    case 3: return optional_string(m.oldest_writer);
    case 4: return assign_read(schema::SchemaDefinition::deserialize(r), m.schema_definition);
    case 5: return pairs(m.property_index_keys);
    case 6: return lists(m.composite_index_keys);
    case 7: return pairs(m.range_index_keys);
    case 8: return lists(m.unique_constraint_keys);
    case 9: return assign_read(schema::NamedConstraint::deserialize(r), m.constraint_names);
    case 10: return assign_read(schema::json_read_ddl_unique_constraints(r), m.ddl_unique_constraints);
    case 11: return assign_read(schema::json_read_not_null_constraints(r), m.ddl_not_null_constraints);
    case 12: return assign_read(schema::json_read_property_type_constraints(r), m.ddl_property_type_constraints);
    case 13: return assign_read(schema::json_read_not_null_constraints(r), m.rel_ddl_not_null_constraints);
    case 14: return assign_read(schema::json_read_property_type_constraints(r), m.rel_ddl_property_type_constraints);
    case 15: return assign_read(read_node_type_metadata(r), m.node_type_metadata);
    case 16: return assign_read(schema::connection_type_metadata_deserialize(r), m.connection_type_metadata);
    case 17: return string_map(m.id_field_aliases);
    case 18: return string_map(m.title_field_aliases);
    // The writer emits an explicit null for an unset threshold, so null has to be accepted here
    // and not just a missing key.
    case 19: return assign_read(read_nullable<double>(r, [](JsonReader& in) { return in.read_f64(); }), m.auto_vacuum_threshold);
    case 20: return optional_string(m.storage_mode);
    case 21: return string_map(m.parent_types);
    case 22: return assign_read(ontology::json_read_ontology_store(r), m.ontology);
    case 23: return assign_read(json_read_managed_labels(r), m.managed_labels);
    case 24: return assign_read(schema::TablePropertyMeta::deserialize(r), m.table_property_meta);
    case 25: return assign_read(tables::json_read_property_shapes(r), m.property_shapes);
    case 26: return string_map(m.graph_instructions);
    case 27: return assign_read(schema::BuildInfo::deserialize(r), m.build_info);
    case 28: return optional_string(m.valid_time_default);
    case 29: return optional_string(m.source_root);
    case 30: return assign_read(read_nullable<std::uint64_t>(r, [](JsonReader& in) { return in.read_u64(); }), m.source_fingerprint);
    case 31: return optional_string(m.source_dialect);
    case 32: return optional_string(m.source_build_version);
    case 33: return optional_string(m.source_options);
    case 34: return assign_read(r.read_u32(), m.user_schema_version);
    case 35: return u64(m.checkpoint_lsn);
    case 36: return assign_read(cdc_handoff_deserialize(r), m.cdc_handoff);
    case 37: return assign_read(read_spatial_configs(r), m.spatial_configs);
    case 38: return assign_read(read_timeseries_configs(r), m.timeseries_configs);
    case 39: return assign_read(read_temporal_node_configs(r), m.temporal_node_configs);
    case 40: return assign_read(json_read_temporal_edge_configs(r), m.temporal_edge_configs);
    case 41: return assign_read(json_read_temporal_declarations(r), m.temporal_declarations);
    case 42: return assign_read(r.read_u32(), m.timeseries_data_version);
    case 43: return u64(m.topology_compressed_size);
    case 44: return assign_read(json_read_column_sections(r), m.column_sections);
    case 45: return u64(m.embeddings_compressed_size);
    case 46: return u64(m.edge_embeddings_compressed_size);
    case 47: return u64(m.timeseries_compressed_size);
    case 48: return u64(m.secondary_labels_compressed_size);
    case 49: return u64(m.vector_index_compressed_size);
    case 50: return u64(m.text_index_compressed_size);
    case 51: return u64(m.edge_vector_index_compressed_size);
    case 52: return u64(m.edge_text_index_compressed_size);
    case 53:
      return assign_read(read_number_map<std::map<std::string, std::uint32_t, std::less<>>>(r, [&] { return r.read_u32(); }),
                         m.section_digests);
    case 54:
      // Null gives an unset optional, while {} gives a set but empty map; the writer keeps the two
      // apart as well. The inner lambda reads from `in`, the reader handed to this callback, as
      // read_number_map does.
      return assign_read(read_nullable<EdgeTypeCounts>(r, [](JsonReader& in) {
                           return read_number_map<EdgeTypeCounts>(in, [&] { return in.read_usize(); });
                         }),
                         m.edge_type_counts);
    // With 55 specs the one index left over is 54, the last key in the table. A 56th key without
    // its own case would also land here and be read as connectivity triples.
    default: return assign_read(schema::connectivity_triples_deserialize(r), m.type_connectivity);
  }
}

}  // namespace

JsonResult<FileMetadata> parse_file_metadata_json(std::string_view bytes) {
  // Being constexpr, the table is computed during compilation, so a call pays nothing to build it.
  static constexpr std::array<FieldSpec, 55> kFields = field_specs();
  JsonReader reader(bytes);
  FileMetadata record;
  auto done = codec::json::read_record(reader, "struct FileMetadata", kFields,
                                       [&](std::size_t index) { return read_member(reader, index, record); });
  if (!done) return std::unexpected(done.error());
  // The end check comes after the record's closing brace, since only then can the reader tell
  // whether the input is used up. Its failure rejects the whole text even though the record itself
  // was read.
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return record;
}

}  // namespace tessel::graph::io::metadata
