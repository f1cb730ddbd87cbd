/*
 * Deletes in two phases: the entities named by all the rows are first gathered into one set
 * without duplicates, and storage is touched only after the whole set has passed its checks.
 * Entities already gone are dropped from the set, then the write scope is checked, then, without
 * DETACH, that no node would keep a relationship. Relationships are removed before nodes, and the
 * input rows are handed on unchanged.
 */
#include "graph/languages/cypher/write/delete_clause.hpp"

#include <absl/container/flat_hash_set.h>

#include <string>
#include <vector>

#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/value_to_string.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// What one clause deletes, in the order first named.
struct DeleteSet {
  // The vectors give the order of work and the sets answer membership. Both grow together through
  // the add methods, but `execute_delete` later prunes only the vectors, so the sets may still
  // hold entities that are already gone.
  std::vector<NodeIndex> nodes;
  std::vector<EdgeIndex> edges;
  absl::flat_hash_set<NodeIndex> node_set;
  absl::flat_hash_set<EdgeIndex> edge_set;

  void add_node(NodeIndex node) {
    // `second` is true only on the first insert, so a node named by three rows is listed, and
    // later counted, once.
    if (node_set.insert(node).second) nodes.push_back(node);
  }
  void add_edge(EdgeIndex edge) {
    if (edge_set.insert(edge).second) edges.push_back(edge);
  }
};

Status collect_value(const Value& value, DeleteSet& set) {
  switch (value.kind()) {
    // Null, as an OPTIONAL MATCH without a match leaves it, deletes nothing and is no error.
    case ValueKind::Null:
      return {};
    case ValueKind::Node:
      set.add_node(value.as_node().id);
      return {};
    case ValueKind::NodeRef:
      set.add_node(value.as_node_ref());
      return {};
    case ValueKind::Relationship:
      set.add_edge(value.as_relationship().id);
      return {};
    case ValueKind::Path:
      for (const auto& rel : value.as_path().rels) set.add_edge(rel.id);
      for (const auto& node : value.as_path().nodes) set.add_node(node.id);
      return {};
    default:
      return executor::fail("DELETE expects a node, relationship or path, got " +
                            std::string(datatypes::value_kind_name(value.kind())));
  }
}

// The row's node, relationship and path bindings are tried first. A variable bound as a plain
// value, as FOREACH binds its elements, is found only by evaluating it, and `collect_value` then
// sorts it by kind.
Status collect_row(const WriteClauseContext& ctx, const DeleteClause& clause, const ResultRow& row, DeleteSet& set) {
  for (const Expression& expression : clause.expressions) {
    const auto* variable = expression.as<expr::Variable>();
    if (variable == nullptr) return executor::fail("DELETE expects variable names, got " + render_expression(expression));
    if (const auto node = row.node(variable->name)) {
      set.add_node(*node);
    } else if (const auto* edge = row.edge(variable->name)) {
      set.add_edge(edge->edge);
    } else if (const auto* path = row.path(variable->name)) {
      for (const executor::PathStep& step : path->steps)
        if (step.edge) set.add_edge(*step.edge);
      // A relationship list names only its relationships, so its nodes stay. A real path also
      // gives up its nodes: the start is held apart from the steps, so two steps yield three
      // nodes.
      if (!path->is_relationship_list) {
        set.add_node(path->start);
        for (const executor::PathStep& step : path->steps) set.add_node(step.node);
      }
    } else {
      EvalResult value = executor::expression::evaluate_expression(ctx.ex, expression, row);
      if (!value) return executor::fail(std::move(value.error()));
      if (auto ok = collect_value(*value, set); !ok) return ok;
    }
  }
  return {};
}

// A node is named by its `name`, else its title, else its index.
std::string node_display(const dir_graph::DirGraph& graph, NodeIndex node) {
  for (const char* field : {"name", "title"}) {
    const Value held = executor::expression::node_property_by_index(graph, node, field);
    if (held.is_null()) continue;
    return held.is(ValueKind::String) ? held.as_string() : value_to_string(held);
  }
  return "index " + std::to_string(node);
}

