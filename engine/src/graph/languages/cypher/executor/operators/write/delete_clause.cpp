#include "graph/languages/cypher/executor/operators/write/delete_clause.hpp"

#include "hashing/flat_hash.hpp"

#include <optional>
#include <string>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/value_to_string.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/languages/cypher/executor/operators/write/write_variables.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// What one clause deletes, in the order first named.
struct DeleteSet {
  std::vector<NodeIndex> nodes;
  std::vector<EdgeIndex> edges;
  hashing::FlatHashSet<NodeIndex> node_set;
  hashing::FlatHashSet<EdgeIndex> edge_set;

  void add_node(NodeIndex node) {
    if (node_set.insert(node).second) nodes.push_back(node);
  }
  void add_edge(EdgeIndex edge) {
    if (edge_set.insert(edge).second) edges.push_back(edge);
  }
};

// Collects one relationship binding: a relationship the clause already holds needs no second check; a new
// one must still be the relationship its binding was made for.
Status collect_relationship(const WriteClauseContext& ctx, std::string_view variable,
                            const executor::EdgeBinding& binding, DeleteSet& set) {
  if (set.edge_set.contains(binding.edge)) return {};
  if (ctx.identity != nullptr && !binding.incarnation)
    return executor::fail("Relationship '" + std::string(variable) + "' has no statement-local identity");
  if (!executor::expression::edge_binding_incarnation_current(ctx.identity, binding))
    return executor::fail("Relationship '" + std::string(variable) + "' is stale after its storage slot was reused");
  set.add_edge(binding.edge);
  return {};
}

Status collect_relationship_value(const WriteClauseContext& ctx, std::string_view variable,
                                  const datatypes::RelValue& rel, DeleteSet& set) {
  if (set.edge_set.contains(rel.id)) return {};
  auto binding = resolve_relationship_value(ctx, variable, rel);
  if (!binding) return executor::fail(std::move(binding.error()));
  set.add_edge(binding->edge);
  return {};
}

// A deleted node's value is gone already, and a value kept from before a later node took its slot (a stored
// property) names that node no more: its slot may hold a later node, which neither names.
void add_node_value(const WriteClauseContext& ctx, const datatypes::NodeValue& node, DeleteSet& set) {
  if (!executor::expression::names_deleted_node(ctx.identity, node) &&
      executor::expression::node_value_in_its_slot(ctx.graph, node))
    set.add_node(node.id);
}

// What a projected value holds: a node, a relationship, a path or a list of them. Null deletes nothing; any
// other value holds nothing that can be deleted, so the statement is refused rather than reported done.
Status collect_value(const WriteClauseContext& ctx, std::string_view variable, const Value& value, DeleteSet& set) {
  switch (value.kind()) {
    case ValueKind::Node:
      add_node_value(ctx, value.as_node(), set);
      return {};
    case ValueKind::NodeRef:
      set.add_node(value.as_node_ref());
      return {};
    case ValueKind::Relationship:
      return collect_relationship_value(ctx, variable, value.as_relationship(), set);
    case ValueKind::Path:
      for (const auto& rel : value.as_path().rels)
        if (auto ok = collect_relationship_value(ctx, variable, rel, set); !ok) return ok;
      for (const auto& node : value.as_path().nodes) add_node_value(ctx, node, set);
      return {};
    case ValueKind::List:
      for (const Value& element : value.as_list())
        if (auto ok = collect_value(ctx, variable, element, set); !ok) return ok;
      return {};
    case ValueKind::Null:
      return {};
    default:
      return executor::fail("DELETE " + std::string(variable) + " expects a node, relationship or path, got " +
                            std::string(datatypes::value_kind_name(value.kind())));
  }
}

