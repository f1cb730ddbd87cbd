/*
 * Applies the items of a SET clause to the entities that a row's variables hold. Each item is sent
 * by its kind to the property, map or label function, and property changes of all forms meet in
 * set_property, which picks the node or relationship write. While items run, elements that need an
 * interval check or an audit stamp are gathered in two lists reached through the context.
 * run_set_items, for one row, and execute_set, for a whole result, own these lists and work
 * through them after the items: stamps first, then intervals.
 */
#include "graph/languages/cypher/executor/operators/write/set_clause.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/operators/write/audit_stamps.hpp"
#include "graph/languages/cypher/executor/operators/write/nested_set_path.hpp"
#include "graph/languages/cypher/executor/operators/write/property_writes.hpp"
#include "graph/languages/cypher/executor/operators/write/valid_time_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/languages/cypher/executor/operators/write/write_variables.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::PropMap;
using datatypes::Value;
using datatypes::ValueKind;

// A write of a bound property queues its element for the interval check that follows the items.
void note_interval_change(const WriteClauseContext& ctx, const WriteTarget& target, std::string_view name) {
  // The list is null when the caller's context gathers no changes, and without declarations there
  // is nothing to check. An element is added once per bound written, so setting both bounds lists
  // it twice.
  ValidTimeChangeLists* changes = ctx.valid_time_changes;
  if (changes == nullptr || graph_catalogue(ctx.graph).valid_time_registry().empty()) return;
  if (target.node && is_node_interval_bound(ctx.graph, *target.node, name)) changes->nodes.push_back(*target.node);
  if (target.edge && is_relationship_interval_bound(ctx.graph, *target.edge, name))
    changes->relationships.push_back(*target.edge);
}

Status set_property(const WriteClauseContext& ctx, const WriteTarget& target, std::string_view name,
                    const Value& value) {
  // Requires a target that is not empty: without a node, the edge is dereferenced unasked. Callers
  // return early on an empty target.
  Status ok = target.node ? set_node_property(ctx, *target.node, name, value)
                          : set_relationship_property(ctx, *target.edge, name, value);
  // Only a write that succeeded is noted, since a refused one leaves the interval as it was.
  if (ok) note_interval_change(ctx, target, name);
  return ok;
}

using executor::expression::LearntName;

Status set_property_item(const WriteClauseContext& ctx, const set_item::Property& item, const LearntName& name,
                         const ResultRow& row) {
  // Refuses early, before the variable is resolved or the expression evaluated. On a relationship
  // `id` is an ordinary property, hence the edge test; a nested path under a node's `id` is
  // refused later by set_node_property.
  if (item.property == "id" && item.path.empty() && !name.edge(row))
    return executor::fail(std::string(kImmutableIdText));
  if (!item.path.empty() && name.edge(row))
    return executor::fail("Nested SET paths are supported on node properties only; '" + item.variable +
                          "' is a relationship");
  auto target = resolve_write_target(ctx, row, name, "SET");
  if (!target) return executor::fail(std::move(target.error()));
  // A null target skips the item before its expression is evaluated, so an error in that
  // expression does not surface on such a row.
  if (target->empty()) return {};
  EvalResult value = executor::expression::evaluate_expression(ctx.ex, item.expression, row);
  if (!value) return executor::fail(std::move(value.error()));
  if (item.path.empty()) return set_property(ctx, *target, item.property, *value);
  // The earlier test looks at the row's own edge binding; this one covers a target that proves to
  // be a relationship only once resolved.
  if (target->edge)
    return executor::fail("Nested SET paths are supported on node properties only; '" + item.variable +
                          "' is a relationship");
  auto segments = evaluate_set_path(ctx, item.path, row);
  if (!segments) return executor::fail(std::move(segments.error()));
  // A nested write reads the whole top-level property, replaces the part at the path and stores
  // the result as one value. With n.a holding {b: 1, c: 2}, setting n.a.b to 5 writes {b: 5, c: 2}
  // to `a`, so checks, indexes and counters see one write of `a`.
  Value stored = executor::expression::node_property_by_index(ctx.graph, *target->node, item.property);
  auto rebuilt = value_with_path_replaced(std::move(stored), item.property, *segments, std::move(*value));
  if (!rebuilt) return executor::fail(std::move(rebuilt.error()));
  return set_property(ctx, *target, item.property, *rebuilt);
}

