#include "graph/languages/cypher/planner/variables.hpp"

#include <type_traits>
#include <variant>

#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void collect_expression(const Expression& e, std::set<std::string>& names) {
  collect_variables(e, names);
  // Predicates nested in expressions are not children of the expression walker.
  if (const auto* p = e.as<expr::PredicateExpr>()) collect_predicate_variables(*p->predicate, names);
}

void collect_match_variables(const MatchClause& match, std::set<std::string>& names) {
  for (const Pattern& pattern : match.patterns) collect_pattern_variables(pattern, names);
  for (const PathAssignment& path : match.path_assignments) names.insert(path.variable);
}

}  // namespace

void collect_pattern_variables(const Pattern& p, std::set<std::string>& names) {
  for (const PatternElement& element : p.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->variable) names.insert(*node->variable);
    } else if (const auto& edge = std::get<EdgePattern>(element.v); edge.variable) {
      names.insert(*edge.variable);
    }
  }
}

void collect_match_node_variables(const MatchClause& match, std::set<std::string>& names) {
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable)
        names.insert(*node->variable);
    }
  }
}

void clause_bound_variables(const Clause& clause, std::set<std::string>& names) {
  if (const auto* match = clause.as<MatchClause>()) {
    collect_match_variables(*match, names);
  } else if (const auto* optional = clause.as<OptionalMatchClause>()) {
    collect_match_variables(optional->match, names);
  } else if (const auto* unwind = clause.as<UnwindClause>()) {
    names.insert(unwind->alias);
  } else if (const auto* with = clause.as<WithClause>()) {
    for (const ReturnItem& item : with->items) {
      if (item.alias) {
        names.insert(*item.alias);
      } else if (const auto* variable = item.expression.as<expr::Variable>()) {
        names.insert(variable->name);
      }
    }
  }
}

void clause_bound_variables(const PlanStep& step, std::set<std::string>& names) {
  if (const Clause* clause = step.clause()) clause_bound_variables(*clause, names);
}

void collect_predicate_variables(const Predicate& p, std::set<std::string>& names) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          collect_expression(*x.left, names);
          collect_expression(*x.right, names);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          collect_predicate_variables(*x.left, names);
          collect_predicate_variables(*x.right, names);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          collect_predicate_variables(*x.operand, names);
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          collect_expression(*x.operand, names);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          collect_expression(*x.expr, names);
          for (const Expression& item : x.list) collect_expression(item, names);
        } else if constexpr (std::is_same_v<T, pred::InLiteralSet>) {
          collect_expression(*x.expr, names);
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          collect_expression(*x.expr, names);
          collect_expression(*x.pattern, names);
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          for (const Pattern& pattern : x.patterns) collect_pattern_variables(pattern, names);
          if (x.where_clause) collect_predicate_variables(**x.where_clause, names);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          collect_expression(*x.expr, names);
          collect_expression(*x.list_expr, names);
        } else if constexpr (std::is_same_v<T, pred::LabelCheck>) {
          names.insert(x.variable);
        }
      },
      p.v);
}

}  // namespace tessel::graph::languages::cypher::planner
