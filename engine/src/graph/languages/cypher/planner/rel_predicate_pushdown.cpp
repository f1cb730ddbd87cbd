/*
 * Moves conditions on a relationship out of the WHERE that follows a MATCH and into filters placed
 * on the relationship's pattern element. For each pair of steps it collects the relationships that
 * may carry a filter, splits the WHERE's conjuncts into those it can translate and a remainder,
 * and passes the remainder on to the next relationship. Translation is all or nothing per
 * conjunct: whatever has no exact filter form stays in the WHERE. The filters are then merged into
 * the hints of the MATCH, and the step plans the remainder.
 */
#include "graph/languages/cypher/planner/rel_predicate_pushdown.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "graph/languages/cypher/plan/rel_filter_peer.hpp"
#include "graph/languages/cypher/planner/fixed_membership.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"
#include "graph/languages/cypher/planner/plan_time_values.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;
using datatypes::ValueKind;
namespace rp = rel_predicate;

// Stands for a conjunct that went wholly into the filter; `split_rel_predicate` recognises it and
// leaves it out of the AND it rebuilds.
Predicate trivially_true() {
  return Predicate{pred::Comparison{Owned<Expression>(Expression{expr::Literal{Value::boolean(true)}}),
                                    ComparisonOp::Equals,
                                    Owned<Expression>(Expression{expr::Literal{Value::boolean(true)}})}};
}

// The kind is tested before the value is read as a boolean, so literals of other kinds are simply
// not true.
bool is_true_literal(const Expression& e) {
  const auto* literal = e.as<expr::Literal>();
  return literal != nullptr && literal->value.is(ValueKind::Boolean) && literal->value.as_boolean();
}

// A regular expression match has no counterpart among the filter operators, so it gives none and
// stays in the WHERE.
std::optional<EdgePropertyOp> edge_op_of(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Equals: return EdgePropertyOp::Eq;
    case ComparisonOp::NotEquals: return EdgePropertyOp::Ne;
    case ComparisonOp::LessThan: return EdgePropertyOp::Lt;
    case ComparisonOp::LessThanEq: return EdgePropertyOp::Le;
    case ComparisonOp::GreaterThan: return EdgePropertyOp::Gt;
    case ComparisonOp::GreaterThanEq: return EdgePropertyOp::Ge;
    case ComparisonOp::RegexMatch: break;
  }
  return std::nullopt;
}

// The operator to use once the operands are exchanged: `5 < r.w` reads as `r.w > 5`. Equality and
// inequality are symmetric and come back unchanged.
ComparisonOp mirrored(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::LessThan: return ComparisonOp::GreaterThan;
    case ComparisonOp::GreaterThan: return ComparisonOp::LessThan;
    case ComparisonOp::LessThanEq: return ComparisonOp::GreaterThanEq;
    case ComparisonOp::GreaterThanEq: return ComparisonOp::LessThanEq;
    default: return op;
  }
}

bool is_ordering(ComparisonOp op) {
  return op == ComparisonOp::LessThan || op == ComparisonOp::LessThanEq || op == ComparisonOp::GreaterThan ||
         op == ComparisonOp::GreaterThanEq;
}

// `r.p` for the candidate's relationship: the property name, else null.
const std::string* edge_property(const Expression& e, const RelCandidate& candidate) {
  const auto* read = e.as<expr::PropertyAccess>();
  return read != nullptr && read->variable == candidate.edge ? &read->property : nullptr;
}

// `name(r)`: one argument, the candidate's relationship, not DISTINCT; the name compared byte for byte.
bool is_call_on_edge(const Expression& e, const RelCandidate& candidate, std::string_view a, std::string_view b) {
  // Two spellings are accepted because the name is not folded here; a caller with a single
  // spelling passes it twice.
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->distinct || call->args.size() != 1 || (call->name != a && call->name != b)) return false;
  const auto* variable = call->args.front().as<expr::Variable>();
  return variable != nullptr && variable->name == candidate.edge;
}

RelEdgePredicate property_test(const std::string& property, EdgePropertyOp op, Value value) {
  return RelEdgePredicate{rp::Property{property, op, std::move(value)}};
}

// One member that is not a string, null included, rejects the whole list, as in `type(r) IN ['A',
// null]`; dropping that member would change what the condition means.
std::optional<RelEdgePredicate> type_list_filter(const std::vector<Value>& values) {
  rp::TypeIn in;
  for (const Value& v : values) {
    if (!v.is(ValueKind::String)) return std::nullopt;
    in.types.push_back(v.as_string());
  }
  return RelEdgePredicate{std::move(in)};
}

