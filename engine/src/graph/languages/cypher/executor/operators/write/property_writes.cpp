/*
 * Writes or removes a single property on a node or relationship already in the graph, and lists
 * the property names an entity holds. A node write passes its checks and the allowance charge
 * first, then store_node_property changes the store and the indexes, and the unique keys follow; a
 * null value is handed to remove_node_property instead. A relationship has one function for both
 * cases, which edits the property list of its edge record. Refusals come back as a failed Status
 * before the entity is touched, and changes that succeed are counted in ctx.stats and queued for
 * the ontology gate.
 */
#include "graph/languages/cypher/executor/operators/write/property_writes.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/relationship_constraints.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/operators/write/audit_stamps.hpp"
#include "graph/languages/cypher/executor/operators/write/node_creation_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/stored_values.hpp"
#include "graph/languages/cypher/executor/operators/write/valid_time_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;

// Folds null into nullopt, so callers treat a property that is missing and one that reads as null
// alike.
std::optional<Value> held_value(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view name) {
  Value held = executor::expression::node_property_by_index(graph, node, name);
  if (held.is_null()) return std::nullopt;
  return held;
}

// Resolves aliases too, so a type whose id goes by another field name has that name refused like
// `id` itself.
bool names_identity(const dir_graph::DirGraph& graph, std::string_view type, std::string_view name) {
  return name == "id" || dir_graph::resolve_field_alias(graph, type, name) == "id";
}

}  // namespace

// The order matters: scope and id are tested before a null is passed on, and the value is coerced
// before the later checks so that they judge what will be stored. Setting `x` to 5 adds one to
// properties_set; setting it to null afterwards adds one to properties_removed, and a second null
// counts nothing.
Status set_node_property(const WriteClauseContext& ctx, NodeIndex node, std::string_view name, const Value& given) {
  dir_graph::DirGraph& graph = ctx.graph;
  const Value written = stored_property_value(ctx, given);
  const std::string type = dir_graph::node_type_name_of(graph, node);
  if (auto refusal = dir_graph::check_node_type_write_scope(ctx.write_scope, type))
    return executor::fail(std::move(*refusal));
  if (names_identity(graph, type, name)) return executor::fail(std::string(kImmutableIdText));
  if (written.is_null()) return remove_node_property(ctx, node, name);
  const std::string canonical(dir_graph::resolve_field_alias(graph, type, name));
  const Value value = coerce_node_bound(graph, node, canonical, written);
  if (auto refusal = check_locked_schema_property(graph, node, type, canonical, value))
    return executor::fail(std::move(*refusal));
  // Works out which unique-key entries the write drops and adds while the old value is still in
  // the store; the moves are applied only after the store has changed.
  auto moves = schema::node_property_write_check(graph, type, node, canonical, value);
  if (!moves) return executor::fail(moves.error().message());
  // The last step that can refuse, so a failed check costs no allowance. What follows changes the
  // graph and reports no failure.
  if (auto ok = ctx.allowance.charge_property(value); !ok) return ok;
  store_node_property(graph, type, node, canonical, value);
  schema::move_unique_keys(graph, moves->old_entries, moves->new_entries, node);
  dir_graph::queue_node_for_ontology_gate(graph, ctx.ontology_gate, node);
  ++ctx.stats.properties_set;
  note_node_for_audit(ctx, node, type);
  return {};
}

void store_node_property(dir_graph::DirGraph& graph, std::string_view type, NodeIndex node, std::string_view canonical,
                         const Value& value) {
  // Read before anything is written, because the reindexing at the end needs the old value as well
  // as the new one.
  const std::optional<Value> old = held_value(graph, node, canonical);
  // `title` goes to the node's title alone, `name` to the title and to a stored property, and
  // other names to a stored property alone.
  if (canonical == "title" || canonical == "name") dir_graph::graph_set_node_title(graph, node, value);
  if (canonical != "title") {
    const storage::InternedKey key = graph_intern(graph, canonical);
    dir_graph::graph_set_node_property(graph, node, key, value);
    dir_graph::extend_graph_type_schema(graph, type, std::span<const storage::InternedKey>(&key, 1));
    // The type's recorded properties are what the planner's schema checks and a saved file's metadata list: a
    // property first written by SET is recorded as CREATE records it.
    dir_graph::record_node_property_kind(graph, type, canonical, value);
  }
  reindex_node_property(graph, type, node, canonical, old, value);
}

