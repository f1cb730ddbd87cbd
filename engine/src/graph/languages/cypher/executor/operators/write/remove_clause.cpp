/*
 * Runs the items of a REMOVE clause against each input row and returns the rows as they came.
 * execute_remove goes row by row and, within a row, item by item in written order, sending
 * property items to remove_property and label items to remove_label. Both resolve the item's
 * variable in the row and pass the change on to the property writes or the graph. The first
 * failure ends the clause.
 */
#include "graph/languages/cypher/executor/operators/write/remove_clause.hpp"

#include <string>

#include <absl/container/inlined_vector.h>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/operators/write/property_writes.hpp"
#include "graph/languages/cypher/executor/operators/write/write_variables.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using executor::expression::LearntName;

// Relationships have no removal function of their own: writing null drops the property. A target
// with neither node nor edge succeeds unchanged.
Status remove_property(const WriteClauseContext& ctx, const remove_item::Property& item, const LearntName& name,
                       const ResultRow& row) {
  // Catches the literal name before the variable is resolved; an alias of a node's id is refused
  // later, in remove_node_property.
  if (item.property == "id") return executor::fail(std::string(kImmutableIdRemoveText));
  auto target = resolve_write_target(ctx, row, name, "REMOVE");
  if (!target) return executor::fail(std::move(target.error()));
  if (target->node) return remove_node_property(ctx, *target->node, item.property);
  if (target->edge) return set_relationship_property(ctx, *target->edge, item.property, datatypes::Value::null());
  return {};
}

Status remove_label(const WriteClauseContext& ctx, const remove_item::Label& item, const LearntName& name,
                    const ResultRow& row) {
  if (item.label_param) return executor::fail("REMOVE of a label given by a parameter is not supported");
  auto node = resolve_clause_node(ctx, row, name, "REMOVE");
  if (!node) return executor::fail(std::move(node.error()));
  if (!*node) return {};
  if (auto refusal = dir_graph::check_node_write_scope(ctx.graph, ctx.write_scope, **node))
    return executor::fail(std::move(*refusal));
  auto removed = ctx.graph.remove_node_labels(**node, graph_intern(ctx.graph, item.label));
  if (!removed) return executor::fail(std::move(removed.error()));
  // False means the node did not lose a label, so nothing is counted. Labels share the counter of
  // removed properties.
  if (*removed) ++ctx.stats.properties_removed;
  return {};
}

}  // namespace

Outcome<ResultSet> execute_remove(const WriteClauseContext& ctx, const RemoveClause& clause, ResultSet input) {
  // The items' variables, read on every row; one per item.
  absl::InlinedVector<LearntName, 4> names;
  names.reserve(clause.items.size());
  for (const RemoveItem& item : clause.items)
    names.emplace_back(std::visit([](const auto& typed) -> std::string_view { return typed.variable; }, item.v));
  for (const ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    // names[i] belongs to clause.items[i], so both lists must keep the same order and length.
    for (std::size_t i = 0; i < clause.items.size(); ++i) {
      const LearntName& name = names[i];
      Status ok = std::visit(
          [&](const auto& typed) -> Status {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, remove_item::Property>) return remove_property(ctx, typed, name, row);
            else return remove_label(ctx, typed, name, row);
          },
          clause.items[i].v);
      if (!ok) return executor::fail(std::move(ok.error()));
    }
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
