/*
 * Computes the value of a Cypher expression, or the truth of a predicate, for one result row. Both
 * entry points visit the syntax variant and recurse into the operands, and they call each other
 * where a condition contains expressions or an expression contains a condition. Truth has three
 * states, with an empty optional for unknown, which turns into null when it becomes a value. A
 * failed operand ends the evaluation and its error is handed upward. Forms that introduce a
 * variable bind it in a copy of the row, so the caller's row stays as it was. Variables,
 * properties and labels are looked for among the active bound reads before they are looked up by
 * name.
 */
#include "graph/languages/cypher/executor/expression/evaluate.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/bounded_join.hpp"
#include "graph/languages/cypher/executor/expression/comparison.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"
#include "graph/languages/cypher/executor/expression/index_access.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/path_comprehensions.hpp"
#include "graph/languages/cypher/executor/expression/pattern_subqueries.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/expression/relationship_reference.hpp"
#include "graph/languages/cypher/executor/expression/value_operators.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using datatypes::PropMap;

// ---- variables and properties ----

// The binding as a reference, for when the relationship cannot or must not be read.
datatypes::RelValue relationship_placeholder(const EdgeBinding& binding) {
  return relationship_reference(binding.edge, binding.source, binding.target, binding.incarnation);
}

// The relationship while the binding still denotes it; a binding whose slot the statement reused since is
// only a reference, never the newcomer's value.
datatypes::RelValue relationship_of(const CypherExecutor& ex, const EdgeBinding& binding) {
  // Three things must hold for a full value: a graph, a current stamp and a successful read. If
  // one is missing, the caller still gets a relationship, though only as a reference.
  if (ex.graph != nullptr && edge_binding_incarnation_current(ex.identity_tracker, binding)) {
    if (auto rel = relationship_value(*ex.graph, binding)) {
      // The stamp goes along with the value, because DeletedSince cannot recognise an unstamped
      // value once the relationship is deleted.
      rel->incarnation = binding.incarnation;
      return std::move(*rel);
    }
  }
  return relationship_placeholder(binding);
}

// Builds either a plain list of relationships or a whole path from the same steps. Each
// relationship goes through relationship_of, so one that was deleted since appears as a reference.
Value path_variable_value(const CypherExecutor& ex, const PathBinding& path) {
  const auto rel_of_step = [&](const PathStep& step) {
    EdgeBinding binding;
    binding.edge = *step.edge;
    binding.incarnation = step.incarnation;
    return relationship_of(ex, binding);
  };
  if (path.is_relationship_list) {
    Value::List rels;
    for (const PathStep& step : path.steps)
      if (step.edge) rels.push_back(Value::relationship(rel_of_step(step)));
    return Value::list(std::move(rels));
  }
  datatypes::PathValue value;
  // A step without an edge adds only its node. Three steps of which the first has no edge give
  // three nodes and two relationships.
  for (const PathStep& step : path.steps) {
    if (step.edge) value.rels.push_back(rel_of_step(step));
    Value node = bound_node_value(ex, step.node_binding());
    value.nodes.push_back(node.as_node());
  }
  return Value::path(std::move(value));
}

// Tries the active bound reads first, then the row by name: projected value, node, relationship,
// path. A name found nowhere reads as null, not as an error.
Value variable_value(const CypherExecutor& ex, const Expression& at, std::string_view name, const ResultRow& row) {
  if (const BoundReads* bound = active_bound_reads()) {
    if (const auto found = bound->variable_binding(at, row)) {
      if (found->value != nullptr) return *found->value;
      if (found->node != nullptr) return bound_node_value(ex, *found->node);
      if (found->edge != nullptr) return Value::relationship(relationship_of(ex, *found->edge));
      // A binding found with neither value, node nor edge set can only be answered as a path here.
      // If there is no such path the result is null, and the lookups by name below are not tried.
      if (const PathBinding* path = row.path(name)) return path_variable_value(ex, *path);
      return Value::null();
    }
  }
  if (const Value* v = row.value(name)) return *v;
  if (const NodeBinding* node = row.node_binding(name)) return bound_node_value(ex, *node);
  if (const EdgeBinding* edge = row.edge(name)) return Value::relationship(relationship_of(ex, *edge));
  if (const PathBinding* path = row.path(name)) return path_variable_value(ex, *path);
  return Value::null();
}