// A map item writes onto a node or a relationship only; a path or a plain value under the name is no target.
bool holds_no_entity(const ResultRow& row, const LearntName& variable) {
  // True only for a path or a plain value. A missing or null variable gives false and is left to
  // resolve_write_target, which decides between an error and an empty target.
  if (variable.node(row) || variable.edge(row)) return false;
  if (variable.path(row)) return true;
  const Value* value = variable.value(row);
  return value != nullptr && !value->is_null() && !value->is(ValueKind::Node) && !value->is(ValueKind::NodeRef) &&
         !value->is(ValueKind::Relationship);
}

// The expression is evaluated before the target is resolved, so a value that is no map fails even
// on a row whose target is null. Replacing removes the held names that the map lacks and then
// writes the entries: {a: 1, b: 2} set to {b: 3, c: 4} loses `a` and ends as {b: 3, c: 4}, with
// one removal and two writes counted. The += form skips the removals and would keep `a`.
Status set_map_item(const WriteClauseContext& ctx, const set_item::Map& item, const LearntName& name,
                    const ResultRow& row) {
  EvalResult value = executor::expression::evaluate_expression(ctx.ex, item.expression, row);
  if (!value) return executor::fail(std::move(value.error()));
  if (!value->is(ValueKind::Map))
    return executor::fail("SET " + item.variable + (item.replace ? " = " : " += ") + "expects a map expression");
  if (holds_no_entity(row, name))
    return executor::fail("Variable '" + item.variable + "' is not bound in SET");
  auto target = resolve_write_target(ctx, row, name, "SET");
  if (!target) return executor::fail(std::move(target.error()));
  if (target->empty()) return {};
  const PropMap& map = value->as_map();
  if (item.replace) {
    // Taken as a list of owned names before the first removal, because the removals change the
    // very properties being listed.
    const std::vector<std::string> held = target->node ? node_property_names(ctx, *target->node)
                                                       : relationship_property_names(ctx, *target->edge);
    for (const std::string& name : held) {
      // Tests for the key, not the value: a name mapped to null stays out of this loop and is
      // removed by the next one, so it is handled once.
      if (map.get(name) != nullptr) continue;
      if (auto ok = set_property(ctx, *target, name, Value::null()); !ok) return ok;
    }
  }
  for (const auto& [name, entry] : map) {
    if (target->node && name == "id") return executor::fail(std::string(kImmutableIdText));
    if (auto ok = set_property(ctx, *target, name, entry); !ok) return ok;
  }
  return {};
}

Status set_label_item(const WriteClauseContext& ctx, const set_item::Label& item, const LearntName& name,
                      const ResultRow& row) {
  if (item.label_param) return executor::fail("SET of a label given by a parameter is not supported");
  auto node = resolve_clause_node(ctx, row, name, "SET");
  if (!node) return executor::fail(std::move(node.error()));
  if (!*node) return {};
  if (auto refusal = dir_graph::check_node_write_scope(ctx.graph, ctx.write_scope, **node))
    return executor::fail(std::move(*refusal));
  // Charged before the label is added, so a refusal leaves the node unchanged; a label the node
  // already has is charged too.
  if (auto ok = ctx.allowance.charge_label(); !ok) return ok;
  // False means that no label was added, so nothing is counted, stamped or checked. An added label
  // counts among the properties set.
  if (!dir_graph::add_node_label(ctx.graph, **node, graph_intern(ctx.graph, item.label))) return {};
  ++ctx.stats.properties_set;
  if (ctx.audit_pending != nullptr && graph_catalogue(ctx.graph).schema_definition())
    note_node_for_audit(ctx, **node, dir_graph::node_type_name_of(ctx.graph, **node));
  // A label can bring an interval declaration with it, which makes the node's existing properties
  // subject to the check although no bound was written.
  if (ctx.valid_time_changes != nullptr && label_declares_interval(ctx.graph, item.label))
    ctx.valid_time_changes->nodes.push_back(**node);
  return {};
}

