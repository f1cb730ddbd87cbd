#include "graph/languages/cypher/planner/variables.hpp"

#include <variant>

#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void collect_match_variables(const MatchClause& match, std::set<std::string>& names) {
  for (const Pattern& pattern : match.patterns) collect_pattern_variables(pattern, names);
  for (const PathAssignment& path : match.path_assignments) names.insert(path.variable);
}

}  // namespace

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

bool binds_known_variables(const PlanStep& clause) {
  return clause.as<MatchClause>() || clause.as<OptionalMatchClause>() || clause.as<WhereClause>() ||
         clause.as<FilterClause>() || clause.as<WithClause>() || clause.as<UnwindClause>();
}

}  // namespace tessel::graph::languages::cypher::planner
