/*
 * Converts connection type metadata and connectivity triples between JSON and their in-memory
 * forms. Metadata entries pass through an intermediate shape that takes both the single end types
 * and the lists, and are then folded into the hash sets of ConnectionTypeInfo. On the way out
 * those hash containers are copied into ordered ones, so equal metadata gives the same text.
 * Readers return their result once everything has been read and pass the first error on.
 */
#include "graph/schema/connection_type_records.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "codec/json/record_reader.hpp"

namespace tessel::graph::schema {
namespace {

using codec::json::assign_read;
using codec::json::FieldSpec;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;
using codec::json::Presence;

// The positions here are the case numbers in read_legacy, so the two must change together.
constexpr std::array<FieldSpec, 5> kLegacyFields{{{"source_type", Presence::Optional},
                                                   {"target_type", Presence::Optional},
                                                   {"source_types", Presence::Defaulted},
                                                   {"target_types", Presence::Defaulted},
                                                   {"property_types", Presence::Defaulted}}};

// Positions match the switch in connectivity_triples_deserialize, where the last one, count, is
// the default case.
constexpr std::array<FieldSpec, 4> kTripleFields{{{"src", Presence::Required},
                                                   {"conn", Presence::Required},
                                                   {"tgt", Presence::Required},
                                                   {"count", Presence::Required}}};

// The read shape of one entry, current or older.
struct Legacy {
  std::optional<std::string> source_type;
  std::optional<std::string> target_type;
  // Optional so that fold can tell a list that was not given from an empty one: the first falls
  // back to the single form, the second does not.
  std::optional<std::vector<std::string>> source_types;
  std::optional<std::vector<std::string>> target_types;
  std::map<std::string, std::string, std::less<>> property_types;
};

// Accepts null in place of a list and treats it like a list that was not given. An empty array
// instead yields a present, empty list.
JsonResult<std::optional<std::vector<std::string>>> read_optional_list(JsonReader& reader) {
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::optional<std::vector<std::string>>();
  return codec::json::map_ok(codec::json::read_string_list(reader),
                             [](std::vector<std::string> list) { return std::optional(std::move(list)); });
}

JsonResult<Legacy> read_legacy(JsonReader& reader) {
  Legacy legacy;
  auto done = codec::json::read_record(reader, "struct Legacy", kLegacyFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return assign_read(codec::json::read_optional_string(reader), legacy.source_type);
      case 1: return assign_read(codec::json::read_optional_string(reader), legacy.target_type);
      case 2: return assign_read(read_optional_list(reader), legacy.source_types);
      case 3: return assign_read(read_optional_list(reader), legacy.target_types);
      default: return assign_read(codec::json::read_string_map(reader), legacy.property_types);
    }
  });
  if (!done) return std::unexpected(done.error());
  return legacy;
}

// The list wins by being present, not by having entries: an empty list beside the single name
// "Person" gives an empty set. Without a list the single name becomes a set of one, and with
// neither the set is empty. Names repeated in the list collapse into one.
hashing::FlatHashSet<std::string> fold(std::optional<std::vector<std::string>> many, std::optional<std::string> one) {
  hashing::FlatHashSet<std::string> out;
  if (many) {
    for (std::string& name : *many) out.insert(std::move(name));
  } else if (one) {
    out.insert(std::move(*one));
  }
  return out;
}

// Hash sets iterate in no dependable order, so writing them directly could give different text for
// equal sets. The names are copied and the set stays as it was.
std::vector<std::string> sorted(const hashing::FlatHashSet<std::string>& set) {
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Building a std::map from the range orders the properties by name, for the same reason as the
// sorted lists.
std::map<std::string, std::string, std::less<>> sorted_map(const hashing::FlatHashMap<std::string, std::string>& map) {
  return {map.begin(), map.end()};
}

}  // namespace

