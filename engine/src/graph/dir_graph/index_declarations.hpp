#pragma once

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

}  // namespace tessel::graph::dir_graph
