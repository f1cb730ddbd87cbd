/*
 * Finds the live node or relationship that a write clause should change for one row. A variable is
 * looked up first as a node binding, then as a relationship binding, and last as a projected
 * value, so all three end in the same kind of target. Each entity found is checked against the
 * store before it is handed out, because an earlier step of the same statement may have deleted it
 * while the row still names it.
 */
#include "graph/languages/cypher/write/write_variables.hpp"

#include <string>

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

std::string wrong_kind(std::string_view clause, std::string_view variable, std::string_view expected,
                       const Value& value) {
  return std::string(clause) + " expects '" + std::string(variable) + "' to hold a " + std::string(expected) +
         ", but it holds a " + std::string(datatypes::value_kind_name(value.kind()));
}

// On success the optional always holds the node; a deleted node comes back as an error, never as
// an empty result.
Outcome<std::optional<NodeIndex>> live_node(const WriteClauseContext& ctx, NodeIndex node, std::string_view variable,
                                            std::string_view clause) {
  if (storage::storage_node_record(ctx.graph.store.backend, node) == nullptr)
    return executor::fail(std::string(clause) + " cannot write '" + std::string(variable) +
                          "': its node was deleted earlier in this statement");
  return std::optional<NodeIndex>(node);
}

}  // namespace

Outcome<WriteTarget> resolve_write_target(const WriteClauseContext& ctx, const ResultRow& row,
                                          std::string_view variable, std::string_view clause) {
  WriteTarget target;
  if (const auto node = row.node(variable)) {
    auto live = live_node(ctx, *node, variable, clause);
    if (!live) return executor::fail(std::move(live.error()));
    target.node = *live;
    return target;
  }
  if (const auto* edge = row.edge(variable)) {
    if (!storage::storage_edge_weight(ctx.graph.store.backend, edge->edge))
      return executor::fail(std::string(clause) + " cannot write '" + std::string(variable) +
                            "': its relationship was deleted earlier in this statement");
    target.edge = edge->edge;
    return target;
  }
  const Value* value = row.value(variable);
  // An empty target is a success, so a caller must test for it before writing; only a value of
  // another kind reaches the error at the end.
  if (value == nullptr || value->is_null()) return target;
  if (value->is(ValueKind::Node)) {
    auto live = live_node(ctx, value->as_node().id, variable, clause);
    if (!live) return executor::fail(std::move(live.error()));
    target.node = *live;
    return target;
  }
  if (value->is(ValueKind::Relationship)) {
    const EdgeIndex edge = value->as_relationship().id;
    if (!storage::storage_edge_weight(ctx.graph.store.backend, edge))
      return executor::fail(std::string(clause) + " cannot write '" + std::string(variable) +
                            "': its relationship was deleted earlier in this statement");
    target.edge = edge;
    return target;
  }
  return executor::fail(wrong_kind(clause, variable, "node or relationship", *value));
}

Outcome<std::optional<NodeIndex>> resolve_clause_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                      std::string_view variable, std::string_view clause) {
  auto target = resolve_write_target(ctx, row, variable, clause);
  if (!target) return executor::fail(std::move(target.error()));
  // A relationship is refused here although the general lookup accepts it. An empty target passes
  // this test and is returned as no node, which keeps null apart from a wrong kind.
  if (target->edge)
    return executor::fail(std::string(clause) + " expects '" + std::string(variable) +
                          "' to hold a node, but it holds a Relationship");
  return target->node;
}

}  // namespace tessel::graph::languages::cypher::write
