/*
 * Reads variables, properties and label tests of an operator's expressions by position instead of
 * by name. The constructor lines up one place with each bound reference, and the lookups find a
 * reference by the address of its syntax node, then use the place's learnt slot in the row's
 * lists. Property reads take two steps: property_binding finds a live binding, and property_value
 * reads the graph through it. An empty optional sends the caller back to reading by name, so the
 * expressions must be the same objects that were bound.
 */
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"

#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

BoundReads::BoundReads(const CypherExecutor& ex, semantic::BoundExpression bound) : bound_(std::move(bound)) {
  const std::size_t n = bound_.references.size();
  if (n == 0) return;
  // Sized before the graph test, because the lookups index places_ with a reference's position
  // without a bounds check; without a graph, reads_as_stored just stays false.
  places_.resize(n);
  if (ex.graph == nullptr) return;
  for (std::size_t i = 0; i < n; ++i) {
    const semantic::BoundReference& ref = bound_.references[i];
    // Asked once per reference here, so that property_value need not ask it again for each row.
    if (ref.property_read) places_[i].reads_as_stored = dir_graph::name_reads_as_stored(*ex.graph, ref.property);
  }
}

// The two layers of the answer differ: an empty optional means the expression is not bound here,
// while a held null pointer means it is bound and the row has no such value. value_read takes that
// null as final and does not search again by name.
std::optional<const Value*> BoundReads::value_at(const Expression& at, const ResultRow& row) const {
  const std::size_t i = variable_index_of(at);
  if (i == kNone) return std::nullopt;
  return find_learning(row.projected, bound_.references.data()[i].variable, places_.data()[i].slot);
}

std::optional<const NodeBinding*> BoundReads::node_at(const Expression& at, const ResultRow& row) const {
  const std::size_t i = variable_index_of(at);
  if (i == kNone) return std::nullopt;
  return find_learning(row.node_bindings, bound_.references.data()[i].variable, places_.data()[i].slot);
}

std::optional<const EdgeBinding*> BoundReads::edge_at(const Expression& at, const ResultRow& row) const {
  const std::size_t i = variable_index_of(at);
  if (i == kNone) return std::nullopt;
  return find_learning(row.edge_bindings, bound_.references.data()[i].variable, places_.data()[i].slot);
}

std::optional<BoundReads::VariableBinding> BoundReads::variable_binding(const Expression& at,
                                                                      const ResultRow& row) const {
  const std::size_t i = variable_index_of(at);
  if (i == kNone) return std::nullopt;
  const std::string_view name = bound_.references.data()[i].variable;
  // One slot is tried against three lists in turn. If it is 2 from a projected value, entry 2 of
  // the node bindings is still compared by name before it is used, so a slot learnt in another
  // list costs a search but gives no wrong binding.
  std::uint32_t& slot = places_.data()[i].slot;
  if (const Value* value = find_learning(row.projected, name, slot)) return VariableBinding{value, nullptr, nullptr};
  if (const NodeBinding* node = find_learning(row.node_bindings, name, slot))
    return VariableBinding{nullptr, node, nullptr};
  // The last lookup may be null too, which leaves all three pointers null: bound, but absent from
  // this row.
  return VariableBinding{nullptr, nullptr, find_learning(row.edge_bindings, name, slot)};
}

std::optional<BoundReads::PropertyBinding> BoundReads::property_binding(const CypherExecutor& ex, const Expression& at,
                                                                      const ResultRow& row) const {
  // Uses index_of, since variable_index_of turns property reads away. The result borrows from this
  // object and from the row, so it must be used while both stay in place.
  const std::size_t i = index_of(at);
  if (i == kNone || ex.graph == nullptr) return std::nullopt;
  const semantic::BoundReference& ref = bound_.references.data()[i];
  if (!ref.property_read) return std::nullopt;
  const Place& place = places_.data()[i];
  // A node binding is what a property read asks for first by name too. A node the statement deleted and
  // every other kind of binding read as the evaluator reads them.
  if (const NodeBinding* node = find_learning(row.node_bindings, ref.variable, place.slot)) {
    if (!node_binding_current(ex.identity_tracker, *node)) return std::nullopt;
    return PropertyBinding{&ref, node, nullptr, place.reads_as_stored};
  }
  // A relationship binding is asked for next, and one the statement deleted reads by name.
  const EdgeBinding* edge = find_learning(row.edge_bindings, ref.variable, place.slot);
  if (edge == nullptr || !edge_binding_incarnation_current(ex.identity_tracker, *edge)) return std::nullopt;
  // The stored-name flag matters to node reads only; property_value takes the edge branch before
  // it looks at it.
  return PropertyBinding{&ref, nullptr, edge, false};
}

// Dereferences the reference, the graph and one of the two bindings unchecked, so it must be given
// a result of property_binding, which has made sure of them. A node whose slot gives no view reads
// as Null, as does a stored property that is absent.
EvalResult BoundReads::property_value(const CypherExecutor& ex, const PropertyBinding& bound) {
  const semantic::BoundReference& ref = *bound.reference;
  if (bound.edge != nullptr) return relationship_property_by_key(*ex.graph, *bound.edge, ref.property, ref.key);
  const auto view = storage::storage_node_view(graph_backend(*ex.graph), bound.node->node);
  if (!view) return Value::null();
  if (!bound.reads_as_stored) return dir_graph::node_property_by_name(*ex.graph, *view, ref.property);
  const storage::PropertyRead read = dir_graph::node_property_read(*ex.graph, *view, ref.property, ref.key, true);
  const Value* stored = read.get();
  return stored != nullptr ? *stored : Value::null();
}

BoundReads bind_for_rows(const CypherExecutor& ex, std::span<const Expression* const> expressions, std::size_t rows) {
  // For zero or one row the result is empty, and BoundReadScope installs an empty one as null, so
  // the evaluator reads by name.
  return rows > 1 ? BoundReads(ex, semantic::bind_expressions(expressions)) : BoundReads();
}

BoundReads bind_for_rows(const CypherExecutor& ex, const Expression& expression, std::size_t rows) {
  return rows > 1 ? BoundReads(ex, semantic::bind_expression(expression)) : BoundReads();
}

std::optional<bool> BoundReads::label_value(const CypherExecutor& ex, const pred::LabelCheck& at,
                                            const ResultRow& row) const {
  const semantic::BoundReference* references = bound_.references.data();
  const std::size_t n = bound_.references.size();
  for (std::size_t i = 0; i < n; ++i) {
    const semantic::BoundReference& label = references[i];
    // A label test is a predicate and not an Expression, so index_of cannot find it; it is matched
    // by its own address field.
    if (label.label_at != &at) continue;
    const NodeBinding* binding = find_learning(row.node_bindings, label.variable, places_.data()[i].slot);
    // No node binding leaves the question to the caller, whereas a deleted node is a definite
    // false.
    if (binding == nullptr) return std::nullopt;
    // A node the statement deleted has no labels left.
    if (ex.graph == nullptr || !node_binding_current(ex.identity_tracker, *binding)) return false;
    return node_has_label(*ex.graph, binding->node, label.key);
  }
  return std::nullopt;
}

std::optional<NodeIndex> live_node_read(const IdentityTracker* tracker, const Expression& at, std::string_view name,
                                        const ResultRow& row) {
  const NodeBinding* binding = node_binding_read(at, name, row);
  if (binding == nullptr || !node_binding_current(tracker, *binding)) return std::nullopt;
  return binding->node;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
