#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// The records of a graph's metadata that describe its configurations and sections: spatial, time-series and
// valid-time configurations, valid-time declarations, the change-capture hand-off, the column sections of a
// saved file and the managed labels. Each has a writer (any layout) and a reader of the metadata's rules.
namespace tessel::graph::io::metadata {

using dir_graph::CdcHandoff;
using dir_graph::ManagedLabelMode;
using dir_graph::SpatialConfig;
using dir_graph::TimeseriesConfig;
using features::temporal::PersistedDeclaration;
using features::temporal::TemporalConfig;

// One node type's columns as a compressed section of a saved file.
struct PortableColumnSection {
  std::string type_name;
  std::uint64_t compressed_size = 0;
  std::uint32_t row_count = 0;  // including the rows of continuation stores
  std::map<std::string, std::string, std::less<>> columns;  // property -> column kind name

  friend bool operator==(const PortableColumnSection&, const PortableColumnSection&) = default;
};

template <typename T>
using TypeMap = std::map<std::string, T, std::less<>>;
using dir_graph::ManagedLabels;

// ---- writers: the member value (the caller writes the key) ----
void json_write_spatial_configs(codec::json::JsonWriter& writer, const TypeMap<SpatialConfig>& configs);
void json_write_timeseries_configs(codec::json::JsonWriter& writer, const TypeMap<TimeseriesConfig>& configs);
void json_write_temporal_config(codec::json::JsonWriter& writer, const TemporalConfig& config);
void json_write_temporal_node_configs(codec::json::JsonWriter& writer, const TypeMap<TemporalConfig>& configs);
void json_write_temporal_edge_configs(codec::json::JsonWriter& writer,
                                      const TypeMap<std::vector<TemporalConfig>>& configs);
void json_write_temporal_declarations(codec::json::JsonWriter& writer,
                                      const std::vector<PersistedDeclaration>& declarations);
void json_write_cdc_handoff(codec::json::JsonWriter& writer, const CdcHandoff& handoff);
void json_write_column_sections(codec::json::JsonWriter& writer, const std::vector<PortableColumnSection>& sections);
void json_write_managed_labels(codec::json::JsonWriter& writer, const ManagedLabels& labels);

// ---- readers: the reader stands at the member's value ----
codec::json::JsonResult<TypeMap<SpatialConfig>> read_spatial_configs(codec::json::JsonReader& reader);
codec::json::JsonResult<TypeMap<TimeseriesConfig>> read_timeseries_configs(codec::json::JsonReader& reader);
codec::json::JsonResult<TemporalConfig> json_read_temporal_config(codec::json::JsonReader& reader);
codec::json::JsonResult<TypeMap<TemporalConfig>> read_temporal_node_configs(codec::json::JsonReader& reader);
codec::json::JsonResult<TypeMap<std::vector<TemporalConfig>>> json_read_temporal_edge_configs(
    codec::json::JsonReader& reader);
// An array of any values; the elements that are no declaration are dropped without a word.
codec::json::JsonResult<std::vector<PersistedDeclaration>> json_read_temporal_declarations(
    codec::json::JsonReader& reader);
// null gives none; otherwise both members are required.
codec::json::JsonResult<std::optional<CdcHandoff>> cdc_handoff_deserialize(codec::json::JsonReader& reader);
codec::json::JsonResult<std::vector<PortableColumnSection>> json_read_column_sections(codec::json::JsonReader& reader);
codec::json::JsonResult<ManagedLabels> json_read_managed_labels(codec::json::JsonReader& reader);

}  // namespace tessel::graph::io::metadata
