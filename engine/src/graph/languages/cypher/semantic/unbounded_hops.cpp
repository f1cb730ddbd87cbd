/*
 * Searches a statement for relationships whose hop maximum was left unwritten. Clauses that hold
 * other clauses send their bodies back through the same test, and the first hit ends the search.
 */
#include "graph/languages/cypher/semantic/unbounded_hops.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher::semantic {
namespace {

// The shortest-path mark sits on the path assignment, not on the pattern, so the two are paired by
// the pattern's index in the clause.
bool is_shortest_path_pattern(const MatchClause& match, std::size_t pattern_index) {
  return std::any_of(match.path_assignments.begin(), match.path_assignments.end(), [&](const PathAssignment& a) {
    return a.pattern_index == pattern_index && a.is_shortest_path;
  });
}

bool match_has_unbounded_var_length(const MatchClause& match) {
  for (std::size_t k = 0; k < match.patterns.size(); ++k) {
    if (is_shortest_path_pattern(match, k)) continue;
    for (const PatternElement& element : match.patterns[k].elements) {
      const auto* edge = std::get_if<EdgePattern>(&element.v);
      // The test needs both flags: `*2..` is variable-length with no written maximum and matches,
      // whereas `*1..3` or a plain single hop does not.
      if (edge != nullptr && edge->var_length && !edge->var_length_max_written) return true;
    }
  }
  return false;
}

// An empty body gives false, which ends the mutual recursion with
// `clause_has_unbounded_var_length`.
bool any_clause(const std::vector<Clause>& clauses) {
  return std::any_of(clauses.begin(), clauses.end(), [](const Clause& c) { return clause_has_unbounded_var_length(c); });
}

}  // namespace

bool clause_has_unbounded_var_length(const Clause& clause) {
  if (const auto* match = clause.as<MatchClause>()) return match_has_unbounded_var_length(*match);
  if (const auto* optional = clause.as<OptionalMatchClause>()) return match_has_unbounded_var_length(optional->match);
  if (const auto* subquery = clause.as<CallSubqueryClause>()) return any_clause(subquery->body->clauses);
  if (const auto* foreach = clause.as<ForeachClause>()) return any_clause(foreach->body);
  if (const auto* set_operation = clause.as<UnionClause>()) return any_clause(set_operation->query->clauses);
  return false;
}

bool statement_has_unbounded_var_length(const CypherQuery& query) { return any_clause(query.clauses); }

}  // namespace tessel::graph::languages::cypher::semantic
