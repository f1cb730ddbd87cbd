#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/connection_batch_report.hpp"
#include "graph/mutation/known_endpoints.hpp"
#include "graph/mutation/node_batch_report.hpp"

namespace tessel::graph::mutation {

// The doors through which whole tables enter a graph. The caller holds the graph exclusively for the call.

// Writes one table of nodes of one type (`add_nodes_batch`).
std::expected<NodeBatchReport, std::string> add_nodes(dir_graph::DirGraph& graph, datatypes::DataFrame data,
                                                      std::string_view node_type, std::string_view unique_id_field,
                                                      std::optional<std::string_view> node_title_field = std::nullopt,
                                                      std::optional<std::string_view> conflict_handling = std::nullopt);

// Writes one table of relationships of one connection type between a source and a target node type. The
// id fields name the frame's columns of source and target ids; the other columns, but for the title
// columns, become edge properties. `distinct` collapses identical rows of a first load into one edge;
// without it they become parallel edges and the report says so.
std::expected<ConnectionBatchReport, std::string> add_connections(
    dir_graph::DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type,
    std::string_view source_type, std::string_view source_id_field, std::string_view target_type,
    std::string_view target_id_field, std::optional<std::string_view> source_title_field = std::nullopt,
    std::optional<std::string_view> target_title_field = std::nullopt,
    std::optional<std::string_view> conflict_handling = std::nullopt, bool distinct = false);

// `add_connections` with default conflict handling, no title columns and parallel edges for identical rows, for
// a caller that already holds endpoints by node: a row whose two nodes `known` holds goes in without its ids
// being looked up (its id cells are still the table's, and name the same nodes). The caller made its rows
// itself, repeats included, so identical rows are not counted: the report has no "identical_rows" diagnostic.
std::expected<ConnectionBatchReport, std::string> add_connections_between(
    dir_graph::DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type,
    std::string_view source_type, std::string_view source_id_field, std::string_view target_type,
    std::string_view target_id_field, const KnownEndpoints& known);

}  // namespace tessel::graph::mutation