Status refuse_attached_nodes(const dir_graph::DirGraph& graph, const DeleteSet& set) {
  for (const NodeIndex node : set.nodes) {
    // Both directions are read, since an incoming relationship would be left dangling just as an
    // outgoing one would.
    for (const auto direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
      auto edges = storage::storage_node_edges(graph.store.backend, node, direction);
      while (const auto edge = edges.next()) {
        // A relationship the same clause deletes does not hold its node back: with MATCH
        // (a)-[r]->(b) DELETE r, a the node passes if r is its only relationship. This relies on
        // relationships being removed first.
        if (set.edge_set.contains(edge->index)) continue;
        return executor::fail("Cannot delete node '" + node_display(graph, node) +
                              "' because it still has relationships. Use DETACH DELETE to delete the node and all "
                              "its relationships.");
      }
    }
  }
  return {};
}

// Every entity is checked before the first is deleted. A node's own relationships need no check of their own
// when DETACH DELETE removes them: the node's type is in the scope, so one endpoint of each is.
Status check_write_scope(const WriteClauseContext& ctx, const DeleteSet& set) {
  const dir_graph::DirGraph& graph = ctx.graph;
  for (const EdgeIndex edge : set.edges) {
    const auto ends = storage::storage_edge_endpoints(graph.store.backend, edge);
    // Without endpoints there is nothing to check the scope against, so the relationship is passed
    // over.
    if (!ends) continue;
    if (auto refusal = dir_graph::check_edge_write_scope(graph, ctx.write_scope, edge, ends->first, ends->second))
      return executor::fail(std::move(*refusal));
  }
  for (const NodeIndex node : set.nodes)
    if (auto refusal = dir_graph::check_node_write_scope(graph, ctx.write_scope, node))
      return executor::fail(std::move(*refusal));
  return {};
}

}  // namespace

Outcome<ResultSet> execute_delete(const WriteClauseContext& ctx, const DeleteClause& clause, ResultSet input) {
  DeleteSet set;
  for (const ResultRow& row : input.rows) {
    // The deadline is checked only while collecting; once the removals below begin, this function
    // does not stop them for time.
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    if (auto ok = collect_row(ctx, clause, row, set); !ok) return executor::fail(std::move(ok.error()));
  }
  dir_graph::DirGraph& graph = ctx.graph;
  // Entities an earlier clause already deleted are gone; naming them again deletes nothing.
  std::erase_if(set.nodes, [&](NodeIndex n) { return storage::storage_node_record(graph.store.backend, n) == nullptr; });
  // Pruning comes before the scope check, so an entity that no longer exists cannot cause a
  // refusal.
  std::erase_if(set.edges, [&](EdgeIndex e) { return storage::storage_edge_weight(graph.store.backend, e) == nullptr; });
  if (auto ok = check_write_scope(ctx, set); !ok) return executor::fail(std::move(ok.error()));
  if (!clause.detach) {
    if (auto ok = refuse_attached_nodes(graph, set); !ok) return executor::fail(std::move(ok.error()));
  }
  for (const EdgeIndex edge : set.edges) {
    // Only a removal that storage confirms is counted.
    if (storage::storage_remove_edge(graph.store.backend, edge)) ++ctx.stats.relationships_deleted;
  }
  if (!set.edges.empty()) graph.invalidate_edge_caches();
  if (!set.nodes.empty()) {
    // Built from the pruned vector and not from `node_set`, which may still hold nodes deleted
    // earlier.
    const absl::flat_hash_set<NodeIndex> nodes(set.nodes.begin(), set.nodes.end());
    const auto [given, detached] = dir_graph::delete_with_index_upkeep(graph, nodes);
    ctx.stats.nodes_deleted += given;
    // Relationships named in the clause were removed and counted in the loop above, so this adds
    // only those that went with their nodes.
    ctx.stats.relationships_deleted += detached;
    graph.invalidate_edge_caches();
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