// Reached from REMOVE directly and from a SET to null, so it makes the scope and id checks itself
// although set_node_property has already made them on its path.
Status remove_node_property(const WriteClauseContext& ctx, NodeIndex node, std::string_view name) {
  dir_graph::DirGraph& graph = ctx.graph;
  const std::string type = dir_graph::node_type_name_of(graph, node);
  if (auto refusal = dir_graph::check_node_type_write_scope(ctx.write_scope, type))
    return executor::fail(std::move(*refusal));
  if (names_identity(graph, type, name)) return executor::fail(std::string(kImmutableIdText));
  const std::string canonical(dir_graph::resolve_field_alias(graph, type, name));
  const std::optional<Value> old = held_value(graph, node, canonical);
  if (!old) return {};
  // nullopt as the new value tells the check that the property goes away. A refusal here leaves
  // the node and its indexes as they were.
  auto moves = schema::node_property_write_check(graph, type, node, canonical, std::nullopt);
  if (!moves) return executor::fail(moves.error().message());

  if (canonical == "title" || canonical == "name") {
    dir_graph::graph_set_node_title(graph, node, Value::null());
    dir_graph::graph_remove_node_property(graph, node, graph_intern(graph, "name"));
  } else {
    dir_graph::graph_remove_node_property(graph, node, graph_intern(graph, canonical));
  }
  // `old` was copied out before the removal, so the index entry can still be found by its value.
  remove_node_property_from_indexes(graph, type, node, canonical, *old);
  schema::move_unique_keys(graph, moves->old_entries, moves->new_entries, node);
  dir_graph::queue_node_for_ontology_gate(graph, ctx.ontology_gate, node);
  ++ctx.stats.properties_removed;
  return {};
}

// Returns copies of the names, so a caller can remove properties while walking the list. A node
// that yields no node value gives an empty list.
std::vector<std::string> node_property_names(const WriteClauseContext& ctx, NodeIndex node) {
  std::vector<std::string> names;
  const auto value = executor::expression::node_value_by_index(ctx.graph, node);
  if (!value || !value->is(datatypes::ValueKind::Node)) return names;
  for (const auto& [name, held] : value->as_node().properties) {
    if (executor::expression::is_reserved_property_name(name)) continue;
    names.push_back(name);
  }
  return names;
}

// Covers both SET and REMOVE: a value that is null after coercion removes the property. An edge
// the store no longer has is skipped with success, and so is a null for a property that is not
// held.
Status set_relationship_property(const WriteClauseContext& ctx, EdgeIndex edge, std::string_view name,
                                 const Value& given) {
  dir_graph::DirGraph& graph = ctx.graph;
  const Value written = stored_property_value(ctx, given);
  const storage::EdgeRecord* current = storage::storage_edge_weight(graph_backend(graph), edge);
  if (current == nullptr) return {};
  if (const auto ends = storage::storage_edge_endpoints(graph_backend(graph), edge)) {
    if (auto refusal = dir_graph::check_edge_write_scope(graph, ctx.write_scope, edge, ends->first, ends->second))
      return executor::fail(std::move(*refusal));
  }
  const std::string type(graph_interner(graph).try_resolve(current->connection_type).value_or(""));
  const auto source = storage::storage_edge_endpoints(graph_backend(graph), edge);
  const Value value = source ? coerce_relationship_bound(graph, type, source->first, name, written) : written;
  const storage::InternedKey key = graph_intern(graph, name);
  // Looked up on the read-only record, so a removal with nothing to remove returns before the
  // record is opened for writing.
  const bool held = storage::edge_record_property(*current, key) != nullptr;
  if (value.is_null() && !held) return {};
  // Runs for removals as well as writes; only the charge below is limited to values that will be
  // stored.
  if (auto refusal = check_relationship_property_write(graph, type, name, value)) return executor::fail(*refusal);
  if (!value.is_null()) {
    if (auto ok = ctx.allowance.charge_property(value); !ok) return ok;
  }
  storage::EdgeRecord* record = dir_graph::graph_edge_record_mut(graph, edge);
  // Erasing first serves removal and overwriting alike and keeps one entry per key: with a=1 and
  // b=2 held, writing a=3 leaves a=3 once beside b=2.
  record->properties.erase_if([key](const storage::EdgeRecord::Property& p) { return p.first == key; });
  algorithms::text_index::note_relationship_property_write(graph_text_indexes(graph), type, name);
  dir_graph::queue_relationship_for_ontology_gate(graph, ctx.ontology_gate, edge);
  if (value.is_null()) {
    ++ctx.stats.properties_removed;
    return {};
  }
  record->properties.emplace_back(key, value);
  ++ctx.stats.properties_set;
  note_relationship_for_audit(ctx, edge, type);
  return {};
}

// Leaves out keys whose value is null or whose name cannot be resolved. The names are copied, so
// the record may change while the caller walks them.
std::vector<std::string> relationship_property_names(const WriteClauseContext& ctx, EdgeIndex edge) {
  std::vector<std::string> names;
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(ctx.graph), edge);
  if (record == nullptr) return names;
  for (const auto& [key, value] : record->properties) {
    if (value.is_null()) continue;
    if (const auto name = graph_interner(ctx.graph).try_resolve(key)) names.emplace_back(*name);
  }
  return names;
}

}  // namespace tessel::graph::languages::cypher::write
