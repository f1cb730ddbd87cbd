/*
 * Passes constraint events on from the graph: a declaration or withdrawal becomes a change record
 * for the storage backend's capture, and a violation goes into the write session's record. Neither
 * function alters the catalog's declarations.
 */
#include "graph/dir_graph/constraint_catalog.hpp"

#include <optional>
#include <string>
#include <utility>

#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/write_session.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

void capture_constraint_change(DirGraph& graph, const std::optional<std::string>& name,
                               const schema::NamedConstraint& constraint,
                               std::optional<schema::PropertyType> property_type, bool created) {
  storage::ConstraintDeclarationChange change;
  change.name = name;
  change.type = constraint.node_type;
  change.properties = constraint.properties;
  // Both enums are stored as their numeric values in one byte, so renumbering an enumerator
  // changes what a capture records.
  change.entity = static_cast<std::uint8_t>(constraint.entity);
  change.constraint_kind = static_cast<std::uint8_t>(constraint.kind);
  // With no property type the field keeps its initial value; an empty optional must not be
  // dereferenced.
  if (property_type) change.property_type = static_cast<std::uint8_t>(*property_type);
  change.created = created;
  storage::capture_payload(*DirGraphBuilder::store(graph).backend, std::move(change));
}

std::string record_constraint_violation(DirGraph& graph, schema::ConstraintViolationRecord record) {
  return schema::record_constraint_violation(DirGraphBuilder::session(graph).constraint_violations, std::move(record));
}

}  // namespace tessel::graph::dir_graph
