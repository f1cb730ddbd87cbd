/*
 * Reads and writes the two records as JSON members and turns diagnostic groups into names and
 * back. Each reader drives the codec helpers with a callback per field or element, fills a local
 * object and returns it once the whole value has been read, so an error hands back no partial
 * record. The name table ties both directions together, since a group's position in it is also its
 * enum value. Each member writer leaves its member out when there is nothing to record.
 */
#include "graph/schema/build_records.hpp"

#include <array>

#include "codec/json/record_reader.hpp"

namespace tessel::graph::schema {
namespace {

using codec::json::assign_read;
using codec::json::FieldSpec;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;
using codec::json::Presence;

// Indexed by the ordinal of DiagnosticGroup, so the order must follow the enumerators: DataShape
// has ordinal 2 and finds "data_shape". A new group needs its name at the matching position.
constexpr std::array<std::string_view, 5> kGroupNames{"declarations", "stubs", "data_shape", "data_quality",
                                                        "cosmetic"};
// The read_record callback gets a field's position in this list, so reordering the entries here
// means changing the field numbers tested there. The same holds for the two lists below.
constexpr std::array<FieldSpec, 3> kDiagnosticFields{
    {{"group", Presence::Required}, {"kind", Presence::Required}, {"message", Presence::Required}}};
constexpr std::array<FieldSpec, 2> kBuildInfoFields{
    {{"summary", Presence::Required}, {"diagnostics", Presence::Required}}};
constexpr std::array<FieldSpec, 3> kTableFields{
    {{"columns", Presence::Required}, {"dtypes", Presence::Required}, {"nullable", Presence::Defaulted}}};

}  // namespace

// The index is not checked, so the value must be one of the declared enumerators.
std::string_view diagnostic_group_name(DiagnosticGroup group) noexcept {
  return kGroupNames[static_cast<std::size_t>(group)];
}

// Serves names already taken from the reader, such as the keys of a summary; the reader itself is
// needed just for the error. The match is exact, so "Stubs" does not find "stubs".
JsonResult<DiagnosticGroup> diagnostic_group_deserialize_variant(const JsonReader& reader, std::string_view name) {
  for (std::size_t i = 0; i < kGroupNames.size(); ++i) {
    if (kGroupNames[i] == name) return static_cast<DiagnosticGroup>(i);
  }
  return std::unexpected(codec::json::unknown_variant(reader, name, kGroupNames));
}

JsonResult<DiagnosticGroup> json_read_diagnostic_group(JsonReader& reader) {
  return codec::json::map_ok(codec::json::read_unit_variant(reader, "enum DiagnosticGroup", kGroupNames),
                             [](std::size_t ordinal) { return static_cast<DiagnosticGroup>(ordinal); });
}

JsonResult<std::vector<RecordedDiagnostic>> json_read_recorded_diagnostics(JsonReader& reader) {
  std::vector<RecordedDiagnostic> out;
  auto done = codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    RecordedDiagnostic d;
    auto read = codec::json::read_record(reader, "struct RecordedDiagnostic", kDiagnosticFields,
                                         [&](std::size_t field) -> JsonResult<void> {
                                           if (field == 0) return assign_read(json_read_diagnostic_group(reader), d.group);
                                           return assign_read(reader.read_string(), field == 1 ? d.kind : d.message);
                                         });
    if (!read) return read;
    // Reached once the whole record has been read, so a half-filled diagnostic never enters the
    // list.
    out.push_back(std::move(d));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

JsonResult<std::optional<BuildInfo>> BuildInfo::deserialize(JsonReader& reader) {
  // The result carries either an error or a flag, so both are tested. A null ends in success with
  // no record, which differs from a record whose members are empty.
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::optional<BuildInfo>();
  BuildInfo info;
  auto done = codec::json::read_record(reader, "struct BuildInfo", kBuildInfoFields, [&](std::size_t field) -> JsonResult<void> {
    if (field == 1) return assign_read(json_read_recorded_diagnostics(reader), info.diagnostics);
    // Starts the counts afresh, so a second summary would replace the first instead of merging
    // into it.
    info.summary.clear();
    return codec::json::read_map(reader, [&](std::string name) -> JsonResult<void> {
      auto group = diagnostic_group_deserialize_variant(reader, name);
      if (!group) return std::unexpected(group.error());
      // Assignment lets a group named twice keep its later count: 3 and then 5 gives 5, not 8.
      return codec::json::map_ok(reader.read_u64(), [&](std::uint64_t count) { info.summary[*group] = count; });
    });
  });
  if (!done) return std::unexpected(done.error());
  return std::optional(std::move(info));
}

JsonResult<TablePropertyMetas> TablePropertyMeta::deserialize(JsonReader& reader) {
  TablePropertyMetas tables;
  auto done = codec::json::read_map(reader, [&](std::string name) -> JsonResult<void> {
    TablePropertyMeta table;
    auto read = codec::json::read_record(reader, "struct TablePropertyMeta", kTableFields,
                                         [&](std::size_t field) -> JsonResult<void> {
                                           if (field == 0) return assign_read(codec::json::read_string_list(reader), table.columns);
                                           if (field == 1) return assign_read(codec::json::read_string_map(reader), table.dtypes);
                                           return assign_read(codec::json::read_string_list(reader), table.nullable);
                                         });
    if (!read) return read;
    // A table named twice keeps its later description whole; the two are not merged.
    tables.insert_or_assign(std::move(name), std::move(table));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return tables;
}

void json_pretty_field_table_property_meta(JsonWriter& writer, const TablePropertyMetas& tables) {
  if (tables.empty()) return;
  writer.key("table_property_meta");
  writer.begin_object();
  for (const auto& [name, table] : tables) {
    writer.key(name);
    writer.begin_object();
    codec::json::json_pretty_field_strings(writer, "columns", table.columns);
    codec::json::json_pretty_field_string_map(writer, "dtypes", table.dtypes);
    // Left out when empty. The reader does not require this field, and a new TablePropertyMeta
    // starts with an empty list, so nothing is lost on the way back.
    if (!table.nullable.empty()) codec::json::json_pretty_field_strings(writer, "nullable", table.nullable);
    writer.end_object();
  }
  writer.end_object();
}

void json_pretty_field_build_info(JsonWriter& writer, const std::optional<BuildInfo>& info) {
  // Just a missing record is skipped. One with no counts and no diagnostics still writes an empty
  // object and an empty array, which keeps it distinct from none.
  if (!info) return;
  writer.key("build_info");
  writer.begin_object();
  writer.key("summary");
  writer.begin_object();
  for (const auto& [group, count] : info->summary) codec::json::json_pretty_field_u64(writer, diagnostic_group_name(group), count);
  writer.end_object();
  writer.key("diagnostics");
  writer.begin_array();
  for (const RecordedDiagnostic& d : info->diagnostics) {
    writer.begin_object();
    codec::json::json_write_field_str(writer, "group", diagnostic_group_name(d.group));
    codec::json::json_write_field_str(writer, "kind", d.kind);
    codec::json::json_write_field_str(writer, "message", d.message);
    writer.end_object();
  }
  writer.end_array();
  writer.end_object();
}

}  // namespace tessel::graph::schema