Status collect_path(const WriteClauseContext& ctx, std::string_view variable, const executor::PathBinding& path,
                    DeleteSet& set) {
  for (const executor::PathStep& step : path.steps) {
    if (!step.edge) continue;
    const auto ends = storage::storage_edge_endpoints(graph_backend(ctx.graph), *step.edge);
    if (!ends) return executor::fail("Relationship in '" + std::string(variable) + "' no longer exists");
    const executor::EdgeBinding binding{step.incarnation, ends->first, ends->second, *step.edge};
    if (auto ok = collect_relationship(ctx, variable, binding, set); !ok) return ok;
  }
  if (!path.is_relationship_list) {
    // The first step holds the start node. A node this statement deleted before is gone, even when a later
    // node took its slot.
    for (const executor::PathStep& step : path.steps)
      if (executor::expression::node_binding_current(ctx.identity, step.node_binding())) set.add_node(step.node);
  }
  return {};
}

// The variable each of the clause's expressions is, read on every row; an expression of another kind has none.
using DeletedNames = absl::InlinedVector<executor::expression::LearntName, 4>;
DeletedNames deleted_names(const DeleteClause& clause) {
  DeletedNames names;
  names.reserve(clause.expressions.size());
  for (const Expression& expression : clause.expressions) {
    if (const auto* variable = expression.as<expr::Variable>()) names.emplace_back(variable->name);
    else names.emplace_back();
  }
  return names;
}