std::string_view item_variable(const SetItem& item) {
  return std::visit([](const auto& typed) -> std::string_view { return typed.variable; }, item.v);
}

// The items' variables, read on every row the clause writes; one per item.
using ItemNames = absl::InlinedVector<LearntName, 4>;
ItemNames item_names(const std::vector<SetItem>& items) {
  ItemNames names;
  names.reserve(items.size());
  for (const SetItem& item : items) names.emplace_back(item_variable(item));
  return names;
}

// Items run in written order and the first failure stops the row, so a later item works on what
// earlier ones stored. names[i] must belong to items[i].
Status apply_set_items(const WriteClauseContext& ctx, const std::vector<SetItem>& items,
                       std::span<const LearntName> names, const ResultRow& row) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const LearntName& name = names[i];
    Status ok = std::visit(
        [&](const auto& typed) -> Status {
          using T = std::decay_t<decltype(typed)>;
          if constexpr (std::is_same_v<T, set_item::Property>) return set_property_item(ctx, typed, name, row);
          else if constexpr (std::is_same_v<T, set_item::Map>) return set_map_item(ctx, typed, name, row);
          else return set_label_item(ctx, typed, name, row);
        },
        items[i].v);
    if (!ok) return ok;
  }
  return {};
}

}  // namespace

// Uses the context as given: whether changes are gathered for stamps and interval checks depends
// on the lists the caller has put into it, and finishing that work is the caller's part.
Status apply_set_items(const WriteClauseContext& ctx, const std::vector<SetItem>& items, const ResultRow& row) {
  return apply_set_items(ctx, items, item_names(items), row);
}

// Runs the items for one row and finishes it. The lists hang on a copy of the context, so the
// caller's own lists are not filled by these items. If an item fails, neither stamps nor interval
// checks follow.
Status run_set_items(const WriteClauseContext& ctx, const std::vector<SetItem>& items, const ResultRow& row) {
  ValidTimeChangeLists changes;
  AuditPending audit;
  WriteClauseContext set_ctx = ctx;
  set_ctx.valid_time_changes = &changes;
  set_ctx.audit_pending = &audit;
  if (auto ok = apply_set_items(set_ctx, items, row); !ok) return ok;
  write_audit_stamps(ctx, audit);
  return recheck_intervals(ctx, changes);
}

// One pair of lists serves all rows, and the names are built once for the clause. As an example of
// the late check, moving an interval from 1..5 to 7..9 passes through 7..5 after the first item;
// only the final 7..9 is judged.
Outcome<ResultSet> execute_set(const WriteClauseContext& ctx, const SetClause& clause, ResultSet input) {
  // Intervals are checked once every row is written: a SET may move both bounds, one item at a time.
  ValidTimeChangeLists changes;
  AuditPending audit;
  WriteClauseContext set_ctx = ctx;
  set_ctx.valid_time_changes = &changes;
  set_ctx.audit_pending = &audit;
  const ItemNames names = item_names(clause.items);
  for (const ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    if (auto ok = apply_set_items(set_ctx, clause.items, names, row); !ok) return executor::fail(std::move(ok.error()));
  }
  // Stamps are written through the original context, whose lists are not the ones being worked
  // through here.
  write_audit_stamps(ctx, audit);
  if (auto ok = recheck_intervals(ctx, changes); !ok) return executor::fail(std::move(ok.error()));
  std::vector<std::string_view> written;
  written.reserve(clause.items.size());
  // A variable appears once per item, so two items on `n` list `n` twice.
  for (const SetItem& item : clause.items) written.push_back(item_variable(item));
  // Comes last so that the rows are refreshed from entities that already carry their new values
  // and audit stamps.
  refresh_projected_entities(ctx, input, written);
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
