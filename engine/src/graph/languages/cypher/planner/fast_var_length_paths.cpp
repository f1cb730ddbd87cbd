#include "graph/languages/cypher/planner/fast_var_length_paths.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// The type names of a relationship, or none when it is untyped (an empty alternative list counts as none).
const std::vector<std::string>* type_names(const EdgePattern& edge, std::vector<std::string>& single) {
  if (edge.connection_types) return edge.connection_types->empty() ? nullptr : &*edge.connection_types;
  if (!edge.connection_type) return nullptr;
  single.assign(1, *edge.connection_type);
  return &single;
}

bool shares_a_name(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](const std::string& name) { return std::find(b.begin(), b.end(), name) != b.end(); });
}

bool projection_ignores_duplicates(const std::vector<ReturnItem>& items, bool distinct) {
  if (items.empty()) return false;
  return std::all_of(items.begin(), items.end(), [&](const ReturnItem& item) {
    if (distinct) return !contains_aggregate(item.expression) || is_duplicate_insensitive_aggregate(item.expression);
    return is_duplicate_insensitive_aggregate(item.expression);
  });
}

// Whether the rows of the MATCH at `position` reach, past clauses that neither count nor cut rows, a
// projection that ignores duplicates.
bool reaches_duplicate_insensitive_projection(const std::vector<PlanStep>& clauses, std::size_t position) {
  for (std::size_t i = position + 1; i < clauses.size(); ++i) {
    const PlanStep& clause = clauses[i];
    if (clause.as<MatchClause>() || clause.as<OptionalMatchClause>() || clause.as<WhereClause>() ||
        clause.as<FilterClause>() || clause.as<OrderByClause>() || clause.as<UnwindClause>())
      continue;
    if (const auto* ret = clause.as<ReturnClause>()) return projection_ignores_duplicates(ret->items, ret->distinct);
    if (const auto* with = clause.as<WithClause>()) return projection_ignores_duplicates(with->items, with->distinct);
    return false;
  }
  return false;
}

void walk_expression(Expression& e);

void walk_predicate(Predicate& p) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          walk_expression(*x.left);
          walk_expression(*x.right);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          walk_predicate(*x.left);
          walk_predicate(*x.right);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          walk_predicate(*x.operand);
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          walk_expression(*x.operand);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          walk_expression(*x.expr);
          for (Expression& item : x.list) walk_expression(item);
        } else if constexpr (std::is_same_v<T, pred::InLiteralSet>) {
          walk_expression(*x.expr);
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          walk_expression(*x.expr);
          walk_expression(*x.pattern);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          walk_expression(*x.expr);
          walk_expression(*x.list_expr);
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          // An existence test asks for one path, never for the paths themselves.
          mark_fast_var_length_edges(x.patterns);
          if (x.where_clause) walk_predicate(**x.where_clause);
        }
      },
      p.v);
}

void walk_expression(Expression& e) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                      std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                      std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>) {
          walk_expression(*x.left);
          walk_expression(*x.right);
        } else if constexpr (std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::IsNull> ||
                             std::is_same_v<T, expr::IsNotNull>) {
          walk_expression(*x.operand);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          for (Expression& a : x.args) walk_expression(a);
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          for (Expression& a : x.items) walk_expression(a);
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          for (auto& entry : x.entries) walk_expression(entry.second);
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          if (x.operand) walk_expression(**x.operand);
          for (auto& [condition, result] : x.when_clauses) {
            if (auto* value = std::get_if<Owned<Expression>>(&condition.v)) walk_expression(**value);
            if (auto* test = std::get_if<Owned<Predicate>>(&condition.v)) walk_predicate(**test);
            walk_expression(*result);
          }
          if (x.else_expr) walk_expression(**x.else_expr);
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          walk_expression(*x.list_expr);
          if (x.filter) walk_predicate(**x.filter);
          if (x.map_expr) walk_expression(**x.map_expr);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          walk_expression(*x.expr);
          walk_expression(*x.index);
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          walk_expression(*x.expr);
          if (x.start) walk_expression(**x.start);
          if (x.end) walk_expression(**x.end);
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          for (expr::MapProjectionItem& item : x.items)
            if (auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v)) walk_expression(*alias->expr);
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
          walk_expression(*x.list_expr);
          walk_predicate(*x.filter);
        } else if constexpr (std::is_same_v<T, expr::Reduce>) {
          walk_expression(*x.init);
          walk_expression(*x.list_expr);
          walk_expression(*x.body);
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          walk_predicate(*x.predicate);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          walk_expression(*x.expr);
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          for (Expression& a : x.args) walk_expression(a);
          for (Expression& a : x.partition_by) walk_expression(a);
          for (OrderItem& item : x.order_by) walk_expression(*item.expression);
        } else if constexpr (std::is_same_v<T, expr::CountSubquery> || std::is_same_v<T, expr::PatternComprehension>) {
          // Counted and collected paths are each a row: only the condition is entered.
          if (x.where_clause) walk_predicate(**x.where_clause);
        }
      },
      e.v);
}