Status collect_row(const WriteClauseContext& ctx, const DeleteClause& clause, const DeletedNames& names,
                   const ResultRow& row, DeleteSet& set) {
  for (std::size_t i = 0; i < clause.expressions.size(); ++i) {
    const Expression& expression = clause.expressions[i];
    const auto* variable = expression.as<expr::Variable>();
    if (variable == nullptr) {
      // An expression (`friends[0]`, `map.key`) deletes what its value holds.
      EvalResult value = executor::expression::evaluate_expression(ctx.ex, expression, row);
      if (!value) return executor::fail(std::move(value.error()));
      if (auto ok = collect_value(ctx, format_expression(expression), *value, set); !ok) return ok;
      continue;
    }
    const std::string& name = variable->name;
    const executor::expression::LearntName& learnt = names[i];
    if (const executor::NodeBinding* node = learnt.node(row)) {
      // A node this statement deleted before is gone, even when a later node took its slot.
      if (executor::expression::node_binding_current(ctx.identity, *node)) set.add_node(node->node);
    } else if (const auto* edge = learnt.edge(row)) {
      if (auto ok = collect_relationship(ctx, name, *edge, set); !ok) return ok;
    } else if (const auto* path = learnt.path(row)) {
      if (auto ok = collect_path(ctx, name, *path, set); !ok) return ok;
    } else if (const Value* value = learnt.value(row)) {
      if (auto ok = collect_value(ctx, name, *value, set); !ok) return ok;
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

// The deadline is asked once per node: a clause deleting many well-connected nodes may walk long lists.
Status refuse_attached_nodes(const WriteClauseContext& ctx, const DeleteSet& set) {
  const dir_graph::DirGraph& graph = ctx.graph;
  for (const NodeIndex node : set.nodes) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    for (const auto direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
      auto edges = storage::storage_node_edges(graph_backend(graph), node, direction);
      while (const auto edge = edges.next()) {
        if (set.edge_set.contains(edge->index)) continue;
        return executor::fail(executor::CypherErrorClass::Constraint,
                              "Cannot delete node '" + node_display(graph, node) +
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
    const auto ends = storage::storage_edge_endpoints(graph_backend(graph), edge);
    if (!ends) continue;
    if (auto refusal = dir_graph::check_edge_write_scope(graph, ctx.write_scope, edge, ends->first, ends->second))
      return executor::fail(std::move(*refusal));
  }
  for (const NodeIndex node : set.nodes)
    if (auto refusal = dir_graph::check_node_write_scope(graph, ctx.write_scope, node))
      return executor::fail(std::move(*refusal));
  return {};
}

// Every relationship slot this clause frees moves to its next generation, those DETACH DELETE frees with
// its nodes included, so that bindings made before the deletion are told apart from a later occupant.
Status retire_slots(const WriteClauseContext& ctx, const DeleteSet& set, bool detach) {
  if (ctx.identity == nullptr) return {};
  const storage::GraphBackend& backend = graph_backend(ctx.graph);
  hashing::FlatHashSet<EdgeIndex> retired;
  const auto retire = [&](EdgeIndex edge) -> Status {
    if (!retired.insert(edge).second) return {};
    const storage::EdgeRecord* record = storage::storage_edge_weight(backend, edge);
    if (record == nullptr) return {};
    auto ok = ctx.identity->retire(edge, record->connection_type);
    if (!ok) return executor::fail(std::move(ok.error()));
    return {};
  };
  for (const EdgeIndex edge : set.edges)
    if (auto ok = retire(edge); !ok) return ok;
  if (!detach) return {};
  for (const NodeIndex node : set.nodes)
    for (const auto direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
      auto edges = storage::storage_node_edges(backend, node, direction);
      while (const auto edge = edges.next())
        if (auto ok = retire(edge->index); !ok) return ok;
    }
  return {};
}

}  // namespace

Outcome<ResultSet> execute_delete(const WriteClauseContext& ctx, const DeleteClause& clause, ResultSet input) {
  // The rows' node bindings must outlive this clause's deletions as what they are: stamped before any.
  if (ctx.identity != nullptr) executor::expression::stamp_node_bindings(ctx.identity->node_deletions(), input.rows);
  DeleteSet set;
  const DeletedNames names = deleted_names(clause);
  for (const ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    if (auto ok = collect_row(ctx, clause, names, row, set); !ok) return executor::fail(std::move(ok.error()));
  }
  dir_graph::DirGraph& graph = ctx.graph;
  // Nodes an earlier clause already deleted are gone; naming them again deletes nothing. (A relationship
  // deleted earlier was refused during collection: its binding no longer denotes a live relationship.)
  const storage::GraphBackend& backend = graph_backend(graph);
  std::erase_if(set.nodes, [&](NodeIndex n) { return storage::storage_node_record(backend, n) == nullptr; });
  std::erase_if(set.edges, [&](EdgeIndex e) { return storage::storage_edge_weight(backend, e) == nullptr; });
  if (auto ok = check_write_scope(ctx, set); !ok) return executor::fail(std::move(ok.error()));
  if (!clause.detach) {
    if (auto ok = refuse_attached_nodes(ctx, set); !ok) return executor::fail(std::move(ok.error()));
  }
  // Last chance to stop before the first change.
  if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  std::optional<executor::expression::DeletedSince> deleted;
  if (ctx.identity != nullptr) deleted.emplace(*ctx.identity);
  if (auto ok = retire_slots(ctx, set, clause.detach); !ok) return executor::fail(std::move(ok.error()));
  if (ctx.identity != nullptr && !set.nodes.empty()) {
    // Bindings that outlive their node still answer with its id, and references to it name its type, so
    // both are read while the nodes exist.
    std::vector<Value> ids;
    std::vector<std::string> types;
    ids.reserve(set.nodes.size());
    types.reserve(set.nodes.size());
    for (const NodeIndex node : set.nodes) {
      ids.push_back(storage::storage_node_id(backend, node).value_or(Value::null()));
      const storage::NodeRecord* record = storage::storage_node_record(backend, node);
      types.emplace_back(record == nullptr ? std::string_view() : graph_interner(graph).resolve(record->node_type));
    }
    if (auto ok = ctx.identity->node_deletions().record(set.nodes, ids, types); !ok)
      return executor::fail(std::move(ok.error()));
  }
  // The rows go on to clauses that may create nodes and relationships in the freed slots: from here on no
  // value they carry passes for an entity of this clause's set.
  if (deleted && deleted->catch_up()) deleted->forget_in(input.rows);
  for (const EdgeIndex edge : set.edges) {
    if (graph_remove_edge(graph, edge)) ++ctx.stats.relationships_deleted;
  }
  if (!set.edges.empty()) dir_graph::invalidate_edge_caches(graph);
  if (!set.nodes.empty()) {
    const hashing::FlatHashSet<NodeIndex> nodes(set.nodes.begin(), set.nodes.end());
    const auto [given, detached] = dir_graph::delete_with_index_upkeep(graph, nodes);
    ctx.stats.nodes_deleted += given;
    ctx.stats.relationships_deleted += detached;
    dir_graph::invalidate_edge_caches(graph);
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
