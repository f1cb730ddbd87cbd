/*
 * Finds the node or relationship that a write clause is to change, starting from a variable name
 * and a result row. A pattern binding is tried first and a projected value after it, and either
 * one is checked against the statement's identity tracker and the storage before its slot number
 * is handed out. The checks matter because slots are reused: a number that was right earlier in
 * the statement may now name another element. After a clause has written, the last function
 * rebuilds the projected values so that later clauses read the new state.
 */
#include "graph/languages/cypher/executor/operators/write/write_variables.hpp"

#include <string>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/storage/backend_reads.hpp"
#include "text/single_quote.hpp"

namespace tessel::graph::languages::cypher::write {

using text::single_quoted;

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// Shared by bindings and projected node values, so a deleted node gives the same text however the
// row holds it.
std::string node_deleted_earlier(std::string_view variable, std::string_view clause) {
  return std::string(clause) + " cannot write " + single_quoted(variable) + ": its node was deleted earlier in this statement";
}

// A binding whose node was deleted names a vacant slot, or one a later node took: both are refused alike.
Outcome<NodeIndex> live_bound_node(const WriteClauseContext& ctx, const executor::NodeBinding& binding,
                                   std::string_view variable, std::string_view clause) {
  const NodeIndex node = binding.node;
  // The two tests cover different cases. The identity test catches a slot that a later node has
  // filled, where a record exists but is the wrong one; the record test catches a slot that holds
  // nothing.
  if (!executor::expression::node_binding_current(ctx.identity, binding) ||
      storage::storage_node_record(graph_backend(ctx.graph), node) == nullptr)
    return executor::fail(executor::CypherErrorClass::EntityNotFound, node_deleted_earlier(variable, clause));
  return node;
}

// A node value names a slot; the slot must still hold a node, and one of the value's type when it has one.
Status check_node_value_slot(const WriteClauseContext& ctx, std::string_view variable, NodeIndex node,
                             const std::string* expected_label) {
  // Checks occupancy, and the type when a label is given. It cannot tell two nodes of the same
  // type apart, so callers holding a full node value must test its identity as well.
  const storage::NodeRecord* record = storage::storage_node_record(graph_backend(ctx.graph), node);
  if (record == nullptr) return executor::fail("Node value " + single_quoted(variable) + " no longer exists in this graph");
  if (expected_label == nullptr) return {};
  // The record stores its type as an interned key, which has to be resolved to text before it can
  // be compared with the label.
  const auto found = graph_interner(ctx.graph).try_resolve(record->node_type);
  if (!found)
    return executor::fail("internal error: node " + std::to_string(node) +
                          " has a type key the interner does not hold");
  if (*found != *expected_label)
    return executor::fail("Node value " + single_quoted(variable) +
                          " no longer occupies the storage slot it names (expected :" + *expected_label +
                          ", found :" + std::string(*found) + ")");
  return {};
}

std::string not_a_node(std::string_view variable, std::string_view clause) {
  return "Variable " + single_quoted(variable) + " not bound to a node in " + std::string(clause);
}

}  // namespace

// Bindings are looked at before the projected value, so a name bound by a pattern is never taken
// for null, even when no projected value exists under it.
bool variable_is_null_in_row(const ResultRow& row, const executor::expression::LearntName& variable) {
  if (variable.node(row) || variable.edge(row) || variable.path(row)) return false;
  const Value* value = variable.value(row);
  return value == nullptr || value->is_null();
}