// The members of both, `a`'s first, an operand of the same kind giving its own members.
template <typename List>
RelEdgePredicate joined(RelEdgePredicate a, RelEdgePredicate b) {
  // Joining And{x, y} with z gives And{x, y, z} rather than a nested And. Both operands are held
  // by value, so their members can be moved out.
  List out;
  for (RelEdgePredicate* side : {&a, &b}) {
    if (auto* members = std::get_if<List>(&side->v)) {
      for (RelEdgePredicate& member : members->members) out.members.push_back(std::move(member));
    } else {
      out.members.push_back(std::move(*side));
    }
  }
  return RelEdgePredicate{std::move(out)};
}

// False drops out of an Or and True absorbs it.
RelEdgePredicate or_rel_filters(RelEdgePredicate a, RelEdgePredicate b) {
  // The False checks come first, so False with True gives True, and False with False gives False.
  if (std::holds_alternative<rp::False>(a.v)) return b;
  if (std::holds_alternative<rp::False>(b.v)) return a;
  if (std::holds_alternative<rp::True>(a.v) || std::holds_alternative<rp::True>(b.v)) return RelEdgePredicate{rp::True{}};
  return joined<rp::Or>(std::move(a), std::move(b));
}

// The relationship elements a WHERE may test: those with a variable, of one hop, whose variable names no other
// relationship element of the clause (a peer test would otherwise be read against the other element's ends),
// outside shortest-path patterns (whose search must see every relationship the WHERE does not rule out per path).
std::vector<RelCandidate> rel_candidates(const MatchClause& match, const MatchHints& hints) {
  // Names are counted over all patterns first, including variable-length and shortest-path
  // elements, because a second use anywhere in the clause rules the variable out.
  std::vector<std::string> seen;
  std::vector<std::string> repeated;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const auto* edge = std::get_if<EdgePattern>(&element.v);
      if (edge == nullptr || !edge->variable) continue;
      if (std::find(seen.begin(), seen.end(), *edge->variable) != seen.end()) repeated.push_back(*edge->variable);
      seen.push_back(*edge->variable);
    }
  }
  std::vector<RelCandidate> out;
  for (std::size_t k = 0; k < match.patterns.size(); ++k) {
    const bool shortest = std::any_of(match.path_assignments.begin(), match.path_assignments.end(),
                                      [&](const PathAssignment& a) { return a.is_shortest_path && a.pattern_index == k; });
    if (shortest) continue;
    const auto& elements = match.patterns[k].elements;
    const PatternHints pattern_hints = pattern_hints_of(hints, k);
    // A relationship needs a node on each side, so the first and last elements are skipped; `i + 1
    // < size` also keeps an empty pattern from wrapping around.
    for (std::size_t i = 1; i + 1 < elements.size(); ++i) {
      const auto* before = std::get_if<NodePattern>(&elements[i - 1].v);
      const auto* edge = std::get_if<EdgePattern>(&elements[i].v);
      const auto* after = std::get_if<NodePattern>(&elements[i + 1].v);
      if (before == nullptr || edge == nullptr || after == nullptr || !edge->variable || edge->var_length) continue;
      if (std::find(repeated.begin(), repeated.end(), *edge->variable) != repeated.end()) continue;
      // New end tests join a filter the relationship may already carry, so they name the peer by that
      // filter's anchor: both kinds of term then read the same node.
      const RelEdgeFilter* held = pattern_hints.edge_filter(i);
      // Without an existing filter the anchor is Source, which must agree with the anchor
      // `push_into_match` gives a filter it creates.
      const EdgeFilterAnchor anchor = held != nullptr ? held->anchor : EdgeFilterAnchor::Source;
      switch (rel_filter_peer_place(anchor, before->variable.has_value(), after->variable.has_value())) {
        case PeerPlace::Before: out.push_back(RelCandidate{*edge->variable, before->variable}); break;
        case PeerPlace::After: out.push_back(RelCandidate{*edge->variable, after->variable}); break;
        // The candidate is still of use without a named peer: property and type tests can be
        // pushed, and only the startNode and endNode tests are refused.
        case PeerPlace::None: out.push_back(RelCandidate{*edge->variable, std::nullopt}); break;
      }
    }
  }
  return out;
}

