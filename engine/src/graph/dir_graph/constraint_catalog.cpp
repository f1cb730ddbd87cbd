// The schema statements' writes of the constraint catalogue: each records a declaration the caller has
// already checked against the data, so none of them fails.
#include <optional>
#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/write_session.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {
namespace {

// The declared type removed, if there was one; an owner left with no declared type loses its entry.
std::optional<schema::PropertyType> drop_property_type(schema::PropertyTypeConstraints& declared,
                                                       std::string_view owner, std::string_view property) {
  const auto of_owner = declared.find(owner);
  if (of_owner == declared.end()) return std::nullopt;
  const auto found = of_owner->second.find(property);
  if (found == of_owner->second.end()) return std::nullopt;
  const schema::PropertyType dropped = found->second;
  of_owner->second.erase(found);
  if (of_owner->second.empty()) declared.erase(of_owner);
  return dropped;
}

}  // namespace

void DirGraph::name_constraint(const std::string& name, schema::NamedConstraint constraint) {
  catalog->constraint_names.insert_or_assign(name, std::move(constraint));
}

void DirGraph::forget_constraint_name(std::string_view name) {
  if (const auto found = catalog->constraint_names.find(name); found != catalog->constraint_names.end())
    catalog->constraint_names.erase(found);
}

void DirGraph::capture_constraint_change(const std::optional<std::string>& name,
                                         const schema::NamedConstraint& constraint,
                                         std::optional<schema::PropertyType> property_type, bool created) {
  storage::ConstraintDeclarationChange change;
  change.name = name;
  change.type = constraint.node_type;
  change.properties = constraint.properties;
  change.entity = static_cast<std::uint8_t>(constraint.entity);
  change.constraint_kind = static_cast<std::uint8_t>(constraint.kind);
  if (property_type) change.property_type = static_cast<std::uint8_t>(*property_type);
  change.created = created;
  storage::capture_payload(*store.backend, std::move(change));
}

void DirGraph::declare_unique_constraint(CompositeIndexKey key) {
  catalog->ddl_unique_constraints.insert(std::move(key));
}

void DirGraph::declare_not_null_constraint(std::string_view type, std::string_view property) {
  catalog->ddl_not_null_constraints.emplace(std::string(type), std::string(property));
}

void DirGraph::declare_rel_not_null_constraint(std::string_view connection_type, std::string_view property) {
  catalog->rel_ddl_not_null_constraints.emplace(std::string(connection_type), std::string(property));
}

void DirGraph::declare_property_type_constraint(std::string_view type, std::string_view property,
                                                schema::PropertyType declared) {
  catalog->ddl_property_type_constraints[std::string(type)][std::string(property)] = declared;
}

void DirGraph::declare_rel_property_type_constraint(std::string_view connection_type, std::string_view property,
                                                    schema::PropertyType declared) {
  catalog->rel_ddl_property_type_constraints[std::string(connection_type)][std::string(property)] = declared;
}

bool DirGraph::drop_node_property_type_constraint(std::string_view type, std::string_view property) {
  return drop_property_type(catalog->ddl_property_type_constraints, type, property).has_value();
}

std::optional<schema::PropertyType> DirGraph::drop_rel_property_type_constraint(std::string_view connection_type,
                                                                                std::string_view property) {
  return drop_property_type(catalog->rel_ddl_property_type_constraints, connection_type, property);
}

std::string DirGraph::record_constraint_violation(schema::ConstraintViolationRecord record) {
  return schema::record_constraint_violation(session->constraint_violations, std::move(record));
}

}  // namespace tessel::graph::dir_graph