// The statement deleted the element: what it held is gone, so a read of it has no answer, null included. The
// text names no variable, since the planner may have read an alias back to the name it stands for.
EvalResult deleted_element_read(std::string_view property, std::string_view element) {
  return fail(CypherErrorClass::EntityNotFound, "Cannot read property '" + std::string(property) + "' of a " +
                                                    std::string(element) + " deleted earlier in this statement");
}

// The first kind of binding found under the name decides the answer, and a projected value is
// asked last. Without a graph a node's property is null, while a relationship can still answer
// from its reference. The liveness checks come before the reads, since the slot may hold another
// entity by then.
EvalResult property_access(const CypherExecutor& ex, std::string_view variable, std::string_view property,
                      const ResultRow& row) {
  if (const auto node = bound_node_of(ex.identity_tracker, row, variable)) {
    if (ex.graph == nullptr) return Value::null();
    if (!node->live) return deleted_element_read(property, "node");
    return node_property_by_index(*ex.graph, node->node, property);
  }
  if (const EdgeBinding* edge = row.edge(variable)) {
    if (ex.graph == nullptr) return relationship_value_property(relationship_placeholder(*edge), property);
    if (!edge_binding_incarnation_current(ex.identity_tracker, *edge))
      return deleted_element_read(property, "relationship");
    return relationship_property_by_name(*ex.graph, *edge, property);
  }
  if (const PathBinding* path = row.path(variable)) {
    // A variable-length relationship list is no path: it has no length of its own to answer with.
    if (path->is_relationship_list || (property != "length" && property != "hops")) return Value::null();
    return Value::int64(static_cast<std::int64_t>(path->hops));
  }
  if (const Value* v = row.value(variable)) return projected_value_property(ex, *v, property);
  return Value::null();
}

// ---- list forms ----

// The block a list being built holds for its element slots.
std::uint64_t block_bytes_of_list(const Value::List& items) { return items.capacity() * sizeof(Value) + 16; }

// Values that are not numbers, null among them, negate to null rather than failing.
EvalResult negate(const Value& v) {
  if (v.is(ValueKind::Int64)) {
    // The smallest integer has no positive counterpart: the negation of -9223372036854775808 would
    // be one more than the largest value, 9223372036854775807, and negating it in C++ is
    // undefined.
    if (v.as_int64() == std::numeric_limits<std::int64_t>::min())
      return fail("Integer overflow in negation: -(" + std::to_string(v.as_int64()) +
                  ") is outside the 64-bit integer range");
    return Value::int64(-v.as_int64());
  }
  if (v.is(ValueKind::Float64)) return Value::float64(-v.as_float64());
  return Value::null();
}

// Binds each item in turn, keeps those whose filter is true and stores the mapped value, or the
// item itself when there is no mapping. A null source gives null. Time is charged per item and
// again for the size of each mapped value, so a few huge results are noticed as well as many small
// ones.
EvalResult list_comprehension(const CypherExecutor& ex, const expr::ListComprehension& c, const ResultRow& row) {
  if (auto over_path = path_comprehension(ex, c, row)) return std::move(*over_path);
  auto source = evaluate_expression(ex, *c.list_expr, row);
  if (!source) return source;
  if (source->is_null()) return Value::null();
  auto items = expect_owned_list(*source, "A list comprehension");
  if (!items) return fail(std::move(items.error()));
  // One copy of the row serves all items, and the variable is rebound in it each time. An outer
  // variable of the same name is hidden only within this copy.
  ResultRow scope = row;
  Value::List out;
  out.reserve(items->size());
  DeadlineSteps steps(ex.deadline);
  // This must follow the reserve, because the block is measured by capacity. A source of 1000
  // items is charged for 1000 slots even if the filter keeps one.
  std::uint64_t bytes = block_bytes_of_list(out);
  for (Value& item : *items) {
    if (auto ok = steps.step(); !ok) return fail(std::move(ok.error()));
    // The item is copied here, not moved, because without a mapping it is itself the result.
    scope.bind_value(c.variable, item);
    if (c.filter) {
      auto keep = evaluate_predicate(ex, **c.filter, scope);
      if (!keep) return fail(std::move(keep.error()));
      // Unknown is dropped just like false; only a definite true keeps the item.
      if (*keep != true) continue;
    }
    Value kept = std::move(item);
    if (c.map_expr) {
      auto mapped = evaluate_expression(ex, **c.map_expr, scope);
      if (!mapped) return mapped;
      kept = std::move(*mapped);
      if (auto ok = steps.step(deadline_weight(kept)); !ok) return fail(std::move(ok.error()));
    }
    // The element's slot is already paid for in the block, so only the excess counts: a value
    // estimated at sizeof(Value) + 100 bytes adds 100. The limit is checked before the value is
    // stored.
    bytes += estimated_value_bytes(kept) - sizeof(Value);
    if (auto ok = check_materialised_bytes(ex.budget, bytes, "list comprehension"); !ok)
      return fail(std::move(ok.error()));
    out.push_back(std::move(kept));
  }
  return Value::list(std::move(out));
}