void push_into_match(const MatchClause& match, MatchHints& hints, PlanStep& where,
                     const param::QueryParams& params) {
  // Keyed by variable name, which is enough because a candidate's variable appears on one
  // relationship element only.
  std::vector<std::pair<std::string, RelEdgePredicate>> pushed;
  // What the WHERE keeps once something was taken from it: the step plans it, the WHERE as written
  // keeps every condition.
  std::optional<Predicate> kept;
  const Predicate& written = std::as_const(where).as<WhereClause>()->predicate;
  for (const RelCandidate& candidate : rel_candidates(match, hints)) {
    // Each candidate sees only what the earlier ones left. With `r.w > 5 AND s.w < 3`, the
    // candidate r takes the first conjunct and s is then split against `s.w < 3` alone.
    auto [filter, rest] = split_rel_predicate(kept ? *kept : written, candidate, params);
    // True means that nothing was taken for this relationship, so the remainder is discarded and
    // `kept` stays as it was.
    if (std::holds_alternative<rp::True>(filter.v)) continue;
    pushed.emplace_back(candidate.edge, std::move(filter));
    kept = std::move(rest);
  }
  // With nothing pushed, `kept` is empty and the step must stay untouched; past this point it
  // holds a value.
  if (pushed.empty()) return;
  where.plan_condition(std::move(*kept));
  for (std::size_t k = 0; k < match.patterns.size(); ++k) {
    const auto& elements = match.patterns[k].elements;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const auto* edge = std::get_if<EdgePattern>(&elements[i].v);
      if (edge == nullptr || !edge->variable) continue;
      const auto it = std::find_if(pushed.begin(), pushed.end(), [&](const auto& p) { return p.first == *edge->variable; });
      if (it == pushed.end()) continue;
      const PatternElementPlace place{k, i};
      // Looked up afresh for each element, since adding to the vector may invalidate earlier
      // iterators.
      const auto held = std::find_if(hints.edge_filters.begin(), hints.edge_filters.end(),
                                     [&](const PlacedEdgeFilter& placed) { return placed.place == place; });
      if (held != hints.edge_filters.end()) {
        // The existing filter keeps its anchor, and both conditions must hold. The peer tests
        // being added were already built for that anchor in `rel_candidates`.
        held->filter.predicate = and_rel_filters(std::move(held->filter.predicate), it->second);
      } else {
        hints.edge_filters.push_back(PlacedEdgeFilter{place, RelEdgeFilter{it->second, EdgeFilterAnchor::Source}});
      }
    }
  }
  // New filters were appended at the end, so the list is put back in order once all of them are
  // in.
  sort_edge_filters(hints.edge_filters);
}

}  // namespace

// Recognises exactly `true = true`, whether made by `trivially_true` or written in the query;
// other tautologies such as `1 = 1` do not count.
bool is_trivially_true(const Predicate& predicate) {
  const auto* comparison = predicate.as<pred::Comparison>();
  return comparison != nullptr && comparison->op == ComparisonOp::Equals && is_true_literal(*comparison->left) &&
         is_true_literal(*comparison->right);
}

// True is the neutral element, which lets `split_rel_predicate` combine its two halves without
// checking whether either took anything. False absorbs whatever it meets.
RelEdgePredicate and_rel_filters(RelEdgePredicate a, RelEdgePredicate b) {
  if (std::holds_alternative<rp::True>(a.v)) return b;
  if (std::holds_alternative<rp::True>(b.v)) return a;
  if (std::holds_alternative<rp::False>(a.v) || std::holds_alternative<rp::False>(b.v))
    return RelEdgePredicate{rp::False{}};
  return joined<rp::And>(std::move(a), std::move(b));
}

