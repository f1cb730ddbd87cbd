/*
 * Adds the names that plan steps bind to a set the caller owns; nothing here clears that set, so
 * one set can gather names over several steps, and a name bound twice is held once.
 */
#include "graph/languages/cypher/planner/variables.hpp"

#include <optional>
#include <variant>

#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void collect_match_variables(const MatchParts& match, std::set<std::string>& names) {
  for (const Pattern& pattern : match.patterns) collect_pattern_variables(pattern, names);
  for (const PathAssignment& path : match.path_assignments) names.insert(path.variable);
}

}  // namespace

// The match is dereferenced without a test, so callers must pass one that holds a MATCH.
void collect_match_node_variables(KeptMatch match, std::set<std::string>& names) {
  for (const Pattern& pattern : match->patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable)
        names.insert(*node->variable);
    }
  }
}

void clause_bound_variables(const PlanStep& step, std::set<std::string>& names) {
  if (const KeptMatch match = step.kept_match()) {
    collect_match_variables(*match, names);
  } else if (const KeptUnwind unwind = step.kept_unwind()) {
    names.insert(unwind->alias);
  } else if (step.keeps<WithClause>()) {
    for (const ReturnItem& item : step.kept_projection()->items) {
      // An alias hides the expression's own name: `WITH a AS b, c, a.x` adds b and c, and nothing
      // for the unaliased property read.
      if (item.alias) {
        names.insert(*item.alias);
      } else if (const auto* variable = item.expression.as<expr::Variable>()) {
        names.insert(variable->name);
      }
    }
  }
}

// A condition counts as known although `clause_bound_variables` has no branch for it, because a
// WHERE filters rows and introduces no name.
bool binds_known_variables(const PlanStep& clause) {
  return clause.kept_match() || clause.kept_condition() || clause.keeps<WithClause>() ||
         clause.keeps<UnwindClause>();
}

}  // namespace tessel::graph::languages::cypher::planner