// Gives the name used in error messages. The return after the switch covers a value outside the
// enumerators.
std::string_view quantifier_name(ListQuantifier q) {
  switch (q) {
    case ListQuantifier::Any: return "any()";
    case ListQuantifier::All: return "all()";
    case ListQuantifier::None: return "none()";
    case ListQuantifier::Single: return "single()";
  }
  return "any()";
}

// Walks the list until the answer is settled: any() and none() stop at the first true, single() at
// the second, all() at the first false. Items after that point are not evaluated, so an error they
// would raise does not surface.
EvalResult quantified_list(const CypherExecutor& ex, const expr::QuantifiedList& q, const ResultRow& row) {
  auto source = evaluate_expression(ex, *q.list_expr, row);
  if (!source) return source;
  if (source->is_null()) return Value::null();
  auto items = expect_owned_list(*source, quantifier_name(q.quantifier));
  if (!items) return fail(std::move(items.error()));
  ResultRow scope = row;
  std::uint64_t true_count = 0;
  bool saw_null = false;
  DeadlineSteps steps(ex.deadline);
  for (Value& item : *items) {
    if (auto ok = steps.step(); !ok) return fail(std::move(ok.error()));
    // The item can be moved into the scope, since only the truth of the filter is needed
    // afterwards.
    scope.bind_value(q.variable, std::move(item));
    auto truth = evaluate_predicate(ex, *q.filter, scope);
    if (!truth) return fail(std::move(truth.error()));
    if (!truth->has_value()) {
      saw_null = true;
    } else if (**truth) {
      ++true_count;
      if (q.quantifier == ListQuantifier::Any) return Value::boolean(true);
      if (q.quantifier == ListQuantifier::None) return Value::boolean(false);
      if (q.quantifier == ListQuantifier::Single && true_count > 1) return Value::boolean(false);
    } else if (q.quantifier == ListQuantifier::All) {
      return Value::boolean(false);
    }
  }
  // Reaching this point means no item settled the answer, so one unknown makes the whole unknown.
  // For any(), false and null give null, but null and true give true. For single(), one true and
  // one null give null, as the null might be a second true.
  if (saw_null) return Value::null();
  switch (q.quantifier) {
    case ListQuantifier::Any: return Value::boolean(false);
    case ListQuantifier::Single: return Value::boolean(true_count == 1);
    // Left here are all() without a false and none() without a true, and both hold. An empty list
    // therefore gives true for these two and false for any() and single().
    default: return Value::boolean(true);
  }
}

// Feeds each result back in as the accumulator of the next item. With start 0, items 1, 2 and 3
// and a body that adds, the accumulator goes 0, 1, 3, 6. An empty list returns the start value,
// while a null list returns null. The start value is evaluated before the list, so its error comes
// first.
EvalResult reduce(const CypherExecutor& ex, const expr::Reduce& r, const ResultRow& row) {
  auto accumulated = evaluate_expression(ex, *r.init, row);
  if (!accumulated) return accumulated;
  auto source = evaluate_expression(ex, *r.list_expr, row);
  if (!source) return source;
  if (source->is_null()) return Value::null();
  auto items = expect_owned_list(*source, "reduce()");
  if (!items) return fail(std::move(items.error()));
  ResultRow scope = row;
  // The accumulator may grow with every item (a list or string doubled each time), so each item weighs what
  // it left behind and the clock is read as soon as the work since the last reading is large.
  DeadlineSteps steps(ex.deadline);
  for (Value& item : *items) {
    // The weight has to be taken before the next statement moves the accumulator into the scope.
    if (auto ok = steps.step(deadline_weight(*accumulated)); !ok) return fail(std::move(ok.error()));
    // With the accumulator held in the scope, the body can read it in place through
    // borrow_expression_value.
    scope.bind_value(r.accumulator, std::move(*accumulated));
    scope.bind_value(r.variable, std::move(item));
    accumulated = evaluate_expression(ex, *r.body, scope);
    if (!accumulated) return accumulated;
  }
  return accumulated;
}