// Expects the relationship on the left; the caller tries the exchanged form itself. No result
// means the comparison has to stay in the WHERE, never that it is false.
std::optional<RelEdgePredicate> rel_comparison_filter(const Expression& left, ComparisonOp op, const Expression& right,
                                                      const RelCandidate& candidate, const param::QueryParams& params) {
  const std::optional<EdgePropertyOp> edge_op = edge_op_of(op);
  if (!edge_op) return std::nullopt;
  if (const std::string* property = edge_property(left, candidate)) {
    std::optional<Value> value = constant_value_of(right, params);
    // A value unknown at plan time cannot be copied into the filter, and a comparison with null is
    // left to the WHERE.
    if (!value || value->is_null()) return std::nullopt;
    return property_test(*property, *edge_op, std::move(*value));
  }
  if (is_call_on_edge(left, candidate, "type", "type")) {
    const std::optional<Value> value = constant_value_of(right, params);
    if (!value || !value->is(ValueKind::String)) return std::nullopt;
    // The test on one type is a list of one: `type(r) = 'KNOWS'` becomes TypeIn{KNOWS}, and `<>`
    // wraps the same list in Not. Ordering operators on a type are not translated.
    RelEdgePredicate in{rp::TypeIn{{value->as_string()}}};
    if (op == ComparisonOp::Equals) return in;
    if (op == ComparisonOp::NotEquals) return RelEdgePredicate{rp::Not{std::move(in)}};
    return std::nullopt;
  }
  if (const auto coalesced = match_coalesce_property(left); coalesced && coalesced->variable == candidate.edge) {
    // Only ordering operators get a plan-time verdict on the default, so the others are turned
    // away before any value is looked up.
    if (!is_ordering(op)) return std::nullopt;
    std::optional<Value> value = constant_value_of(right, params);
    if (!value || value->is_null()) return std::nullopt;
    // Decides what happens to a relationship without the property, which is where coalesce would
    // use its default. This has to run before `value` is moved into the property test.
    const PlanTimeVerdict verdict = default_satisfies_comparison(*coalesced->fallback, op, *value, params);
    RelEdgePredicate test = property_test(coalesced->property, *edge_op, std::move(*value));
    switch (verdict) {
      // The default passes, so a missing property must pass as well: `coalesce(r.w, 0) < 5`
      // becomes PropertyIsNull(w) or w < 5.
      case PlanTimeVerdict::True:
        return RelEdgePredicate{rp::Or{{RelEdgePredicate{rp::PropertyIsNull{coalesced->property}}, std::move(test)}}};
      // The default fails, so a missing property is ruled out explicitly: `coalesce(r.w, 0) > 5`
      // becomes not PropertyIsNull(w) and w > 5. In three-valued logic the false guard makes the
      // whole false rather than null, which matters when a NOT stands around it.
      case PlanTimeVerdict::False:
        return RelEdgePredicate{
            rp::And{{RelEdgePredicate{rp::Not{RelEdgePredicate{rp::PropertyIsNull{coalesced->property}}}},
                     std::move(test)}}};
      // Comparing the default gives null, and so does comparing a missing property, so the plain
      // test needs no guard.
      case PlanTimeVerdict::Null: return test;
      case PlanTimeVerdict::Unknown: break;
    }
    return std::nullopt;
  }
  // `startNode(r) = a` is translated only when `a` is the candidate's peer, the node that the
  // filter's anchor selects. A comparison with the node at the other end, or with any other
  // variable, stays in the WHERE.
  const bool start = is_call_on_edge(left, candidate, "startNode", "startnode");
  if ((start || is_call_on_edge(left, candidate, "endNode", "endnode")) && op == ComparisonOp::Equals &&
      candidate.peer) {
    const auto* variable = right.as<expr::Variable>();
    if (variable == nullptr || variable->name != *candidate.peer) return std::nullopt;
    if (start) return RelEdgePredicate{rp::StartNodeIsPeer{}};
    return RelEdgePredicate{rp::EndNodeIsPeer{}};
  }
  return std::nullopt;
}

std::optional<RelEdgePredicate> rel_string_filter(const Expression& left, const Expression& right, EdgePropertyOp op,
                                                  const RelCandidate& candidate, const param::QueryParams& params) {
  const std::string* property = edge_property(left, candidate);
  if (property == nullptr) return std::nullopt;
  std::optional<Value> value = constant_value_of(right, params);
  // An empty search string is refused along with null and non-string values, so such a condition
  // stays in the WHERE.
  if (!value || !value->is(ValueKind::String) || value->as_string().empty()) return std::nullopt;
  return property_test(*property, op, std::move(*value));
}