// Has three outcomes: a node, an error, or an empty optional. Empty covers a missing name, a null
// and a value such as the integer 5 alike, so a caller that must tell null from a wrong kind has
// to ask further, as resolve_clause_node does.
Outcome<std::optional<NodeIndex>> resolve_projected_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                         const executor::expression::LearntName& learnt,
                                                         std::string_view clause) {
  const std::string_view variable = learnt.name();
  const Value* value = learnt.value(row);
  if (value == nullptr) return std::optional<NodeIndex>();
  // A node reference carries no label to compare, so a null label is passed and occupancy is all
  // that gets checked.
  if (value->is(ValueKind::NodeRef)) {
    if (auto ok = check_node_value_slot(ctx, variable, value->as_node_ref(), nullptr); !ok)
      return executor::fail(std::move(ok.error()));
    return std::optional<NodeIndex>(value->as_node_ref());
  }
  if (value->is(ValueKind::Node)) {
    const datatypes::NodeValue& node = value->as_node();
    // A deleted node's value, refused as its binding is, whether or not a later node took its slot.
    if (executor::expression::node_value_is_identity_only(node))
      return executor::fail(executor::CypherErrorClass::EntityNotFound, node_deleted_earlier(variable, clause));
    // With the label passed, a value labelled Person whose slot now holds a City is refused here.
    // Taking front() requires the value to have at least one label.
    if (auto ok = check_node_value_slot(ctx, variable, node.id, &node.labels.front()); !ok)
      return executor::fail(std::move(ok.error()));
    // Kept from an earlier statement (a stored property, a parameter) while a later node of the same type took
    // the slot: its id tells them apart.
    if (!executor::expression::node_value_in_its_slot(ctx.graph, node))
      return executor::fail("Node value " + single_quoted(variable) +
                            " no longer occupies the storage slot it names (a later :" + node.labels.front() +
                            " node took it)");
    // Taken before its node's deletion, and a later node of the same type took the slot.
    if (executor::expression::names_deleted_node(ctx.identity, node))
      return executor::fail(executor::CypherErrorClass::EntityNotFound, node_deleted_earlier(variable, clause));
    return std::optional<NodeIndex>(node.id);
  }
  if (value->is(ValueKind::Relationship))
    return executor::fail("Variable " + single_quoted(variable) + " holds a relationship, not a node");
  return std::optional<NodeIndex>();
}

// A binding settles the matter, whether it is live or refused; the projected value is consulted
// only when the row has no node binding for the name.
Outcome<std::optional<NodeIndex>> resolve_clause_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                      const executor::expression::LearntName& learnt,
                                                      std::string_view clause) {
  const std::string_view variable = learnt.name();
  if (const executor::NodeBinding* node = learnt.node(row)) {
    auto live = live_bound_node(ctx, *node, variable, clause);
    if (!live) return executor::fail(std::move(live.error()));
    return std::optional<NodeIndex>(*live);
  }
  auto projected = resolve_projected_node(ctx, row, learnt, clause);
  // Errors and found nodes both go straight back. What remains is the empty result, which still
  // has two meanings.
  if (!projected || *projected) return projected;
  // A null makes the item a no-op for this row, while the integer 5 or a bound path under the same
  // name falls through to the error.
  if (variable_is_null_in_row(row, learnt)) return std::optional<NodeIndex>();
  return executor::fail(not_a_node(variable, clause));
}

Status check_edge_binding_current(const WriteClauseContext& ctx, std::string_view variable,
                                  const executor::EdgeBinding& binding) {
  // This has to come before the endpoint test: a new relationship that took the slot between the
  // same two nodes would have matching endpoints and pass it.
  if (!executor::expression::edge_binding_incarnation_current(ctx.identity, binding))
    return executor::fail("Relationship " + single_quoted(variable) + " is stale after its storage slot was reused");
  // A binding holds its endpoints in the order the pattern walked them, which is the stored order reversed
  // when the relationship was reached from its end node; either order names the same relationship.
  const auto ends = storage::storage_edge_endpoints(graph_backend(ctx.graph), binding.edge);
  // With stored ends 3 and 7, a binding of 3 to 7 or of 7 to 3 passes and one of 3 to 8 fails.
  // When the storage returns no ends, the result is false as well.
  const bool same_ends = ends && ((ends->first == binding.source && ends->second == binding.target) ||
                                  (ends->first == binding.target && ends->second == binding.source));
  if (!same_ends)
    return executor::fail("Relationship " + single_quoted(variable) + " no longer occupies the storage slot it names");
  return {};
}

Outcome<executor::EdgeBinding> resolve_relationship_value(const WriteClauseContext& ctx, std::string_view variable,
                                                          const datatypes::RelValue& value) {
  // When the statement tracks identities, a value without an incarnation cannot be compared with
  // the tracker, so it is refused up front. Without a tracker the value goes on to the checks
  // below.
  if (ctx.identity != nullptr && !value.incarnation)
    return executor::fail("Relationship value " + single_quoted(variable) + " was not bound by this statement");
  // The fields are filled by position: incarnation, start, end, then the relationship's own slot.
  const executor::EdgeBinding binding{value.incarnation, value.start_id, value.end_id, value.id};
  if (auto ok = check_edge_binding_current(ctx, variable, binding); !ok) return executor::fail(std::move(ok.error()));
  return binding;
}