JsonResult<ConnectionTypeMetadata> connection_type_metadata_deserialize(JsonReader& reader) {
  ConnectionTypeMetadata metadata;
  auto done = codec::json::read_map(reader, [&](std::string type) -> JsonResult<void> {
    auto legacy = read_legacy(reader);
    if (!legacy) return std::unexpected(legacy.error());
    dir_graph::ConnectionTypeInfo info;
    info.source_types = fold(std::move(legacy->source_types), std::move(legacy->source_type));
    info.target_types = fold(std::move(legacy->target_types), std::move(legacy->target_type));
    // The property name is copied because map keys are const and cannot be moved from; the dtype
    // can be moved. The dtypes are taken as written, without the merging rules used for newly seen
    // values.
    for (auto& [property, dtype] : legacy->property_types) info.property_types.emplace(property, std::move(dtype));
    // A connection type named twice keeps its later entry whole; the end types of the two are not
    // united.
    metadata.insert_or_assign(std::move(type), std::move(info));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return metadata;
}

// Keeps null apart from an empty array: null gives no list, while an empty array gives a list with
// no triples. json_pretty_field_type_connectivity makes the same distinction. Triples stay in the
// order read and are not checked for repeats.
JsonResult<std::optional<std::vector<ConnectivityTriple>>> connectivity_triples_deserialize(JsonReader& reader) {
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::optional<std::vector<ConnectivityTriple>>();
  std::vector<ConnectivityTriple> triples;
  auto done = codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    ConnectivityTriple triple;
    auto read = codec::json::read_record(reader, "struct ConnectivityTriple", kTripleFields,
                                         [&](std::size_t field) -> JsonResult<void> {
                                           switch (field) {
                                             case 0: return assign_read(reader.read_string(), triple.src);
                                             case 1: return assign_read(reader.read_string(), triple.conn);
                                             case 2: return assign_read(reader.read_string(), triple.tgt);
                                             default: return assign_read(reader.read_u64(), triple.count);
                                           }
                                         });
    if (!read) return read;
    // Added after the record has been read in full, so an error inside a triple leaves no partial
    // one behind.
    triples.push_back(std::move(triple));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return std::optional(std::move(triples));
}

// Does no sorting itself and writes the values in the order given, so the caller must pass them
// through sorted first.
void json_pretty_field_sorted_strings(JsonWriter& writer, std::string_view key, std::span<const std::string> values) {
  codec::json::json_pretty_field_strings(writer, key, values);
}

// Metadata without entries still writes the key with an empty object. The types come out in name
// order because the metadata is an ordered map, so just the hash containers inside each entry need
// sorting.
void json_pretty_field_connection_type_metadata(JsonWriter& writer, const ConnectionTypeMetadata& metadata) {
  writer.key("connection_type_metadata");
  writer.begin_object();
  for (const auto& [type, info] : metadata) {
    writer.key(type);
    writer.begin_object();
    // The span refers to the temporary vector made by sorted, which lives until this call ends;
    // the callee must not keep it.
    json_pretty_field_sorted_strings(writer, "source_types", sorted(info.source_types));
    json_pretty_field_sorted_strings(writer, "target_types", sorted(info.target_types));
    codec::json::json_pretty_field_string_map(writer, "property_types", sorted_map(info.property_types));
    writer.end_object();
  }
  writer.end_object();
}

void json_pretty_field_type_connectivity(JsonWriter& writer,
                                         const std::optional<std::vector<ConnectivityTriple>>& triples) {
  // Tests for the list, not for its length, so an empty list is written as an empty array and can
  // be read back as one.
  if (!triples) return;
  writer.key("type_connectivity");
  writer.begin_array();
  for (const ConnectivityTriple& triple : *triples) {
    writer.begin_object();
    codec::json::json_write_field_str(writer, "src", triple.src);
    codec::json::json_write_field_str(writer, "conn", triple.conn);
    codec::json::json_write_field_str(writer, "tgt", triple.tgt);
    codec::json::json_pretty_field_u64(writer, "count", triple.count);
    writer.end_object();
  }
  writer.end_array();
}

}  // namespace tessel::graph::schema
