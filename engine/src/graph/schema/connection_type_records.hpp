#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/schema/graph_config.hpp"

// The persisted forms of what a graph records about the connections it holds: the end types and property
// types per connection type, and the edge counts per (source type, connection type, target type).
namespace tessel::graph::schema {

using dir_graph::ConnectionTypeMetadata;
using dir_graph::ConnectivityTriple;

// Reads `connection_type_metadata`. Each entry is read in the shape that also accepts the older single
// `source_type`/`target_type` members; a set given beside its single form wins.
codec::json::JsonResult<ConnectionTypeMetadata> connection_type_metadata_deserialize(codec::json::JsonReader& reader);
// Reads `type_connectivity`: null gives none.
codec::json::JsonResult<std::optional<std::vector<ConnectivityTriple>>> connectivity_triples_deserialize(
    codec::json::JsonReader& reader);

// Writes a member holding strings the caller has sorted.
void json_pretty_field_sorted_strings(codec::json::JsonWriter& writer, std::string_view key,
                                      std::span<const std::string> values);
// Pretty members: `connection_type_metadata` always; `type_connectivity` only when there is a list.
void json_pretty_field_connection_type_metadata(codec::json::JsonWriter& writer, const ConnectionTypeMetadata& metadata);
void json_pretty_field_type_connectivity(codec::json::JsonWriter& writer,
                                         const std::optional<std::vector<ConnectivityTriple>>& triples);

}  // namespace tessel::graph::schema