void walk_items(std::vector<ReturnItem>& items) {
  for (ReturnItem& item : items) walk_expression(item.expression);
}

void walk_clause(PlanStep& clause) {
  if (auto* match = clause.as<MatchClause>()) {
    if (match->where_clause) walk_predicate(match->where_clause->predicate);
  } else if (auto* optional = clause.as<OptionalMatchClause>()) {
    if (optional->match.where_clause) walk_predicate(optional->match.where_clause->predicate);
  } else if (auto* where = clause.as<WhereClause>()) {
    walk_predicate(where->predicate);
  } else if (auto* filter = clause.as<FilterClause>()) {
    walk_predicate(filter->where.predicate);
  } else if (auto* ret = clause.as<ReturnClause>()) {
    walk_items(ret->items);
    if (ret->having) walk_predicate(*ret->having);
  } else if (auto* with = clause.as<WithClause>()) {
    walk_items(with->items);
    if (with->where_clause) walk_predicate(with->where_clause->predicate);
  } else if (auto* order = clause.as<OrderByClause>()) {
    for (OrderItem& item : order->items) walk_expression(*item.expression);
  } else if (auto* unwind = clause.as<UnwindClause>()) {
    walk_expression(unwind->expression);
  }
}

}  // namespace

bool is_duplicate_insensitive_aggregate(const Expression& expression) {
  const auto* call = expression.as<expr::FunctionCall>();
  if (call == nullptr) return false;
  const std::string name = ascii_lowered(call->name);
  if (name == "min" || name == "max") return true;
  return call->distinct && (name == "count" || name == "collect");
}

void mark_fast_var_length_edges(std::vector<Pattern>& patterns) {
  std::vector<EdgePattern*> edges;
  for (Pattern& pattern : patterns)
    for (PatternElement& element : pattern.elements)
      if (auto* edge = std::get_if<EdgePattern>(&element.v)) edges.push_back(edge);
  std::vector<std::string> own_single;
  std::vector<std::string> other_single;
  for (EdgePattern* candidate : edges) {
    if (!candidate->var_length || candidate->variable || candidate->var_length->first > 1) continue;
    if (edges.size() == 1) {
      candidate->needs_path_info = false;
      continue;
    }
    const std::vector<std::string>* own = type_names(*candidate, own_single);
    if (own == nullptr) continue;
    const bool apart = std::all_of(edges.begin(), edges.end(), [&](const EdgePattern* other) {
      if (other == candidate) return true;
      const std::vector<std::string>* names = type_names(*other, other_single);
      return names != nullptr && !shares_a_name(*own, *names);
    });
    if (apart) candidate->needs_path_info = false;
  }
}

void mark_fast_var_length_paths(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  std::vector<bool> eligible(clauses.size(), false);
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    if (clauses[i].as<MatchClause>() == nullptr && clauses[i].as<OptionalMatchClause>() == nullptr) continue;
    eligible[i] = reaches_duplicate_insensitive_projection(clauses, i);
  }
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    walk_clause(clauses[i]);
    if (!eligible[i]) continue;
    MatchClause* match = clauses[i].as<MatchClause>();
    if (match == nullptr) match = &clauses[i].as<OptionalMatchClause>()->match;
    if (match->path_assignments.empty()) mark_fast_var_length_edges(match->patterns);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
