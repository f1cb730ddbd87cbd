/*
 * Reads and records a graph's declarations, all of them kept in the one Catalog record that the
 * catalogue holds. The getters hand out references into that record, while the listing methods
 * build separate copies. Writes go straight to the record's maps and sets without checking the
 * graph's data, so the caller must have done that first. Constraints and their names are stored
 * apart: declaring or dropping one here leaves the other as it was.
 */
#include "graph/dir_graph/graph_catalogue.hpp"

#include <optional>
#include <string>
#include <utility>

#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

// The declared type removed, if there was one; an owner left with no declared type loses its entry.
std::optional<schema::PropertyType> drop_property_type(schema::PropertyTypeConstraints& declared,
                                                       std::string_view owner, std::string_view property) {
  const auto of_owner = declared.find(owner);
  if (of_owner == declared.end()) return std::nullopt;
  const auto found = of_owner->second.find(property);
  if (found == of_owner->second.end()) return std::nullopt;
  // Copied out before the erase, which invalidates the iterator it is read through.
  const schema::PropertyType dropped = found->second;
  of_owner->second.erase(found);
  // An owner must not stay behind with an empty map: connection_type_has_write_constraints tests
  // only whether the connection type has an entry, and would go on answering true after its last
  // declared type was dropped.
  if (of_owner->second.empty()) declared.erase(of_owner);
  return dropped;
}

}  // namespace

// Both accessors go through DirGraphBuilder and return the catalogue inside the given graph, so
// the reference is good only as long as that graph lives.
const GraphCatalogue& graph_catalogue(const DirGraph& graph) noexcept { return DirGraphBuilder::catalogue(graph); }
GraphCatalogue& graph_catalogue_for_write(DirGraph& graph) noexcept { return DirGraphBuilder::catalogue(graph); }

// These members are defaulted here because this file includes catalog.hpp; the header only
// forward-declares Catalog.
GraphCatalogue::GraphCatalogue() = default;
GraphCatalogue::GraphCatalogue(const GraphCatalogue& other) = default;
GraphCatalogue::GraphCatalogue(GraphCatalogue&& other) = default;
GraphCatalogue::~GraphCatalogue() = default;

// This getter and those like it return the record's own field, not a snapshot, so a caller holding
// the reference sees later writes made through the same catalogue. Copy the value first if it must
// outlast a change.
const std::optional<schema::SchemaDefinition>& GraphCatalogue::schema_definition() const noexcept {
  return record_->schema_definition;
}
const std::vector<PropertyIndexKey>& GraphCatalogue::property_index_keys() const noexcept {
  return record_->property_index_keys;
}
const std::vector<CompositeIndexKey>& GraphCatalogue::composite_index_keys() const noexcept {
  return record_->composite_index_keys;
}
const std::vector<PropertyIndexKey>& GraphCatalogue::range_index_keys() const noexcept {
  return record_->range_index_keys;
}
const std::vector<CompositeIndexKey>& GraphCatalogue::unique_constraint_keys() const noexcept {
  return record_->unique_constraint_keys;
}
const tables::PropertyShapes& GraphCatalogue::property_shapes() const noexcept { return record_->property_shapes; }
const schema::TablePropertyMetas& GraphCatalogue::table_property_meta() const noexcept {
  return record_->table_property_meta;
}
const hashing::FlatHashMap<std::string, std::string>& GraphCatalogue::graph_instructions() const noexcept {
  return record_->graph_instructions;
}

void GraphCatalogue::set_graph_instructions(std::string_view text, std::string_view key) {
  const std::string entry_key(key);
  // Erasing a key that has no entry does nothing, so clearing instructions twice is harmless.
  // Since empty texts are never stored by this method, an entry it wrote has some text.
  if (text.empty()) {
    record_->graph_instructions.erase(entry_key);
  } else {
    record_->graph_instructions.insert_or_assign(entry_key, std::string(text));
  }
}

const hashing::FlatHashMap<std::string, SpatialConfig>& GraphCatalogue::spatial_configs() const noexcept {
  return record_->spatial_configs;
}
const hashing::FlatHashMap<std::string, TimeseriesConfig>& GraphCatalogue::timeseries_configs() const noexcept {
  return record_->timeseries_configs;
}
const features::temporal::ValidTimeRegistry& GraphCatalogue::valid_time_registry() const noexcept {
  return record_->valid_time_registry;
}
const ValidTimeDefault& GraphCatalogue::stored_valid_time_default() const noexcept {
  return record_->valid_time_default;
}
void GraphCatalogue::set_timeseries_config(const std::string& type, TimeseriesConfig config) {
  record_->timeseries_configs.insert_or_assign(type, std::move(config));
}

