#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/description/connections.hpp"
#include "graph/description/hint_syntax.hpp"
#include "graph/description/section_writers.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The `connections` section of the overview: one `conn` line per relationship type with its count, its endpoint
// types, its properties, its valid-time declarations and its indexes. Supporting types are folded into their
// parents, and the section is bounded: 50 relationship types, 10 endpoint types per list.
namespace tessel::graph::description {

// describe(connections=True), tessel describe GRAPH --connections, graph_overview(connections=True).
std::string hint_call(HintSyntax syntax, std::string_view keyword_arguments, std::string_view option);

inline constexpr std::size_t kConnectionsShown = 50;
inline constexpr std::size_t kEndpointTypesShown = 10;

// The first 10 names, escaped and joined by ",", then ",... (N total)" when there are more.
std::string endpoint_types_text(std::span<const std::string_view> types);

// ` properties="a:Int64,b"`: each name with its recorded dtype when the metadata holds one; empty without
// properties.
std::string connection_properties_attr(const dir_graph::DirGraph& graph, const ConnectionTypeSummary& summary);

// The recorded abutting-row count of a declaration; the endpoint-index row counts are not read here.
TemporalDeclarationStats recorded_declaration_stats(const dir_graph::DirGraph& graph, std::string_view name);

void write_connections_section(std::string& out, const dir_graph::DirGraph& graph,
                               const std::vector<ConnectionTypeSummary>& summaries,
                               std::span<const TextIndexColumn> relationship_text_indexes, HintSyntax syntax);

}  // namespace tessel::graph::description
