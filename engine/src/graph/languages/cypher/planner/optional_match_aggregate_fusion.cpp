#include "graph/languages/cypher/planner/optional_match_aggregate_fusion.hpp"

#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using Names = std::set<std::string>;

bool is_count_call(const expr::FunctionCall& call) { return call.name == "count"; }

using Operands = std::pair<const Expression*, const Expression*>;

// The two operands of `+`, `-`, `*`, `/`, `%` and, with `concat`, of `||`; none for anything else.
std::optional<Operands> arithmetic_operands(const Expression& e, bool concat) {
  return std::visit(
      [&](const auto& x) -> std::optional<Operands> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                      std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                      std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>) {
          if (std::is_same_v<T, expr::Concat> && !concat) return std::nullopt;
          return Operands{&*x.left, &*x.right};
        } else {
          return std::nullopt;
        }
      },
      e.v);
}

// Every call on the way from the root to an aggregate is a count; an aggregate anywhere the walk does not
// follow refuses.
bool aggregates_are_count_only(const Expression& e) {
  if (!contains_aggregate(e)) return true;
  if (const auto* call = e.as<expr::FunctionCall>()) {
    if (!is_count_call(*call)) return false;
    for (const Expression& arg : call->args)
      if (!aggregates_are_count_only(arg)) return false;
    return true;
  }
  if (const auto operands = arithmetic_operands(e, true))
    return aggregates_are_count_only(*operands->first) && aggregates_are_count_only(*operands->second);
  if (const auto* n = e.as<expr::Negate>()) return aggregates_are_count_only(*n->operand);
  if (const auto* i = e.as<expr::IndexAccess>()) return aggregates_are_count_only(*i->expr) && aggregates_are_count_only(*i->index);
  if (const auto* p = e.as<expr::ExprPropertyAccess>()) return aggregates_are_count_only(*p->expr);
  if (const auto* l = e.as<expr::ListLiteral>()) {
    for (const Expression& item : l->items)
      if (!aggregates_are_count_only(item)) return false;
    return true;
  }
  return false;
}

// Whether the expression reads one of `names` outside every count call.
bool references_names_outside_count(const Expression& e, const Names& names) {
  if (const auto* v = e.as<expr::Variable>()) return names.contains(v->name);
  if (const auto* p = e.as<expr::PropertyAccess>()) return names.contains(p->variable);
  if (const auto* call = e.as<expr::FunctionCall>()) {
    if (is_count_call(*call)) return false;
    for (const Expression& arg : call->args)
      if (references_names_outside_count(arg, names)) return true;
    return false;
  }
  if (const auto operands = arithmetic_operands(e, true))
    return references_names_outside_count(*operands->first, names) ||
           references_names_outside_count(*operands->second, names);
  if (const auto* n = e.as<expr::Negate>()) return references_names_outside_count(*n->operand, names);
  return false;
}

// What the fused operator can compute from a group's two totals: plain counts of a row (`*`) or of a new
// variable, arithmetic and negation over them, and expressions without aggregates. The operator replaces
// counts only through arithmetic and negation, so an aggregate under anything else refuses.
bool is_fusable_optional_projection(const Expression& e, const Names& new_names) {
  if (const auto* call = e.as<expr::FunctionCall>()) {
    if (is_count_call(*call)) {
      if (call->distinct || call->args.size() != 1) return false;
      if (call->args[0].as<expr::Star>() != nullptr) return true;
      const auto* v = call->args[0].as<expr::Variable>();
      return v != nullptr && new_names.contains(v->name);
    }
    return !contains_aggregate(e);
  }
  if (const auto operands = arithmetic_operands(e, false))
    return is_fusable_optional_projection(*operands->first, new_names) &&
           is_fusable_optional_projection(*operands->second, new_names);
  if (const auto* n = e.as<expr::Negate>()) return is_fusable_optional_projection(*n->operand, new_names);
  return !contains_aggregate(e);
}