const schema::PropertyTypeConstraints& GraphCatalogue::ddl_property_type_constraints() const noexcept {
  return record_->ddl_property_type_constraints;
}
const schema::PropertyTypeConstraints& GraphCatalogue::rel_ddl_property_type_constraints() const noexcept {
  return record_->rel_ddl_property_type_constraints;
}
const std::set<std::pair<std::string, std::string>>& GraphCatalogue::ddl_not_null_constraints() const noexcept {
  return record_->ddl_not_null_constraints;
}
const std::set<std::pair<std::string, std::string>>& GraphCatalogue::rel_ddl_not_null_constraints() const noexcept {
  return record_->rel_ddl_not_null_constraints;
}
const schema::TypePropertyListSet& GraphCatalogue::ddl_unique_constraints() const noexcept {
  return record_->ddl_unique_constraints;
}
const schema::ConstraintNames& GraphCatalogue::constraint_names() const noexcept { return record_->constraint_names; }

std::vector<std::pair<std::string, std::string>> GraphCatalogue::rel_not_null_constraints_of_type(
    std::string_view connection_type) const {
  // The empty string sorts before every other property, so this finds the first pair of the
  // connection type. With the pairs (KNOWS, since) and (LIKES, at), asking for KNOWS returns both
  // and asking for LIKES returns the second. For a type without pairs the result may begin with
  // another type's, so the first element needs checking too.
  const auto from = record_->rel_ddl_not_null_constraints.lower_bound({std::string(connection_type), std::string()});
  return {from, record_->rel_ddl_not_null_constraints.end()};
}

bool GraphCatalogue::connection_type_has_write_constraints(std::string_view connection_type) const {
  const auto from = record_->rel_ddl_not_null_constraints.lower_bound({std::string(connection_type), std::string()});
  // The lower bound may land on a later type's pair or on the end, hence both tests. With only
  // (LIKES, at) stored, a search for KNOWS lands on that pair, and the name comparison rejects it.
  const bool not_null = from != record_->rel_ddl_not_null_constraints.end() && from->first == connection_type;
  return not_null || record_->rel_ddl_property_type_constraints.contains(connection_type);
}

bool GraphCatalogue::has_rel_not_null_constraint(std::string_view connection_type, std::string_view property) const {
  return record_->rel_ddl_not_null_constraints.contains({std::string(connection_type), std::string(property)});
}

// Flattens the nested map into one triple per connection type and property. The triples are
// copies, so the caller may drop constraints while going through the list.
std::vector<std::tuple<std::string, std::string, schema::PropertyType>> GraphCatalogue::rel_property_type_constraints()
    const {
  std::vector<std::tuple<std::string, std::string, schema::PropertyType>> listing;
  for (const auto& [connection_type, properties] : record_->rel_ddl_property_type_constraints) {
    for (const auto& [property, type] : properties) listing.emplace_back(connection_type, property, type);
  }
  return listing;
}

void GraphCatalogue::name_constraint(const std::string& name, schema::NamedConstraint constraint) {
  record_->constraint_names.insert_or_assign(name, std::move(constraint));
}

// An unknown name is ignored. Only the name goes; the constraint it stood for stays declared until
// it is dropped by its own method.
void GraphCatalogue::forget_constraint_name(std::string_view name) {
  if (const auto found = record_->constraint_names.find(name); found != record_->constraint_names.end())
    record_->constraint_names.erase(found);
}

// Records the declaration alone; unique_constraint_keys is a separate field and is not extended
// here.
void GraphCatalogue::declare_unique_constraint(CompositeIndexKey key) {
  record_->ddl_unique_constraints.insert(std::move(key));
}

// The pairs form a set, so declaring the same one again changes nothing.
void GraphCatalogue::declare_not_null_constraint(std::string_view type, std::string_view property) {
  record_->ddl_not_null_constraints.emplace(std::string(type), std::string(property));
}

void GraphCatalogue::declare_rel_not_null_constraint(std::string_view connection_type, std::string_view property) {
  record_->rel_ddl_not_null_constraints.emplace(std::string(connection_type), std::string(property));
}

void GraphCatalogue::declare_property_type_constraint(std::string_view type, std::string_view property,
                                                      schema::PropertyType declared) {
  // The first declaration for a type creates its inner map, and a repeated one for the same
  // property overwrites the earlier property type.
  record_->ddl_property_type_constraints[std::string(type)][std::string(property)] = declared;
}

void GraphCatalogue::declare_rel_property_type_constraint(std::string_view connection_type, std::string_view property,
                                                          schema::PropertyType declared) {
  record_->rel_ddl_property_type_constraints[std::string(connection_type)][std::string(property)] = declared;
}

bool GraphCatalogue::drop_node_property_type_constraint(std::string_view type, std::string_view property) {
  return drop_property_type(record_->ddl_property_type_constraints, type, property).has_value();
}

// Returns the property type that was removed, where the node counterpart reports only whether
// there was one; nullopt means nothing was declared and nothing changed.
std::optional<schema::PropertyType> GraphCatalogue::drop_rel_property_type_constraint(std::string_view connection_type,
                                                                                      std::string_view property) {
  return drop_property_type(record_->rel_ddl_property_type_constraints, connection_type, property);
}

bool GraphCatalogue::drop_rel_not_null_constraint(std::string_view connection_type, std::string_view property) {
  // The erase count is 0 or 1 because pairs are unique, so false means the pair was not declared.
  return record_->rel_ddl_not_null_constraints.erase({std::string(connection_type), std::string(property)}) > 0;
}

}  // namespace tessel::graph::dir_graph
