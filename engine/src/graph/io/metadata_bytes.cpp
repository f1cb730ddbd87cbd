/*
 * Converts a SavedMetadata to and from compact JSON through an nlohmann value tree, and copies a
 * decoded record into a graph. encode_metadata_json and decode_metadata_json must agree on key
 * names and on the shape of each value, because nothing but those strings ties them together. The
 * column sections and section digests live beside the record in SavedMetadata, so both functions
 * handle them separately. Decoding relies on the library's exceptions for malformed input and
 * turns them into an error string at its border. install_file_metadata takes the plain record
 * alone and is a separate step after decoding.
 */
#include "graph/io/metadata_bytes.hpp"

#include <nlohmann/json.hpp>

#include <memory>

namespace tessel::graph::io {
namespace {

using nlohmann::json;
using dir_graph::CompositeIndexKey;
using dir_graph::PropertyIndexKey;

// Each key becomes a two-element array, so an index on Person.name is written as
// ["Person","name"]. read_pair_list depends on that order.
json pair_list(const std::vector<PropertyIndexKey>& keys) {
  json out = json::array();
  for (const auto& key : keys) out.push_back(json::array({key.node_type, key.property}));
  return out;
}

// Gives the same shape as the vector overload, but in the sorted order of the set, whatever order
// the constraints were declared in.
json pair_list(const std::set<std::pair<std::string, std::string>>& pairs) {
  json out = json::array();
  for (const auto& [a, b] : pairs) out.push_back(json::array({a, b}));
  return out;
}

// The second element is itself an array: ["Person",["first","last"]]. The order of the properties
// is kept.
json composite_list(const std::vector<CompositeIndexKey>& keys) {
  json out = json::array();
  for (const auto& key : keys) out.push_back(json::array({key.node_type, key.properties}));
  return out;
}

template <class Map>
json string_map(const Map& map) {
  // Starting from json::object() matters for an empty map: a default-constructed json is null and
  // would be written as null instead of {}.
  json out = json::object();
  for (const auto& [k, v] : map) out[k] = v;
  return out;
}

// An unset value produces no key at all, never a null. A set value is written even if it is 0 or
// "".
template <class T>
void put_optional(json& object, const char* name, const std::optional<T>& value) {
  if (value) object[name] = *value;
}

void put_nonzero(json& object, const char* name, std::uint64_t value) {
  if (value != 0) object[name] = value;
}

// An entry that is no array, or has fewer than two elements, makes at() throw, which
// decode_metadata_json catches. Elements after the second are ignored. A null in place of the list
// has nothing to iterate and yields an empty result.
std::vector<PropertyIndexKey> read_pair_list(const json& value) {
  std::vector<PropertyIndexKey> out;
  for (const json& entry : value) out.push_back({entry.at(0).get<std::string>(), entry.at(1).get<std::string>()});
  return out;
}

// Follows the same rules as read_pair_list, except that the second element must be an array of
// strings; a plain string there throws.
std::vector<CompositeIndexKey> read_composite_list(const json& value) {
  std::vector<CompositeIndexKey> out;
  for (const json& entry : value) {
    out.push_back({entry.at(0).get<std::string>(), entry.at(1).get<std::vector<std::string>>()});
  }
  return out;
}

// A missing key and a null both leave `out` untouched, so it keeps what it was initialised with. A
// value of the wrong type is not skipped: get throws, and the whole decode fails.
template <class T>
void read_optional(const json& object, const char* name, std::optional<T>& out) {
  if (auto found = object.find(name); found != object.end() && !found->is_null()) out = found->get<T>();
}

// Treats null like a missing key too, which lets a plain field keep its initial value where get
// would otherwise throw on null.
template <class T>
void read_value(const json& object, const char* name, T& out) {
  if (auto found = object.find(name); found != object.end() && !found->is_null()) out = found->get<T>();
}

// The order of this table has to match kOptionalSectionNames, since decoding uses one index for
// both the key name and the field. The index is not checked, so it must be below 8.
std::uint64_t* optional_size_field(dir_graph::FileMetadata& r, std::size_t i) {
  std::uint64_t* fields[] = {&r.embeddings_compressed_size,       &r.edge_embeddings_compressed_size,
                             &r.timeseries_compressed_size,       &r.secondary_labels_compressed_size,
                             &r.vector_index_compressed_size,     &r.text_index_compressed_size,
                             &r.edge_vector_index_compressed_size, &r.edge_text_index_compressed_size};
  return fields[i];
}

}  // namespace

std::uint64_t SavedMetadata::optional_size(std::size_t i) const {
  // The cast serves only to share the table with the decoder, which needs to write. The pointer is
  // read once here and not kept, so the record stays unchanged.
  return *optional_size_field(const_cast<dir_graph::FileMetadata&>(record), i);
}

std::string encode_metadata_json(const SavedMetadata& metadata) {
  const dir_graph::FileMetadata& r = metadata.record;
  // json objects keep their members in ascending byte order of the names, at every level.
  json o = json::object();
  // This key is present even when the threshold is unset, with null as its value; put_optional
  // would leave it out.
  o["auto_vacuum_threshold"] = r.auto_vacuum_threshold ? json(*r.auto_vacuum_threshold) : json(nullptr);
  put_nonzero(o, "checkpoint_lsn", r.checkpoint_lsn);
  // Taken from metadata.column_sections and not from the record.
  json sections = json::array();
  for (const PortableColumnSection& s : metadata.column_sections) {
    // The library reads a braced list whose items are all two-element lists starting with a string
    // as an object, so this pushes one object with four members, not an array of pairs.
    sections.push_back({{"type_name", s.type_name},
                        {"compressed_size", s.compressed_size},
                        {"row_count", s.row_count},
                        {"columns", string_map(s.columns)}});
  }
  o["column_sections"] = std::move(sections);
  o["composite_index_keys"] = composite_list(r.composite_index_keys);
  o["connection_type_metadata"] = json::object();
  o["core_data_version"] = r.core_data_version;
  if (!r.ddl_not_null_constraints.empty()) o["ddl_not_null_constraints"] = pair_list(r.ddl_not_null_constraints);
  put_nonzero(o, "edge_embeddings_compressed_size", r.edge_embeddings_compressed_size);
  put_nonzero(o, "edge_text_index_compressed_size", r.edge_text_index_compressed_size);
  // Presence decides here: a set but empty map is written as {}, an unset one leaves no key.
  if (r.edge_type_counts) o["edge_type_counts"] = string_map(*r.edge_type_counts);
  put_nonzero(o, "edge_vector_index_compressed_size", r.edge_vector_index_compressed_size);
  o["embeddings_compressed_size"] = r.embeddings_compressed_size;
  if (!r.graph_instructions.empty()) o["graph_instructions"] = string_map(r.graph_instructions);
  o["id_field_aliases"] = string_map(r.id_field_aliases);
  o["library_version"] = r.library_version;
  json types = json::object();
  for (const auto& [type, properties] : r.node_type_metadata) types[type] = string_map(properties);
  o["node_type_metadata"] = std::move(types);
  put_optional(o, "oldest_writer", r.oldest_writer);
  o["parent_types"] = string_map(r.parent_types);
  o["property_index_keys"] = pair_list(r.property_index_keys);
  o["range_index_keys"] = pair_list(r.range_index_keys);
  if (!r.rel_ddl_not_null_constraints.empty()) {
    o["rel_ddl_not_null_constraints"] = pair_list(r.rel_ddl_not_null_constraints);
  }
  o["schema_definition"] = nullptr;
  o["secondary_labels_compressed_size"] = r.secondary_labels_compressed_size;
  if (!metadata.section_digests.empty()) o["section_digests"] = string_map(metadata.section_digests);
  put_optional(o, "source_build_version", r.source_build_version);
  put_optional(o, "source_dialect", r.source_dialect);
  put_optional(o, "source_fingerprint", r.source_fingerprint);
  put_optional(o, "source_options", r.source_options);
  put_optional(o, "source_root", r.source_root);
  o["spatial_configs"] = json::object();
  put_optional(o, "storage_mode", r.storage_mode);
  o["temporal_edge_configs"] = json::object();
  o["temporal_node_configs"] = json::object();
  put_nonzero(o, "text_index_compressed_size", r.text_index_compressed_size);
  o["timeseries_compressed_size"] = r.timeseries_compressed_size;
  o["timeseries_configs"] = json::object();
  o["timeseries_data_version"] = r.timeseries_data_version;
  o["title_field_aliases"] = string_map(r.title_field_aliases);
  o["topology_compressed_size"] = r.topology_compressed_size;
  // As with the counts, an unset list leaves no key while a set but empty one is written as [],
  // and the decoder restores both states.
  if (r.type_connectivity) {
    json triples = json::array();
    for (const auto& t : *r.type_connectivity) {
      triples.push_back({{"src", t.src}, {"conn", t.conn}, {"tgt", t.tgt}, {"count", t.count}});
    }
    o["type_connectivity"] = std::move(triples);
  }
  if (!r.unique_constraint_keys.empty()) o["unique_constraint_keys"] = composite_list(r.unique_constraint_keys);
  put_nonzero(o, "user_schema_version", r.user_schema_version);
  put_optional(o, "valid_time_default", r.valid_time_default);
  o["vector_index_compressed_size"] = r.vector_index_compressed_size;
  // An indent of -1 gives a single line without spaces, and false keeps non-ASCII characters as
  // UTF-8 instead of escaping them. Strict handling makes dump throw when a string is not valid
  // UTF-8. Nothing here catches that, so it reaches the caller as an exception.
  return o.dump(-1, ' ', false, json::error_handler_t::strict);
}

std::expected<SavedMetadata, std::string> decode_metadata_json(std::span<const std::uint8_t> text) {
  try {
    // Parse errors, wrong types and missing required members all throw classes derived from
    // json::exception, which is why one handler at the end covers the entire body.
    const json o = json::parse(text.begin(), text.end());
    // Text such as [] or 7 is valid JSON and gets through the parser, so the outermost kind is
    // checked before the lookups by name.
    if (!o.is_object()) return std::unexpected("invalid type: expected struct FileMetadata");
    SavedMetadata m;
    dir_graph::FileMetadata& r = m.record;
    read_value(o, "core_data_version", r.core_data_version);
    read_value(o, "library_version", r.library_version);
    read_optional(o, "oldest_writer", r.oldest_writer);
    read_optional(o, "storage_mode", r.storage_mode);
    read_value(o, "checkpoint_lsn", r.checkpoint_lsn);
    read_value(o, "topology_compressed_size", r.topology_compressed_size);
    // Builds each size key from the section's name and the common suffix. The temporary string
    // lives until the end of the full expression, so the pointer from c_str() is valid throughout
    // the call.
    for (std::size_t i = 0; i < kOptionalSectionNames.size(); ++i) {
      read_value(o, (std::string(kOptionalSectionNames[i]) + "_compressed_size").c_str(), *optional_size_field(r, i));
    }
    // The key may be missing, but when present it must be an array: get_ref throws for null or
    // another kind. Within a section all four members are required, since at() throws for a
    // missing one.
    if (auto found = o.find("column_sections"); found != o.end()) {
      for (const json& s : found->get_ref<const json::array_t&>()) {
        PortableColumnSection section;
        section.type_name = s.at("type_name").get<std::string>();
        section.compressed_size = s.at("compressed_size").get<std::uint64_t>();
        section.row_count = s.at("row_count").get<std::uint32_t>();
        section.columns = s.at("columns").get<std::map<std::string, std::string>>();
        m.column_sections.push_back(std::move(section));
      }
    }
    read_value(o, "section_digests", m.section_digests);
    // These four lists are replaced as a whole when their key is present, and are left at their
    // initial state otherwise.
    if (auto f = o.find("property_index_keys"); f != o.end()) r.property_index_keys = read_pair_list(*f);
    if (auto f = o.find("range_index_keys"); f != o.end()) r.range_index_keys = read_pair_list(*f);
    if (auto f = o.find("composite_index_keys"); f != o.end()) r.composite_index_keys = read_composite_list(*f);
    if (auto f = o.find("unique_constraint_keys"); f != o.end()) r.unique_constraint_keys = read_composite_list(*f);
    for (const char* name : {"ddl_not_null_constraints", "rel_ddl_not_null_constraints"}) {
      // The first letter tells the two names apart: "ddl_..." starts with d and goes to the node
      // set, "rel_ddl_..." starts with r and goes to the relationship set. A further name in the
      // list would need a different test.
      auto& target = name[0] == 'd' ? r.ddl_not_null_constraints : r.rel_ddl_not_null_constraints;
      if (auto f = o.find(name); f != o.end()) {
        // The target is a set, so a pair listed twice ends up in it once.
        for (const PropertyIndexKey& key : read_pair_list(*f)) target.emplace(key.node_type, key.property);
      }
    }
    if (auto f = o.find("node_type_metadata"); f != o.end()) {
      for (const auto& [type, properties] : f->items()) {
        // operator[] creates the entry before the properties are walked, so a type with an empty
        // property object is kept instead of disappearing.
        auto& entry = r.node_type_metadata[type];
        for (const auto& [property, kind] : properties.items()) entry[property] = kind.get<std::string>();
      }
    }
    read_value(o, "id_field_aliases", r.id_field_aliases);
    read_value(o, "title_field_aliases", r.title_field_aliases);
    read_value(o, "parent_types", r.parent_types);
    read_value(o, "graph_instructions", r.graph_instructions);
    read_optional(o, "auto_vacuum_threshold", r.auto_vacuum_threshold);
    read_optional(o, "valid_time_default", r.valid_time_default);
    read_optional(o, "source_root", r.source_root);
    read_optional(o, "source_fingerprint", r.source_fingerprint);
    read_optional(o, "source_dialect", r.source_dialect);
    read_optional(o, "source_build_version", r.source_build_version);
    read_optional(o, "source_options", r.source_options);
    read_value(o, "user_schema_version", r.user_schema_version);
    read_value(o, "timeseries_data_version", r.timeseries_data_version);
    read_optional(o, "edge_type_counts", r.edge_type_counts);
    // Unlike the lists above, a value that is not an array is passed over without an error and
    // leaves the connectivity unset. An empty array gives a set but empty list.
    if (auto f = o.find("type_connectivity"); f != o.end() && f->is_array()) {
      std::vector<dir_graph::ConnectivityTriple> triples;
      for (const json& t : *f) {
        triples.push_back({t.at("src").get<std::string>(), t.at("conn").get<std::string>(),
                           t.at("tgt").get<std::string>(), t.at("count").get<std::uint64_t>()});
      }
      r.type_connectivity = std::move(triples);
    }
    return m;
  } catch (const json::exception& error) {
    // The message is copied into a string because the exception object, and the text what() points
    // to, end with the handler.
    return std::unexpected(std::string(error.what()));
  }
}

// Overwrites the graph's own values, including with empty ones, so keys the graph held before are
// not merged with those of the record. The record is only read and can be used again afterwards.
void install_file_metadata(const dir_graph::FileMetadata& r, dir_graph::DirGraph& graph) {
  graph.property_index_keys = r.property_index_keys;
  graph.range_index_keys = r.range_index_keys;
  graph.composite_index_keys = r.composite_index_keys;
  graph.unique_constraint_keys = r.unique_constraint_keys;
  graph.ddl_not_null_constraints = r.ddl_not_null_constraints;
  graph.rel_ddl_not_null_constraints = r.rel_ddl_not_null_constraints;
  // Each of these four maps gets a newly allocated object instead of being changed through the
  // existing pointer. Whoever still shares the previous map goes on seeing its old contents.
  graph.node_type_metadata = std::make_shared<dir_graph::NodeTypeMetadata>(r.node_type_metadata);
  graph.id_field_aliases = std::make_shared<dir_graph::TypeNameMapping>(r.id_field_aliases);
  graph.title_field_aliases = std::make_shared<dir_graph::TypeNameMapping>(r.title_field_aliases);
  graph.parent_types = std::make_shared<dir_graph::TypeNameMapping>(r.parent_types);
  // insert does not replace a key that is already there, so without the clear an old instruction
  // would win over the one from the record, and instructions the record lacks would linger.
  graph.graph_instructions.clear();
  graph.graph_instructions.insert(r.graph_instructions.begin(), r.graph_instructions.end());
  graph.auto_vacuum_threshold = r.auto_vacuum_threshold;
  graph.source_root = r.source_root;
  graph.source_fingerprint = r.source_fingerprint;
  graph.source_dialect = r.source_dialect;
  graph.source_build_version = r.source_build_version;
  graph.source_options = r.source_options;
  graph.user_schema_version = r.user_schema_version;
  graph.checkpoint_lsn = r.checkpoint_lsn;
  graph.writer_versions.library_version = r.library_version;
  // A record without an oldest writer falls back to the version that wrote it, so this field is
  // filled either way.
  graph.writer_versions.oldest_writer = r.oldest_writer.value_or(r.library_version);
  // An unset list makes no call and leaves the graph's connectivity as it was, whereas a set but
  // empty list is passed on.
  if (r.type_connectivity) graph.set_type_connectivity(r.type_connectivity);
}

}  // namespace tessel::graph::io
