/*
 * Reads and writes the JSON form of the configuration records kept in a graph's metadata: spatial,
 * timeseries and temporal settings, declarations, the CDC handoff, column sections and label
 * modes. Writers stream keys and values straight into a JsonWriter and leave out most unset or
 * empty members. Readers hand read_record a field table and a callback that gets the index of the
 * field found, so a table and its switch must stay in the same order. Errors travel up through
 * JsonResult and the partly built result is dropped; the list of temporal declarations is the
 * exception, since it skips elements that do not fit.
 */
#include "graph/io/metadata/config_records.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "codec/json/json_tree.hpp"
#include "codec/json/record_reader.hpp"

namespace tessel::graph::io::metadata {
namespace {

using codec::json::assign_read;
using codec::json::FieldSpec;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;
using codec::json::Presence;
using codec::json::read_enum;
using codec::json::read_nullable;
using features::temporal::DeclarationKind;
using features::temporal::EmptyWhen;
using features::temporal::ValidityConvention;

// Position in this table is the enumerator's number: the declaration writer indexes it with the
// cast enum value and read_convention hands the same table to read_enum. Reordering it, or the
// enum, would change the meaning of files already written.
constexpr std::array<std::string_view, 2> kConventionNames{"closed", "half_open"};
// The writers use entry 0 directly for any value that is set, which holds only while the enum has
// this one name.
constexpr std::array<std::string_view, 1> kEmptyWhenNames{"to_before_from"};
// Indexed by the cast DeclarationKind when writing, so the order must follow that enum.
constexpr std::array<std::string_view, 2> kKindNames{"node", "relationship"};
// Indexed by the cast ManagedLabelMode when writing, so the order must follow that enum.
constexpr std::array<std::string_view, 2> kLabelModeNames{"closed", "open"};

// The index of an entry is the case number in read_spatial_config, whose default branch takes the
// last one. All four are defaulted because the writer omits each when it is unset or empty.
constexpr std::array<FieldSpec, 4> kSpatialFields{{{"location", Presence::Defaulted},
                                                   {"geometry", Presence::Defaulted},
                                                   {"points", Presence::Defaulted},
                                                   {"shapes", Presence::Defaulted}}};
// Same index rule, for read_timeseries_config. The resolution is always written, yet a record
// without it is still accepted.
constexpr std::array<FieldSpec, 4> kTimeseriesFields{{{"resolution", Presence::Defaulted},
                                                      {"channels", Presence::Defaulted},
                                                      {"units", Presence::Defaulted},
                                                      {"bin_type", Presence::Defaulted}}};
// The convention is defaulted here because json_write_temporal_config leaves it out when it is
// closed; making it required would refuse those records.
constexpr std::array<FieldSpec, 5> kTemporalFields{{{"valid_from", Presence::Required},
                                                    {"valid_to", Presence::Required},
                                                    {"convention", Presence::Defaulted},
                                                    {"source_type", Presence::Defaulted},
                                                    {"empty_when", Presence::Defaulted}}};
// Unlike a temporal configuration, a declaration requires its convention, which its writer always
// names. The three optional entries are the ones the writer skips when they are unset.
constexpr std::array<FieldSpec, 8> kDeclarationFields{{{"kind", Presence::Required},
                                                       {"name", Presence::Required},
                                                       {"source_type", Presence::Optional},
                                                       {"from", Presence::Required},
                                                       {"to", Presence::Required},
                                                       {"convention", Presence::Required},
                                                       {"empty_when", Presence::Optional},
                                                       {"abutting_rows", Presence::Optional}}};
// Order matters to cdc_handoff_deserialize, which takes index 0 as the epoch and the other as the
// last sequence number.
constexpr std::array<FieldSpec, 2> kCdcFields{{{"epoch", Presence::Required}, {"last_seq", Presence::Required}}};
// All four are required, so the writer emits each of them even when its value is zero or empty.
constexpr std::array<FieldSpec, 4> kColumnSectionFields{{{"type_name", Presence::Required},
                                                         {"compressed_size", Presence::Required},
                                                         {"row_count", Presence::Required},
                                                         {"columns", Presence::Required}}};

// The nullable wrapper lets an explicit null stand for no rule, while text outside the name table
// is an error.
JsonResult<std::optional<EmptyWhen>> read_empty_when(JsonReader& reader) {
  return read_nullable<EmptyWhen>(reader, [](JsonReader& r) { return read_enum<EmptyWhen>(r, "enum EmptyWhen", kEmptyWhenNames); });
}

JsonResult<ValidityConvention> read_convention(JsonReader& reader) {
  return read_enum<ValidityConvention>(reader, "enum ValidityConvention", kConventionNames);
}

// An object of records keyed by type name; a type named twice keeps the record read last.
template <typename T, typename ReadOne>
JsonResult<TypeMap<T>> read_type_map(JsonReader& reader, ReadOne read_one) {
  // Filled entry by entry and returned only when the whole object was read; one bad record loses
  // the map. T appears in no parameter, so callers must name it explicitly.
  TypeMap<T> out;
  auto done = codec::json::read_map(reader, [&](std::string type) -> JsonResult<void> {
    // The key is moved into the map only after its record was read, since map_ok runs the lambda
    // on success.
    return codec::json::map_ok(read_one(reader), [&](T value) { out.insert_or_assign(std::move(type), std::move(value)); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// Starts from a default record, so fields that the JSON leaves out keep their default values.
JsonResult<SpatialConfig> read_spatial_config(JsonReader& reader) {
  SpatialConfig c;
  auto done = codec::json::read_record(reader, "struct SpatialConfig", kSpatialFields, [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0:
        return assign_read(read_nullable<std::pair<std::string, std::string>>(reader, codec::json::read_string_pair),
                           c.location);
      case 1: return assign_read(codec::json::read_optional_string(reader), c.geometry);
      case 2:
        // Clearing first means the points come from this object alone, not merged with anything
        // read before.
        c.points.clear();
        return codec::json::read_map(reader, [&](std::string name) -> JsonResult<void> {
          return codec::json::map_ok(codec::json::read_string_pair(reader), [&](std::pair<std::string, std::string> pair) {
            // Within one object, a point name given twice keeps the later pair.
            c.points.insert_or_assign(std::move(name), std::move(pair));
          });
        });
      default: return assign_read(codec::json::read_string_map(reader), c.shapes);
    }
  });
  if (!done) return std::unexpected(done.error());
  return c;
}

JsonResult<TimeseriesConfig> read_timeseries_config(JsonReader& reader) {
  TimeseriesConfig c;
  auto done = codec::json::read_record(reader, "struct TimeseriesConfig", kTimeseriesFields,
                                       [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0: return assign_read(reader.read_string(), c.resolution);
      case 1: return assign_read(codec::json::read_string_list(reader), c.channels);
      case 2: return assign_read(codec::json::read_string_map(reader), c.units);
      default: return assign_read(codec::json::read_optional_string(reader), c.bin_type);
    }
  });
  if (!done) return std::unexpected(done.error());
  return c;
}

// Strict about its input: a failure here is returned as an error, and
// json_read_temporal_declarations decides that it costs just the one element.
JsonResult<PersistedDeclaration> read_declaration(JsonReader& reader) {
  PersistedDeclaration d;
  auto done = codec::json::read_record(reader, "struct PersistedDeclaration", kDeclarationFields,
                                       [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0: return assign_read(read_enum<DeclarationKind>(reader, "enum DeclarationKind", kKindNames), d.kind);
      case 1: return assign_read(reader.read_string(), d.name);
      case 2: return assign_read(codec::json::read_optional_string(reader), d.source_type);
      case 3: return assign_read(reader.read_string(), d.from);
      case 4: return assign_read(reader.read_string(), d.to);
      case 5: return assign_read(read_convention(reader), d.convention);
      case 6: return assign_read(read_empty_when(reader), d.empty_when);
      default:
        return assign_read(read_nullable<std::uint64_t>(reader, [](JsonReader& r) { return r.read_usize(); }),
                           d.abutting_rows);
    }
  });
  if (!done) return std::unexpected(done.error());
  return d;
}

// A pair becomes an array of exactly two strings, such as ["lat","lon"], which is the shape
// read_string_pair takes back; the order of the two is the only thing that tells them apart.
void write_pair(JsonWriter& w, const std::pair<std::string, std::string>& pair) {
  w.begin_array();
  w.string(pair.first);
  w.string(pair.second);
  w.end_array();
}

}  // namespace

// Writes one object per type. A type whose configuration has nothing set still gets its key with
// an empty object, as in {"City":{}}, so the entry itself survives a save and a load.
void json_write_spatial_configs(JsonWriter& w, const TypeMap<SpatialConfig>& configs) {
  w.begin_object();
  for (const auto& [type, c] : configs) {
    w.key(type);
    w.begin_object();
    if (c.location) {
      w.key("location");
      write_pair(w, *c.location);
    }
    if (c.geometry) codec::json::json_write_field_str(w, "geometry", *c.geometry);
    // Empty maps are skipped, and the reader's default for a missing field is again an empty map.
    if (!c.points.empty()) {
      w.key("points");
      w.begin_object();
      for (const auto& [name, pair] : c.points) {
        w.key(name);
        write_pair(w, pair);
      }
      w.end_object();
    }
    if (!c.shapes.empty()) codec::json::json_pretty_field_string_map(w, "shapes", c.shapes);
    w.end_object();
  }
  w.end_object();
}

// The resolution is written for each type, even as an empty string; channels, units and bin type
// appear only when they hold something.
void json_write_timeseries_configs(JsonWriter& w, const TypeMap<TimeseriesConfig>& configs) {
  w.begin_object();
  for (const auto& [type, c] : configs) {
    w.key(type);
    w.begin_object();
    codec::json::json_write_field_str(w, "resolution", c.resolution);
    if (!c.channels.empty()) codec::json::json_pretty_field_strings(w, "channels", c.channels);
    if (!c.units.empty()) codec::json::json_pretty_field_string_map(w, "units", c.units);
    if (c.bin_type) codec::json::json_write_field_str(w, "bin_type", *c.bin_type);
    w.end_object();
  }
  w.end_object();
}

// Shared by the node and edge writers, so both kinds of configuration have the same form. With a
// closed convention and no optional member set, the object has just valid_from and valid_to.
void json_write_temporal_config(JsonWriter& w, const TemporalConfig& c) {
  w.begin_object();
  codec::json::json_write_field_str(w, "valid_from", c.valid_from);
  codec::json::json_write_field_str(w, "valid_to", c.valid_to);
  // Closed is the default and is not written; a declaration, unlike a configuration, always names it.
  if (c.convention == ValidityConvention::HalfOpen) codec::json::json_write_field_str(w, "convention", "half_open");
  if (c.source_type) codec::json::json_write_field_str(w, "source_type", *c.source_type);
  if (c.empty_when) codec::json::json_write_field_str(w, "empty_when", kEmptyWhenNames[0]);
  w.end_object();
}

void json_write_temporal_node_configs(JsonWriter& w, const TypeMap<TemporalConfig>& configs) {
  w.begin_object();
  for (const auto& [type, c] : configs) {
    w.key(type);
    json_write_temporal_config(w, c);
  }
  w.end_object();
}

// An edge type maps to an array because it can have several configurations. A type with an empty
// list is written as [] and is not dropped.
void json_write_temporal_edge_configs(JsonWriter& w, const TypeMap<std::vector<TemporalConfig>>& configs) {
  w.begin_object();
  for (const auto& [type, list] : configs) {
    w.key(type);
    w.begin_array();
    for (const TemporalConfig& c : list) json_write_temporal_config(w, c);
    w.end_array();
  }
  w.end_object();
}

// Writes the declarations in the order of the vector, which the reader keeps for the elements it
// accepts.
void json_write_temporal_declarations(JsonWriter& w, const std::vector<PersistedDeclaration>& declarations) {
  w.begin_array();
  for (const PersistedDeclaration& d : declarations) {
    w.begin_object();
    // The enum value is used as an index with no range check, so it must be one of the enumerators
    // named in the table.
    codec::json::json_write_field_str(w, "kind", kKindNames[static_cast<std::size_t>(d.kind)]);
    codec::json::json_write_field_str(w, "name", d.name);
    // Unset optional members are left out altogether instead of being written as null.
    if (d.source_type) codec::json::json_write_field_str(w, "source_type", *d.source_type);
    codec::json::json_write_field_str(w, "from", d.from);
    codec::json::json_write_field_str(w, "to", d.to);
    codec::json::json_write_field_str(w, "convention", kConventionNames[static_cast<std::size_t>(d.convention)]);
    if (d.empty_when) codec::json::json_write_field_str(w, "empty_when", kEmptyWhenNames[0]);
    if (d.abutting_rows) codec::json::json_pretty_field_u64(w, "abutting_rows", *d.abutting_rows);
    w.end_object();
  }
  w.end_array();
}

void json_write_cdc_handoff(JsonWriter& w, const CdcHandoff& handoff) {
  w.begin_object();
  codec::json::json_pretty_field_u64(w, "epoch", handoff.epoch);
  codec::json::json_pretty_field_u64(w, "last_seq", handoff.last_seq);
  w.end_object();
}

void json_write_column_sections(JsonWriter& w, const std::vector<PortableColumnSection>& sections) {
  w.begin_array();
  for (const PortableColumnSection& s : sections) {
    w.begin_object();
    codec::json::json_write_field_str(w, "type_name", s.type_name);
    codec::json::json_pretty_field_u64(w, "compressed_size", s.compressed_size);
    codec::json::json_pretty_field_u32(w, "row_count", s.row_count);
    // Written even when empty, because the reader's table requires the field.
    codec::json::json_pretty_field_string_map(w, "columns", s.columns);
    w.end_object();
  }
  w.end_array();
}

// A flat object from label to mode word, for example {"Draft":"open"}. The mode is cast to an
// index, so it must lie within the name table.
void json_write_managed_labels(JsonWriter& w, const ManagedLabels& labels) {
  w.begin_object();
  for (const auto& [label, mode] : labels) {
    codec::json::json_write_field_str(w, label, kLabelModeNames[static_cast<std::size_t>(mode)]);
  }
  w.end_object();
}

JsonResult<TypeMap<SpatialConfig>> read_spatial_configs(JsonReader& reader) {
  return read_type_map<SpatialConfig>(reader, read_spatial_config);
}

JsonResult<TypeMap<TimeseriesConfig>> read_timeseries_configs(JsonReader& reader) {
  return read_type_map<TimeseriesConfig>(reader, read_timeseries_config);
}

// Reads the form that json_write_temporal_config produces. A missing convention leaves the
// record's initial value in place, which is how an omitted closed convention comes back. The node
// and edge readers both go through here.
JsonResult<TemporalConfig> json_read_temporal_config(JsonReader& reader) {
  TemporalConfig c;
  auto done = codec::json::read_record(reader, "struct TemporalConfig", kTemporalFields,
                                       [&](std::size_t f) -> JsonResult<void> {
    switch (f) {
      case 0: return assign_read(reader.read_string(), c.valid_from);
      case 1: return assign_read(reader.read_string(), c.valid_to);
      case 2: return assign_read(read_convention(reader), c.convention);
      case 3: return assign_read(codec::json::read_optional_string(reader), c.source_type);
      default: return assign_read(read_empty_when(reader), c.empty_when);
    }
  });
  if (!done) return std::unexpected(done.error());
  return c;
}

JsonResult<TypeMap<TemporalConfig>> read_temporal_node_configs(JsonReader& reader) {
  return read_type_map<TemporalConfig>(reader, json_read_temporal_config);
}

// Each type's array is collected into a list of its own before it enters the map. One
// configuration that fails to read fails the whole map, in contrast to the declarations below.
JsonResult<TypeMap<std::vector<TemporalConfig>>> json_read_temporal_edge_configs(JsonReader& reader) {
  return read_type_map<std::vector<TemporalConfig>>(reader, [](JsonReader& r) -> JsonResult<std::vector<TemporalConfig>> {
    std::vector<TemporalConfig> list;
    auto done = codec::json::read_sequence(r, [&]() -> JsonResult<void> {
      return codec::json::map_ok(json_read_temporal_config(r), [&](TemporalConfig c) { list.push_back(std::move(c)); });
    });
    if (!done) return std::unexpected(done.error());
    return list;
  });
}

// Tolerates elements it cannot understand but not broken JSON. If all elements are dropped the
// result is an empty list, not an error, and apply_file_metadata treats an empty list as having no
// declarations.
JsonResult<std::vector<PersistedDeclaration>> json_read_temporal_declarations(JsonReader& reader) {
  std::vector<PersistedDeclaration> out;
  auto done = codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    // Each element is first taken as a free JSON value (its well-formedness and depth fail the whole read);
    // then, from the same place, as a declaration, which may fail and only drops the element.
    JsonReader as_declaration = reader;
    // This read moves the main reader past the element whatever the copy makes of it, so the next
    // element starts at the right place even after a declaration stops halfway.
    auto value = codec::json::read_json_value(reader);
    if (!value) return std::unexpected(value.error());
    // In a list of a valid declaration, the number 7 and another valid declaration, the 7 passes
    // as a JSON value, fails as a declaration and is skipped, leaving two entries.
    if (auto declaration = read_declaration(as_declaration)) out.push_back(std::move(*declaration));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// Null gives an empty optional, so an absent handoff stays distinct from one whose two numbers are
// zero. An object must carry both fields.
JsonResult<std::optional<CdcHandoff>> cdc_handoff_deserialize(JsonReader& reader) {
  return read_nullable<CdcHandoff>(reader, [](JsonReader& r) -> JsonResult<CdcHandoff> {
    CdcHandoff h;
    auto done = codec::json::read_record(r, "struct CdcHandoff", kCdcFields, [&](std::size_t f) {
      // The conditional yields a reference to one of the two members, so assign_read stores
      // straight into the chosen one.
      return assign_read(r.read_u64(), f == 0 ? h.epoch : h.last_seq);
    });
    if (!done) return std::unexpected(done.error());
    return h;
  });
}

JsonResult<std::vector<PortableColumnSection>> json_read_column_sections(JsonReader& reader) {
  std::vector<PortableColumnSection> out;
  auto done = codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    // A new record for each element, so nothing carries over from the section before.
    PortableColumnSection s;
    auto read = codec::json::read_record(reader, "struct PortableColumnSection", kColumnSectionFields,
                                         [&](std::size_t f) -> JsonResult<void> {
      switch (f) {
        case 0: return assign_read(reader.read_string(), s.type_name);
        case 1: return assign_read(reader.read_u64(), s.compressed_size);
        case 2: return assign_read(reader.read_u32(), s.row_count);
        default: return assign_read(codec::json::read_string_map(reader), s.columns);
      }
    });
    // Returning the error ends the sequence: one unreadable section fails the whole list, and a
    // partly read section is never appended.
    if (!read) return read;
    out.push_back(std::move(s));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

// A label given twice keeps the later mode, and a mode word outside the name table fails the whole
// read, so no label is dropped quietly.
JsonResult<ManagedLabels> json_read_managed_labels(JsonReader& reader) {
  ManagedLabels out;
  auto done = codec::json::read_map(reader, [&](std::string label) -> JsonResult<void> {
    return codec::json::map_ok(read_enum<ManagedLabelMode>(reader, "enum LabelMode", kLabelModeNames),
                               [&](ManagedLabelMode mode) { out.insert_or_assign(std::move(label), mode); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace tessel::graph::io::metadata