// The names in scope after the first `end` clauses, or none when one of them binds names in a way not
// followed here (a procedure's YIELD, a subquery, LOAD CSV, a write): the caller then declines, since a name
// it took for new would really be bound.
std::optional<Names> bound_names(const std::vector<PlanStep>& clauses, std::size_t end) {
  Names names;
  for (std::size_t i = 0; i < end; ++i) {
    const PlanStep& clause = clauses[i];
    if (clause.kept_match() || clause.keeps<UnwindClause>()) {
      clause_bound_variables(clause, names);
    } else if (const KeptProjection with = clause.kept_with()) {
      // A WITH ends the scope: only its outputs remain, and with `*` everything before as well.
      Names outputs;
      for (const ReturnItem& item : with->items) {
        if (item.expression.as<expr::Star>() != nullptr) outputs.insert(names.begin(), names.end());
        else outputs.insert(return_item_column_name(item));
      }
      names = std::move(outputs);
    } else if (!clause.kept_condition() && !clause.keeps<OrderByClause>() && !clause.keeps<SkipClause>() &&
               !clause.keeps<LimitClause>()) {
      return std::nullopt;
    }
  }
  return names;
}

// The items of the projection after the OPTIONAL MATCH, when the fused operator can produce them. Grouping
// items read only names bound before the OPTIONAL MATCH (its new names are null on a row without matches and
// many on a row with several, which the operator does not enumerate); a WITH groups on bare variables only.
bool items_fusable(const std::vector<ReturnItem>& items, const Names& bound, const Names& new_names, bool is_return) {
  if (items.empty()) return false;
  bool grouping = false;
  bool aggregate = false;
  Names columns;
  for (const ReturnItem& item : items) {
    // Two items under one column name leave the unfused projection to decide which wins.
    if (!columns.insert(return_item_column_name(item)).second) return false;
    const Expression& e = item.expression;
    if (contains_aggregate(e)) {
      const auto* call = e.as<expr::FunctionCall>();
      const bool direct_count = call != nullptr && is_count_call(*call);
      if (!direct_count && (!aggregates_are_count_only(e) || references_names_outside_count(e, new_names)))
        return false;
      aggregate = true;
    } else if (const auto* v = e.as<expr::Variable>()) {
      if (!bound.contains(v->name) || new_names.contains(v->name)) return false;
      grouping = true;
    } else if (const auto* p = e.as<expr::PropertyAccess>(); p != nullptr && is_return) {
      if (!bound.contains(p->variable) || new_names.contains(p->variable)) return false;
      grouping = true;
    } else {
      return false;
    }
    if (!is_fusable_optional_projection(e, new_names)) return false;
  }
  return grouping && aggregate;
}

// The fused clause for the OPTIONAL MATCH at `at` and the projection after it, or none.
std::optional<fused::OptionalMatchAggregate> fused_at(const std::vector<PlanStep>& clauses, std::size_t at) {
  const KeptProjection projection = clauses[at + 1].kept_projection();
  if (!clauses[at].keeps<OptionalMatchClause>() || !projection) return std::nullopt;
  const MatchParts match = *clauses[at].kept_match();
  if (match.patterns.size() != 1 || match.where != nullptr || !match.path_assignments.empty() ||
      !clauses[at].match_hints.empty())
    return std::nullopt;
  const auto bound = bound_names(clauses, at);
  if (!bound) return std::nullopt;
  Names new_names;
  for (const PatternElement& element : match.patterns.front().elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->variable && !bound->contains(*node->variable)) new_names.insert(*node->variable);
      continue;
    }
    const auto& edge = std::get<EdgePattern>(element.v);
    if (!edge.variable) continue;
    // A relationship variable bound before makes the OPTIONAL MATCH test that one relationship.
    if (bound->contains(*edge.variable)) return std::nullopt;
    new_names.insert(*edge.variable);
  }
  // A RETURN's HAVING is tested on the aggregated rows as a WITH's WHERE is.
  const bool is_return = clauses[at + 1].keeps<ReturnClause>();
  if (!items_fusable(projection->items, *bound, new_names, is_return)) return std::nullopt;
  return fused::OptionalMatchAggregate{step_match_of(match), step_projection_of(*projection), !is_return};
}

}  // namespace

void fuse_optional_match_aggregate(Plan& query, const PassContext&) {
  auto& clauses = query.steps;
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    auto fused = fused_at(clauses, i);
    if (!fused) continue;
    clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i),
                  clauses.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(i), PlanStep(std::move(*fused)));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
