/*
 * Builds an edge record from a pattern's properties, checks it and adds it to the graph.
 * create_relationship takes the whole course: it tests scope and locked schema, evaluates and
 * checks each property, adds audit stamps, looks for missing required properties, checks the
 * interval and hands the record to add_checked_relationship. A caller for which
 * relationship_writes_unchecked returns true can go straight to that last step. The edge is added
 * only after these checks, so a refused relationship leaves none behind.
 */
#include "graph/languages/cypher/executor/operators/write/relationship_creation.hpp"

#include <algorithm>
#include <string>

#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/relationship_constraints.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/operators/write/audit_stamps.hpp"
#include "graph/languages/cypher/executor/operators/write/node_creation_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/stored_values.hpp"
#include "graph/languages/cypher/executor/operators/write/valid_time_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// Recorded endpoint types promise where every relationship of a type starts and ends (the planner leaves out
// label tests and counts by them), so a graph that records them keeps them whole for the relationships a
// statement creates. A graph that records none has nothing to keep whole.
void record_endpoint_types(dir_graph::DirGraph& graph, const std::string& type, NodeIndex source, NodeIndex target) {
  if (!graph_connection_type_metadata(graph) || graph_connection_type_metadata(graph)->empty()) return;
  const auto type_name = [&](NodeIndex node) -> std::optional<std::string_view> {
    const auto key = dir_graph::node_type_key(graph_backend(graph), node);
    return key ? graph_interner(graph).try_resolve(*key) : std::nullopt;
  };
  const auto source_type = type_name(source);
  const auto target_type = type_name(target);
  // Endpoint types are recorded as a pair, so an end without a readable type name means that
  // nothing is recorded.
  if (source_type && target_type) {
    dir_graph::record_graph_connection_endpoint_types(graph, type, *source_type, *target_type, {});
  }
}

}  // namespace

// The record is filled in locally and moved into the graph at the end, so a failing expression
// needs no undoing. Audit stamps come after the written properties, which they override, and
// before the scan for required ones, so a stamp can satisfy a required property.
Outcome<EdgeIndex> create_relationship(const WriteClauseContext& ctx, const CreateEdgePattern& element,
                                       NodeIndex source, NodeIndex target, const ResultRow& row) {
  dir_graph::DirGraph& graph = ctx.graph;
  const std::string& type = element.connection_type;
  // Scope and schema depend on the type and the two ends alone, so they are settled before any
  // property expression is evaluated.
  if (auto refusal = dir_graph::check_relationship_write_scope(graph, ctx.write_scope, type, source, target))
    return executor::fail(std::move(*refusal));
  if (auto refusal = check_locked_schema_relationship(graph, type, source, target))
    return executor::fail(std::move(*refusal));
  storage::EdgeRecord record;
  record.connection_type = graph_intern(graph, type);
  for (const auto& [name, expression] : element.properties) {
    EvalResult value = executor::expression::evaluate_expression(ctx.ex, expression, row);
    if (!value) return executor::fail(std::move(value.error()));
    *value = coerce_relationship_bound(graph, type, source, name, stored_property_value(ctx, std::move(*value)));
    // Sees the value as it would be stored, after conversion and coercion, and sees nulls too,
    // because they are skipped only afterwards.
    if (auto refusal = check_relationship_property_write(graph, type, name, *value)) return executor::fail(*refusal);
    // A null property is no property: the edge stores nothing under the name.
    if (value->is_null()) continue;
    const storage::InternedKey key = graph_intern(graph, name);
    const auto same_key = [key](const storage::EdgeRecord::Property& p) { return p.first == key; };
    // Of two non-null entries under one name the later stays: 1 followed by 2 stores only 2.
    record.properties.erase_if(same_key);
    record.properties.emplace_back(key, std::move(*value));
  }
  // The stamps replace what the statement wrote under their names.
  if (mutation::schema_auto_timestamp(graph, type))
    put_audit_stamps(graph, dir_graph::graph_audit_stamp_properties(graph), record);
  // The constraints start with those of this type and may run on into other types, hence the
  // break. If the type requires `a` and `b` and the record holds `a`, only `b` reaches the check
  // below.
  for (const auto& [constrained_type, property] : graph_catalogue(graph).rel_not_null_constraints_of_type(type)) {
    if (constrained_type != type) break;
    const storage::InternedKey key = graph_intern(graph, property);
    const bool present = std::any_of(record.properties.begin(), record.properties.end(),
                                     [key](const storage::EdgeRecord::Property& p) { return p.first == key; });
    if (present) continue;
    // nullopt stands for the absent value; the check decides whether that is refused, and a pass
    // moves on to the next required property.
    if (auto refusal = check_relationship_property_write(graph, type, property, std::nullopt))
      return executor::fail(*refusal);
  }
  // Needs the finished record, since the bounds of an interval are properties set one by one
  // above.
  if (auto ok = check_created_relationship_interval(ctx, type, source, target, record); !ok)
    return executor::fail(std::move(ok.error()));
  auto edge = add_checked_relationship(ctx, type, source, target, std::move(record));
  // A failed add has changed no edge, so the caches are kept in that case.
  if (edge) dir_graph::invalidate_edge_caches(graph);
  return edge;
}

// The valid-time test looks at all relationship declarations, not just those of `type`, so one on
// another type already gives false. False only sends the caller through the full checks.
bool relationship_writes_unchecked(const WriteClauseContext& ctx, const std::string& type) {
  const dir_graph::DirGraph& graph = ctx.graph;
  if (ctx.write_scope || dir_graph::graph_schema_locked(graph) || mutation::schema_auto_timestamp(graph, type) ||
      !graph_catalogue(graph).valid_time_registry().relationships.empty())
    return false;
  // The required properties of the type come first when it has any.
  const auto required = graph_catalogue(graph).rel_not_null_constraints_of_type(type);
  // An empty list and a list that begins with another type both mean that `type` requires nothing:
  // asked about `B`, a first entry for `C` gives true.
  return required.empty() || required.front().first != type;
}

// Trusts the caller for the checks and can itself refuse only on the allowance. The charge comes
// first, both to stop before the graph changes and because the properties must be read before
// `record` is moved.
Outcome<EdgeIndex> add_checked_relationship(const WriteClauseContext& ctx, const std::string& type, NodeIndex source,
                                            NodeIndex target, storage::EdgeRecord record) {
  dir_graph::DirGraph& graph = ctx.graph;
  if (auto ok = ctx.allowance.charge_relationship(record.properties); !ok) return executor::fail(std::move(ok.error()));
  const EdgeIndex edge = graph_add_edge(graph, source, target, std::move(record));
  record_endpoint_types(graph, type, source, target);
  dir_graph::queue_relationship_for_ontology_gate(graph, ctx.ontology_gate, edge);
  ++ctx.stats.relationships_created;
  return edge;
}

}  // namespace tessel::graph::languages::cypher::write