// Convenience form for a single lookup. It builds a new LearntName on each call, so nothing learnt
// about the name's position carries over to the next row.
Outcome<std::optional<NodeIndex>> resolve_clause_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                      std::string_view variable, std::string_view clause) {
  return resolve_clause_node(ctx, row, executor::expression::LearntName(variable), clause);
}

// At most one of the two fields is set on return. Both stay empty when the name holds null or is
// not in the row, and callers can test that with empty().
Outcome<WriteTarget> resolve_write_target(const WriteClauseContext& ctx, const ResultRow& row,
                                          const executor::expression::LearntName& learnt, std::string_view clause) {
  const std::string_view variable = learnt.name();
  WriteTarget target;
  if (const executor::NodeBinding* node = learnt.node(row)) {
    auto live = live_bound_node(ctx, *node, variable, clause);
    if (!live) return executor::fail(std::move(live.error()));
    target.node = *live;
    return target;
  }
  if (const auto* edge = learnt.edge(row)) {
    if (auto ok = check_edge_binding_current(ctx, variable, *edge); !ok) return executor::fail(std::move(ok.error()));
    target.edge = edge->edge;
    return target;
  }
  const Value* value = learnt.value(row);
  // Relationship values must be taken out here, since the node lookup further down answers them
  // with an error.
  if (value != nullptr && value->is(ValueKind::Relationship)) {
    auto binding = resolve_relationship_value(ctx, variable, value->as_relationship());
    if (!binding) return executor::fail(std::move(binding.error()));
    target.edge = binding->edge;
    return target;
  }
  auto node = resolve_clause_node(ctx, row, learnt, clause);
  if (!node) return executor::fail(std::move(node.error()));
  target.node = *node;
  return target;
}

Outcome<WriteTarget> resolve_write_target(const WriteClauseContext& ctx, const ResultRow& row,
                                          std::string_view variable, std::string_view clause) {
  return resolve_write_target(ctx, row, executor::expression::LearntName(variable), clause);
}

void refresh_projected_entities(const WriteClauseContext& ctx, ResultSet& rows,
                                const std::vector<std::string_view>& variables) {
  for (ResultRow& row : rows.rows) {
    // Rows without projected values hold bindings at most, and those need no refresh.
    if (row.projected.empty()) continue;
    for (const std::string_view variable : variables) {
      Value* value = row.projected.find(variable);
      if (value == nullptr) continue;
      // Only full node and relationship values are rebuilt. Other kinds, node references among
      // them, are left as they are.
      if (value->is(ValueKind::Relationship)) {
        const datatypes::RelValue& held = value->as_relationship();
        const executor::EdgeBinding binding{held.incarnation, held.start_id, held.end_id, held.id};
        // A slot the statement freed and filled again holds another relationship: the value keeps its own.
        if (!executor::expression::edge_binding_incarnation_current(ctx.identity, binding)) continue;
        // Rebuilt from the graph, so properties set by the clause show up. If nothing can be
        // built, the old value stays in place.
        auto fresh = executor::expression::relationship_value(ctx.graph, binding);
        if (!fresh) continue;
        // The incarnation is carried over by hand because resolve_relationship_value refuses a
        // value without one while a tracker is in use. It is copied before the assignment below,
        // which overwrites the value that `held` refers to.
        fresh->incarnation = held.incarnation;
        *value = Value::relationship(std::move(*fresh));
      } else if (value->is(ValueKind::Node)) {
        // A deleted node's value stays its identity only, whatever node took its slot since.
        if (executor::expression::names_deleted_node(ctx.identity, value->as_node())) continue;
        // The new value replaces the old one in the row itself, so the next clause that projects
        // or writes through this name starts from the written state.
        if (auto fresh = executor::expression::node_value_by_index(ctx.graph, value->as_node().id))
          *value = std::move(*fresh);
      }
    }
  }
}

}  // namespace tessel::graph::languages::cypher::write
