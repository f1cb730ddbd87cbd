/*
 * Stamping runs in two phases joined by `ctx.audit_pending`: the note functions filter and collect
 * changed elements, and `write_audit_stamps` later writes to those that still exist. Nodes are
 * stamped through the ordinary property write, whereas relationships are edited in their record,
 * so their property types are recorded in a separate step.
 */
#include "graph/languages/cypher/executor/operators/write/audit_stamps.hpp"

#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/operators/write/property_writes.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::write {

void note_node_for_audit(const WriteClauseContext& ctx, NodeIndex node, std::string_view type) {
  if (ctx.audit_pending == nullptr) return;
  if (!schema::node_schema_auto_timestamp(graph_catalogue(ctx.graph).schema_definition(), type)) return;
  // A node noted twice keeps its first entry, so it is stamped once, under the type name given
  // then.
  ctx.audit_pending->nodes.try_emplace(node, type);
}

void note_relationship_for_audit(const WriteClauseContext& ctx, EdgeIndex edge, std::string_view type) {
  if (ctx.audit_pending == nullptr) return;
  if (!mutation::schema_auto_timestamp(ctx.graph, type)) return;
  ctx.audit_pending->relationships.insert(edge);
}

void put_audit_stamps(dir_graph::DirGraph& graph, const std::vector<std::pair<std::string, datatypes::Value>>& stamps,
                      storage::EdgeRecord& record) {
  for (const auto& [name, value] : stamps) {
    const storage::InternedKey key = graph_intern(graph, name);
    // Erased before the append, since the append alone would leave two values under one key.
    record.properties.erase_if([key](const storage::EdgeRecord::Property& p) { return p.first == key; });
    record.properties.emplace_back(key, value);
  }
}

void write_audit_stamps(const WriteClauseContext& ctx, const AuditPending& pending) {
  if (pending.empty()) return;
  dir_graph::DirGraph& graph = ctx.graph;
  // Read once ahead of both loops, so nodes and relationships get the same values.
  const auto stamps = dir_graph::graph_audit_stamp_properties(graph);
  for (const auto& [node, type] : pending.nodes) {
    // A node a later item of the clause deleted carries nothing.
    if (storage::storage_node_record(graph_backend(graph), node) == nullptr) continue;
    for (const auto& [name, value] : stamps) store_node_property(graph, type, node, name, value);
  }
  for (const EdgeIndex edge : pending.relationships) {
    storage::EdgeRecord* record = dir_graph::graph_edge_record_mut(graph, edge);
    // An edge without a record is passed over, as a deleted node is above.
    if (record == nullptr) continue;
    put_audit_stamps(graph, stamps, *record);
    // Only the edge index was noted, so the type's name is resolved from the record's interned
    // key.
    const std::string type(graph_interner(graph).try_resolve(record->connection_type).value_or(""));
    // `put_audit_stamps` touches the record alone, so the type learns of the stamp properties
    // here. This repeats per relationship: 3 stamps on 10 relationships make 30 calls.
    for (const auto& [name, value] : stamps)
      dir_graph::record_graph_connection_property_type(graph, type, name, datatypes::value_kind_name(value.kind()));
  }
}

}  // namespace tessel::graph::languages::cypher::write