// Integer subscripts of a container held in the row or the parameters read it in place, without a copy.
const Value* borrow_expression_value(const CypherExecutor& ex, const Expression& e, const ResultRow& row) {
  // A null pointer means that nothing could be borrowed, not that the value is null; the caller
  // then evaluates the expression in the ordinary way. That is also how a missing parameter gets
  // its error message. A borrowed pointer is good only while the row and the parameters stay
  // unchanged.
  if (const auto* v = e.as<expr::Variable>()) return value_read(e, v->name, row);
  if (const auto* p = e.as<expr::Parameter>(); p && ex.params != nullptr) {
    const auto it = ex.params->find(p->name);
    return it == ex.params->end() ? nullptr : &it->second;
  }
  return nullptr;
}

// The index is evaluated before the container, so its error wins when both would fail. Only an
// integer index takes the borrowed path; other kinds of index go to evaluate_index_access with an
// evaluated container.
EvalResult index_access(const CypherExecutor& ex, const expr::IndexAccess& a, const ResultRow& row) {
  auto index = evaluate_expression(ex, *a.index, row);
  if (!index) return index;
  if (index->is(ValueKind::Int64)) {
    if (const Value* container = borrow_expression_value(ex, *a.expr, row))
      return list_index_value(*container, index->as_int64());
  }
  auto container = evaluate_expression(ex, *a.expr, row);
  if (!container) return container;
  return evaluate_index_access(*container, *index);
}

// A bound that is written gives an integer or null (kept as the Null value); one left out gives none.
Outcome<std::optional<Value>> slice_bound(const CypherExecutor& ex, const std::optional<Owned<Expression>>& bound,
                                          const ResultRow& row, std::string_view name) {
  if (!bound) return std::optional<Value>();
  auto v = evaluate_expression(ex, **bound, row);
  if (!v) return fail(std::move(v.error()));
  // There is no conversion from other kinds: a bound of 1.0 or '1' is an error.
  if (!v->is(ValueKind::Int64) && !v->is_null())
    return fail("Slice " + std::string(name) + " must be integer, got " + datatypes::value_debug(*v));
  return std::optional<Value>(std::move(*v));
}

// A bound that is present must be an integer here; list_slice returns before this call when either
// bound is null.
std::optional<std::int64_t> slice_position(const std::optional<Value>& bound) {
  return bound ? std::optional<std::int64_t>(bound->as_int64()) : std::nullopt;
}

EvalResult list_slice(const CypherExecutor& ex, const expr::ListSlice& s, const ResultRow& row) {
  auto source = evaluate_expression(ex, *s.expr, row);
  if (!source) return source;
  auto list = expect_list_arg(*source, "A list slice");
  if (!list) return fail(std::move(list.error()));
  // A null source returns before the bounds are looked at, so a bound of the wrong kind goes
  // unreported in that case.
  if (list->is_null()) return Value::null();
  auto start = slice_bound(ex, s.start, row, "start");
  if (!start) return fail(std::move(start.error()));
  // The end is evaluated even if the start is already null. A slice from null to 'x' is therefore
  // an error, not null.
  auto end = slice_bound(ex, s.end, row, "end");
  if (!end) return fail(std::move(end.error()));
  // A null bound leaves the slice unknown.
  if ((*start && (*start)->is_null()) || (*end && (*end)->is_null())) return Value::null();
  return Value::list(slice_items(list->items(), slice_position(*start), slice_position(*end)));
}

// Builds a map from a node's properties and from computed entries. Only a variable that
// live_node_read resolves to a node can be projected; otherwise the result is null and the alias
// expressions are not evaluated.
EvalResult map_projection(const CypherExecutor& ex, const Expression& at, const expr::MapProjection& m,
                          const ResultRow& row) {
  const auto node = live_node_read(ex.identity_tracker, at, m.variable, row);
  if (!node || ex.graph == nullptr) return Value::null();
  const auto view = storage::storage_node_view(graph_backend(*ex.graph), *node);
  if (!view) return Value::null();
  PropMap::Entries entries;
  for (const auto& item : m.items) {
    if (const auto* p = std::get_if<expr::MapProjectionItem::Property>(&item.v)) {
      entries.emplace_back(p->name, dir_graph::node_property_by_name(*ex.graph, *view, p->name));
    } else if (std::holds_alternative<expr::MapProjectionItem::AllProperties>(item.v)) {
      if (auto value = node_value_by_index(*ex.graph, *node)) {
        // All properties are added next to the ones named explicitly, so a key can occur twice in
        // the entries.
        for (const auto& entry : value->as_node().properties) entries.push_back(entry);
      }
    } else {
      const auto& alias = std::get<expr::MapProjectionItem::Alias>(item.v);
      auto v = evaluate_expression(ex, *alias.expr, row);
      if (!v) return v;
      entries.emplace_back(alias.key, std::move(*v));
    }
  }
  // The entries stand in the order they were written, not in key order, hence from_entries and not
  // from_sorted_entries.
  return Value::map(PropMap::from_entries(std::move(entries)));
}

