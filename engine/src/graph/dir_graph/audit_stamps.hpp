#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// The properties a write stamps on a node or relationship whose type's schema asks for audit stamps:
// ("updated_at", now as a UTC timestamp), then ("git_sha", ...) and ("modified_by", ...) when the write
// session has them set.
std::vector<std::pair<std::string, datatypes::Value>> graph_audit_stamp_properties(const DirGraph& graph);
// The same stamp at a given time.
std::vector<std::pair<std::string, datatypes::Value>> graph_audit_stamp_properties_at(const DirGraph& graph,
                                                                                      datatypes::LocalDateTime now);

}  // namespace tessel::graph::dir_graph
