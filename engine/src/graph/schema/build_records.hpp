#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "graph/schema/schema_fwd.hpp"

// Two declarations that travel with a graph's metadata: the description of named tables and the
// diagnostics recorded while the graph was built.
namespace tessel::graph::schema {

enum class DiagnosticGroup : std::uint8_t { Declarations, Stubs, DataShape, DataQuality, Cosmetic };

std::string_view diagnostic_group_name(DiagnosticGroup group) noexcept;
codec::json::JsonResult<DiagnosticGroup> diagnostic_group_deserialize_variant(const codec::json::JsonReader& reader,
                                                                              std::string_view name);
codec::json::JsonResult<DiagnosticGroup> json_read_diagnostic_group(codec::json::JsonReader& reader);

struct RecordedDiagnostic {
  DiagnosticGroup group = DiagnosticGroup::Declarations;
  std::string kind;  // short snake_case name, e.g. "stubs_vivified"
  std::string message;
  friend bool operator==(const RecordedDiagnostic&, const RecordedDiagnostic&) = default;
};

codec::json::JsonResult<std::vector<RecordedDiagnostic>> json_read_recorded_diagnostics(codec::json::JsonReader& reader);

struct BuildInfo {
  std::map<DiagnosticGroup, std::uint64_t> summary;  // by the group's ordinal
  std::vector<RecordedDiagnostic> diagnostics;       // in recorded order
  friend bool operator==(const BuildInfo&, const BuildInfo&) = default;

  // Reads `build_info`: null gives none.
  static codec::json::JsonResult<std::optional<BuildInfo>> deserialize(codec::json::JsonReader& reader);
};

struct TablePropertyMeta {
  std::vector<std::string> columns;
  std::map<std::string, std::string, std::less<>> dtypes;
  std::vector<std::string> nullable;
  friend bool operator==(const TablePropertyMeta&, const TablePropertyMeta&) = default;

  // Reads the object of `table_property_meta`: table name -> description.
  static codec::json::JsonResult<std::map<std::string, TablePropertyMeta, std::less<>>> deserialize(
      codec::json::JsonReader& reader);
};

// Pretty members, each written only when there is something to write.
void json_pretty_field_table_property_meta(codec::json::JsonWriter& writer, const TablePropertyMetas& tables);
void json_pretty_field_build_info(codec::json::JsonWriter& writer, const std::optional<BuildInfo>& info);

}  // namespace tessel::graph::schema