EvalResult map_literal(const CypherExecutor& ex, const expr::MapLiteral& m, const ResultRow& row) {
  PropMap::Entries entries;
  entries.reserve(m.entries.size());
  for (const auto& [key, value_expr] : m.entries) {
    // Entries are evaluated in written order and the first failure discards the map.
    auto v = evaluate_expression(ex, value_expr, row);
    if (!v) return v;
    entries.emplace_back(key, std::move(*v));
  }
  return Value::map(PropMap::from_entries(std::move(entries)));
}

// Handles both forms of CASE: with an operand, each candidate is compared with it; without one,
// each condition is tested. Clauses are tried in order, and only the result of the first match is
// evaluated, so a result that would fail does no harm in a clause that is not chosen. With no
// match and no ELSE the answer is null.
EvalResult case_expression(const CypherExecutor& ex, const expr::Case& c, const ResultRow& row) {
  if (c.operand) {
    // The operand is evaluated once and reused for all candidates.
    auto operand = evaluate_expression(ex, **c.operand, row);
    if (!operand) return operand;
    for (const auto& [condition, result] : c.when_clauses) {
      const auto* candidate = std::get_if<Owned<Expression>>(&condition.v);
      if (candidate == nullptr) continue;
      auto v = evaluate_expression(ex, **candidate, row);
      if (!v) return v;
      if (datatypes::value_equals(*operand, *v)) return evaluate_expression(ex, *result, row);
    }
  } else {
    for (const auto& [condition, result] : c.when_clauses) {
      const auto* predicate = std::get_if<Owned<Predicate>>(&condition.v);
      if (predicate == nullptr) continue;
      auto truth = evaluate_predicate(ex, **predicate, row);
      if (!truth) return fail(std::move(truth.error()));
      // An unknown condition does not match, so the search goes on to the next clause.
      if (*truth == true) return evaluate_expression(ex, *result, row);
    }
  }
  if (c.else_expr) return evaluate_expression(ex, **c.else_expr, row);
  return Value::null();
}

EvalResult function_call(const CypherExecutor& ex, const Expression& e, const expr::FunctionCall& call,
                         const ResultRow& row) {
  // An aggregate computed by an earlier RETURN or WITH is read back under the call's text.
  if (contains_aggregate(e)) {
    // The test also holds for an ordinary call wrapped around an aggregate. The value is found
    // under this text because alias_values_under_expression_text stores it there when the column
    // has an alias. If the row has none, the call is dispatched like any other.
    if (const Value* computed = row.value(column_text(e))) return *computed;
  }
  return dispatch_function_call(ex, call.name, call.args, row);
}

// Evaluates left before right, so the left error wins, and leaves the arithmetic and its size
// limit to apply_binary_within_budget. The tag only distinguishes the syntax types; the operator
// arrives as an argument.
template <int Tag>
EvalResult binary(const CypherExecutor& ex, const expr::Binary<Tag>& b, BinaryOperator op, const ResultRow& row) {
  // Operands held in the row or the parameters are read in place: a long string or list accumulated by
  // reduce is then copied once per step, into the result, rather than once more for each operand.
  EvalResult left_owned = Value::null();
  const Value* left = borrow_expression_value(ex, *b.left, row);
  if (left == nullptr) {
    left_owned = evaluate_expression(ex, *b.left, row);
    if (!left_owned) return left_owned;
    left = &*left_owned;
  }
  EvalResult right_owned = Value::null();
  const Value* right = borrow_expression_value(ex, *b.right, row);
  if (right == nullptr) {
    right_owned = evaluate_expression(ex, *b.right, row);
    if (!right_owned) return right_owned;
    right = &*right_owned;
  }
  return apply_binary_within_budget(ex, op, *left, *right);
}