// Translates a whole condition or nothing, since a partial filter would be wrong beneath an OR or
// a NOT. Top-level ANDs are taken apart by `split_rel_predicate` beforehand, so an AND met here
// sits under one of those.
std::optional<RelEdgePredicate> classify_rel_predicate(const Predicate& predicate, const RelCandidate& candidate,
                                                       const param::QueryParams& params) {
  // `type(r) IN list` over a list that is the same for every row.
  if (const Expression* needle = membership_needle(predicate)) {
    // Any other needle, such as `r.p IN [1, 2]`, is refused here and does not go on to the visit
    // below.
    if (!is_call_on_edge(*needle, candidate, "type", "type")) return std::nullopt;
    auto in = fixed_membership(predicate, params);
    if (!in) return std::nullopt;
    return type_list_filter(in->members);
  }
  return std::visit(
      [&](const auto& x) -> std::optional<RelEdgePredicate> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          if (x.op == ComparisonOp::RegexMatch) return std::nullopt;
          // Tried as written first, then with the sides exchanged, so `5 < r.w` is translated as
          // `r.w > 5`. The regular expression case is returned earlier because it cannot be
          // mirrored.
          if (auto f = rel_comparison_filter(*x.left, x.op, *x.right, candidate, params)) return f;
          return rel_comparison_filter(*x.right, mirrored(x.op), *x.left, candidate, params);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or>) {
          auto a = classify_rel_predicate(*x.left, candidate, params);
          if (!a) return std::nullopt;
          auto b = classify_rel_predicate(*x.right, candidate, params);
          // Both sides must translate. For `r.w > 5 OR a.x = 1`, pushing only the first half would
          // drop relationships that the second half admits.
          if (!b) return std::nullopt;
          if constexpr (std::is_same_v<T, pred::And>) return and_rel_filters(std::move(*a), std::move(*b));
          else return or_rel_filters(std::move(*a), std::move(*b));
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          auto inner = classify_rel_predicate(*x.operand, candidate, params);
          if (!inner) return std::nullopt;
          return RelEdgePredicate{rp::Not{std::move(*inner)}};
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          // Accepts only a direct property read of this relationship; `coalesce(r.p, 0) IS NULL`
          // stays in the WHERE.
          const std::string* property = edge_property(*x.operand, candidate);
          if (property == nullptr) return std::nullopt;
          RelEdgePredicate test{rp::PropertyIsNull{*property}};
          if constexpr (std::is_same_v<T, pred::IsNull>) return test;
          else return RelEdgePredicate{rp::Not{std::move(test)}};
        } else if constexpr (std::is_same_v<T, pred::StartsWith>) {
          return rel_string_filter(*x.expr, *x.pattern, EdgePropertyOp::StartsWith, candidate, params);
        } else if constexpr (std::is_same_v<T, pred::Contains>) {
          return rel_string_filter(*x.expr, *x.pattern, EdgePropertyOp::Contains, candidate, params);
        } else if constexpr (std::is_same_v<T, pred::EndsWith>) {
          return rel_string_filter(*x.expr, *x.pattern, EdgePropertyOp::EndsWith, candidate, params);
        } else {
          return std::nullopt;
        }
      },
      predicate.v);
}

// The filter and the remainder together must mean the same as `predicate`. For `r.w > 5 AND a.x =
// 1` the left side gives the filter w > 5 and remainder `true = true`, the right side gives True
// and itself, so the result is w > 5 with `a.x = 1` left over.
std::pair<RelEdgePredicate, Predicate> split_rel_predicate(const Predicate& predicate, const RelCandidate& candidate,
                                                           const param::QueryParams& params) {
  if (const auto* both = predicate.as<pred::And>()) {
    auto [left_filter, left_rest] = split_rel_predicate(*both->left, candidate, params);
    auto [right_filter, right_rest] = split_rel_predicate(*both->right, candidate, params);
    RelEdgePredicate filter = and_rel_filters(std::move(left_filter), std::move(right_filter));
    // If both sides were taken whole, the right remainder is itself `true = true`, so the caller
    // still sees the marker.
    if (is_trivially_true(left_rest)) return {std::move(filter), std::move(right_rest)};
    if (is_trivially_true(right_rest)) return {std::move(filter), std::move(left_rest)};
    return {std::move(filter),
            Predicate{pred::And{Owned<Predicate>(std::move(left_rest)), Owned<Predicate>(std::move(right_rest))}}};
  }
  if (auto filter = classify_rel_predicate(predicate, candidate, params)) return {std::move(*filter), trivially_true()};
  // Nothing translated: the neutral filter goes with an unchanged copy of the condition.
  return {RelEdgePredicate{rp::True{}}, predicate};
}

void extract_pushable_rel_predicates(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  // Only a WHERE directly after its MATCH is looked at; the bound `i + 1 < size` also covers a
  // plan with no steps.
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    const auto* match = std::as_const(clauses[i]).as<MatchClause>();
    if (match != nullptr && std::as_const(clauses[i + 1]).as<WhereClause>() != nullptr)
      push_into_match(*match, clauses[i].match_hints, clauses[i + 1], context.params);
  }
  std::erase_if(clauses, [](const PlanStep& clause) {
    const auto* where = clause.as<WhereClause>();
    return where != nullptr && is_trivially_true(where->predicate);
  });
}

}  // namespace tessel::graph::languages::cypher::planner
