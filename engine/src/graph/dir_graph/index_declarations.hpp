#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

// Hands an index creation or drop to the statement's capture log, with copies of the names in the order the
// request gave them. Dropped unless the storage records.
void capture_index_declaration(DirGraph& graph, std::string_view node_type, std::span<const std::string> properties,
                               bool created, storage::IndexDeclarationKind kind);
// The same for an index on one property.
void capture_index_declaration(DirGraph& graph, std::string_view node_type, std::string_view property, bool created,
                               storage::IndexDeclarationKind kind);

// Index declarations entering from outside (a schema statement, the fluent writer, a loaded declaration): each
// builds the index, then hands the request to the capture log; the capture records the request, not the
// build's result. Each returns the count the build reports.
std::uint64_t create_range_index(DirGraph& graph, std::string_view type, std::string_view property);
// The capture keeps the caller's property order; the index itself is keyed by the sorted list.
std::uint64_t create_composite_index(DirGraph& graph, std::string_view type, std::span<const std::string> properties);

}  // namespace tessel::graph::dir_graph