// ---- predicates ----

// A value written where a condition stands: only a boolean or null has a truth value.
Outcome<Truth> truth_of_condition(const Value& v) {
  // Null becomes unknown. Nothing is converted to a boolean, so 1 or 'true' as a condition is a
  // type error.
  if (v.is_null()) return Truth();
  if (v.is(ValueKind::Boolean)) return Truth(v.as_boolean());
  return type_error("Type mismatch: expected Boolean but was " + std::string(datatypes::value_kind_name(v.kind())) +
                    " (a condition and the operands of AND, OR, XOR and NOT must be booleans or null)");
}

// Both sides are evaluated before their kinds are looked at, so an error on either side is
// reported. If one side is not a string the result is unknown, not an error. An empty pattern
// matches every string in all three forms.
template <int Tag>
Outcome<Truth> string_match(const CypherExecutor& ex, const pred::StringMatch<Tag>& m, const ResultRow& row) {
  auto text = evaluate_expression(ex, *m.expr, row);
  if (!text) return fail(std::move(text.error()));
  auto pattern = evaluate_expression(ex, *m.pattern, row);
  if (!pattern) return fail(std::move(pattern.error()));
  if (!text->is(ValueKind::String) || !pattern->is(ValueKind::String)) return Truth();
  const std::string& s = text->as_string();
  const std::string& p = pattern->as_string();
  // The tag picks the test: 9 for the start, 10 for the end, anything else for a search within the
  // text.
  if constexpr (Tag == 9) return Truth(s.starts_with(p));
  else if constexpr (Tag == 10) return Truth(s.ends_with(p));
  else return Truth(s.find(p) != std::string::npos);
}

// Answers from the bound reads if they can, otherwise by what the variable names: a bound node, a
// node value, a relationship binding or a relationship value. A variable that is none of these
// gives unknown, whereas a node deleted by the statement gives false.
Outcome<Truth> label_check(const CypherExecutor& ex, const pred::LabelCheck& check, const ResultRow& row) {
  if (const BoundReads* bound = active_bound_reads())
    if (const std::optional<bool> at_slot = bound->label_value(ex, check, row)) return Truth(*at_slot);
  std::string label = check.label;
  if (check.label_param) {
    // Without parameters the iterator is a default one that must not be compared, which is why the
    // next line tests the pointer first.
    const auto it = ex.params != nullptr ? ex.params->find(*check.label_param) : param::QueryParams::const_iterator();
    if (ex.params == nullptr || it == ex.params->end()) return fail("Missing parameter: $" + *check.label_param);
    // A label parameter that is null or of another kind makes the check unknown.
    if (!it->second.is(ValueKind::String)) return Truth();
    label = it->second.as_string();
  }
  if (const auto node = bound_node_of(ex.identity_tracker, row, check.variable)) {
    if (ex.graph == nullptr || !node->live) return Truth(false);
    return Truth(node_has_label(*ex.graph, node->node, storage::InternedKey::from_name(label)));
  }
  if (const Value* v = row.value(check.variable); v && v->is(ValueKind::Node)) {
    // A node value carries its labels as text, so they are compared directly and the graph is not
    // consulted.
    const auto& labels = v->as_node().labels;
    return Truth(std::find(labels.begin(), labels.end(), label) != labels.end());
  }
  // A relationship carries its type as its one label.
  if (const EdgeBinding* edge = row.edge(check.variable)) {
    const auto type = bound_edge_type(ex, *edge);
    return type ? Truth(*type == label) : Truth();
  }
  if (const Value* v = row.value(check.variable); v && v->is(ValueKind::Relationship))
    return Truth(v->as_relationship().rel_type == label);
  return Truth();
}

}  // namespace

