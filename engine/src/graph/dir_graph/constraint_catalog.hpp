#pragma once

#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_fwd.hpp"

// The schema statements' writes that reach past the catalogue (the caller has checked the data first).
namespace tessel::graph::dir_graph {

// Hands a constraint declared (`created`) or withdrawn to the change capture of a recording storage; any
// other storage drops it.
void capture_constraint_change(DirGraph& graph, const std::optional<std::string>& name,
                               const schema::NamedConstraint& constraint,
                               std::optional<schema::PropertyType> property_type, bool created);

// Keeps the violation as the graph's last one and returns its rendered message.
std::string record_constraint_violation(DirGraph& graph, schema::ConstraintViolationRecord record);

}  // namespace tessel::graph::dir_graph