// Dispatches on the kind of expression at compile time. The whole expression is passed along with
// the visited part where bound reads need it, since they are looked up by expression.
EvalResult evaluate_expression(const CypherExecutor& ex, const Expression& e, const ResultRow& row) {
  return std::visit(
      [&](const auto& x) -> EvalResult {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          // If the bound reads have no place for this property, the lookup by name below takes
          // over.
          if (const BoundReads* bound = active_bound_reads())
            if (const auto at_slot = bound->property_binding(ex, e, row))
              return BoundReads::property_value(ex, *at_slot);
          return property_access(ex, x.variable, x.property, row);
        } else if constexpr (std::is_same_v<T, expr::Variable>) {
          return variable_value(ex, e, x.name, row);
        } else if constexpr (std::is_same_v<T, expr::Literal>) {
          return x.value;
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          return function_call(ex, e, x, row);
        } else if constexpr (std::is_same_v<T, expr::Add>) {
          return binary(ex, x, BinaryOperator::Add, row);
        } else if constexpr (std::is_same_v<T, expr::Subtract>) {
          return binary(ex, x, BinaryOperator::Subtract, row);
        } else if constexpr (std::is_same_v<T, expr::Multiply>) {
          return binary(ex, x, BinaryOperator::Multiply, row);
        } else if constexpr (std::is_same_v<T, expr::Divide>) {
          return binary(ex, x, BinaryOperator::Divide, row);
        } else if constexpr (std::is_same_v<T, expr::Modulo>) {
          return binary(ex, x, BinaryOperator::Modulo, row);
        } else if constexpr (std::is_same_v<T, expr::Concat>) {
          return binary(ex, x, BinaryOperator::Concat, row);
        } else if constexpr (std::is_same_v<T, expr::Negate>) {
          auto v = evaluate_expression(ex, *x.operand, row);
          if (!v) return v;
          return negate(*v);
        } else if constexpr (std::is_same_v<T, expr::Star>) {
          // A star yields a constant that is not null, whatever the row holds.
          return Value::int64(1);
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          Value::List items;
          // The reserve comes before the bytes are counted, as in list_comprehension: the block is
          // charged once and each item then adds only what it holds beyond its slot.
          items.reserve(x.items.size());
          DeadlineSteps steps(ex.deadline);
          std::uint64_t bytes = block_bytes_of_list(items);
          for (const Expression& item : x.items) {
            auto v = evaluate_expression(ex, item, row);
            if (!v) return v;
            if (auto ok = steps.step(deadline_weight(*v)); !ok) return fail(std::move(ok.error()));
            bytes += estimated_value_bytes(*v) - sizeof(Value);
            if (auto ok = check_materialised_bytes(ex.budget, bytes, "list literal"); !ok)
              return fail(std::move(ok.error()));
            items.push_back(std::move(*v));
          }
          return Value::list(std::move(items));
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          return case_expression(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::Parameter>) {
          if (ex.params != nullptr) {
            if (const auto it = ex.params->find(x.name); it != ex.params->end()) return it->second;
          }
          // A parameter that was not supplied is an error, unlike one supplied as null, which
          // returns null above.
          return fail("Missing parameter: $" + x.name);
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          return list_comprehension(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          return index_access(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          return list_slice(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          return map_projection(ex, e, x, row);
        } else if constexpr (std::is_same_v<T, expr::IsNull> || std::is_same_v<T, expr::IsNotNull>) {
          auto v = evaluate_expression(ex, *x.operand, row);
          if (!v) return v;
          // One comparison serves both forms. For IS NOT NULL the right side is false, so null
          // gives true == false, which is false, and 5 gives false == false, which is true.
          return Value::boolean(v->is_null() == std::is_same_v<T, expr::IsNull>);
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          return map_literal(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
          return quantified_list(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::Reduce>) {
          return reduce(ex, x, row);
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          auto truth = evaluate_predicate(ex, *x.predicate, row);
          if (!truth) return fail(std::move(truth.error()));
          // Unknown turns into null here, the reverse of what truth_of_condition does.
          return truth->has_value() ? Value::boolean(**truth) : Value::null();
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          auto v = evaluate_expression(ex, *x.expr, row);
          if (!v) return v;
          return computed_value_property(ex, *v, x.property);
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          return fail("Window function must appear in RETURN/WITH clause");
        } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
          return count_subquery_value(ex, x, row);
        } else {
          // The last branch names its type, so adding a new kind of expression without a branch of
          // its own stops the build instead of ending up here.
          static_assert(std::is_same_v<T, expr::PatternComprehension>);
          return pattern_comprehension_value(ex, x, row);
        }
      },
      e.v);
}

// The counterpart of evaluate_expression for conditions. Errors and unknown stay apart: a failure
// is returned as an error, while an empty Truth is an ordinary answer.
Outcome<Truth> evaluate_predicate(const CypherExecutor& ex, const Predicate& p, const ResultRow& row) {
  return std::visit(
      [&](const auto& x) -> Outcome<Truth> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          auto left = evaluate_expression(ex, *x.left, row);
          if (!left) return fail(std::move(left.error()));
          // A bare value used as a condition is stored as a comparison with this flag, and its
          // right side is never evaluated.
          if (x.truth_test) return truth_of_condition(*left);
          auto right = evaluate_expression(ex, *x.right, row);
          if (!right) return fail(std::move(right.error()));
          return evaluate_comparison(*left, x.op, *right, ex.patterns.get());
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          // The sides are passed as callables, not as results, so the truth operators control
          // when, and whether, each one is evaluated.
          const auto left = [&] { return evaluate_predicate(ex, *x.left, row); };
          const auto right = [&] { return evaluate_predicate(ex, *x.right, row); };
          if constexpr (std::is_same_v<T, pred::And>) return truth_and(left, right);
          else if constexpr (std::is_same_v<T, pred::Or>) return truth_or(left, right);
          else return truth_xor(left, right);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          return truth_not(evaluate_predicate(ex, *x.operand, row));
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          auto v = evaluate_expression(ex, *x.operand, row);
          if (!v) return fail(std::move(v.error()));
          return Truth(v->is_null() == std::is_same_v<T, pred::IsNull>);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          auto needle = evaluate_expression(ex, *x.expr, row);
          if (!needle) return fail(std::move(needle.error()));
          Value::List items;
          items.reserve(x.list.size());
          // The whole list is evaluated before the search, so 5 IN [5, $missing] fails even though
          // the first item matches.
          for (const Expression& item : x.list) {
            auto v = evaluate_expression(ex, item, row);
            if (!v) return fail(std::move(v.error()));
            items.push_back(std::move(*v));
          }
          return value_in_list(*needle, items);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          auto needle = evaluate_expression(ex, *x.expr, row);
          if (!needle) return fail(std::move(needle.error()));
          auto list = evaluate_expression(ex, *x.list_expr, row);
          if (!list) return fail(std::move(list.error()));
          // A null list makes membership unknown. The needle has been evaluated by then, so its
          // error is still reported.
          if (list->is_null()) return Truth();
          auto items = expect_list_arg(*list, "IN");
          if (!items) return fail(std::move(items.error()));
          return value_in_list(*needle, items->items());
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          return string_match(ex, x, row);
        } else if constexpr (std::is_same_v<T, pred::LabelCheck>) {
          return label_check(ex, x, row);
        } else {
          static_assert(std::is_same_v<T, pred::Exists>);
          return pattern_exists(ex, x, row);
        }
      },
      p.v);
}

// Turns a written bound into a position from 0 to length, counting negative bounds from the end.
// For length 5, -2 becomes 3, 7 becomes 5, and -9 becomes -4 and then 0. The length must not be
// negative, or the clamp would have its limits reversed.
std::int64_t slice_bound_position(std::int64_t bound, std::int64_t length) {
  if (bound < 0) bound = bound < std::numeric_limits<std::int64_t>::min() + length ? -1 : bound + length;
  return std::clamp<std::int64_t>(bound, 0, length);
}

// Copies the items from start up to, but not including, end; a bound left out means that end of
// the list. With items 10, 20, 30 and 40, start 1 and end -1 give positions 1 and 3, hence 20 and
// 30.
Value::List slice_items(const Value::List& items, std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
  const auto length = static_cast<std::int64_t>(items.size());
  const std::int64_t from = start ? slice_bound_position(*start, length) : 0;
  const std::int64_t to = end ? slice_bound_position(*end, length) : length;
  // Bounds that cross or meet give an empty list. The check is needed because an iterator range
  // running backwards is undefined.
  if (from >= to) return {};
  return Value::List(items.begin() + from, items.begin() + to);
}

// Stores each aliased aggregate a second time under the text of its expression, which is where
// function_call looks. For count(n) AS c the value under c is also bound to the text of count(n),
// so a later expression that repeats the call finds the finished number.
void alias_values_under_expression_text(std::vector<ResultRow>& rows, const std::vector<ReturnItem>& items) {
  for (const ReturnItem& item : items) {
    if (!contains_aggregate(item.expression)) continue;
    const std::string column = return_item_column_name(item);
    const std::string text = column_text(item.expression);
    // Without an alias of its own the column already bears that text, and there is nothing to add.
    if (column == text) continue;
    for (ResultRow& row : rows) {
      if (const Value* v = row.value(column)) {
        // The copy is made first because v points into the row that bind_value is about to change.
        Value copy = *v;
        row.bind_value(text, std::move(copy));
      }
    }
  }
}

}  // namespace tessel::graph::languages::cypher::executor::expression
