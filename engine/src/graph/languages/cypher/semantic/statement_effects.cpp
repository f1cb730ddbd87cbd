/*
 * Computes the three flags of a statement in separate walks over its parsed clauses. Two hand each
 * top-level clause to a predicate, while the LOAD CSV check recurses itself through UNION and CALL
 * bodies.
 */
#include "graph/languages/cypher/semantic/statement_effects.hpp"

#include <algorithm>

#include "graph/languages/cypher/parser/query_inspection.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

// Only index 0 of the outermost list is exempt: nested lists are entered with `head_allowed`
// false, so a LOAD CSV that opens a UNION part still counts.
bool loads_csv_past_the_head(const std::vector<Clause>& clauses, bool head_allowed) {
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const Clause& clause = clauses[i];
    if (clause.as<LoadCsvClause>() && !(head_allowed && i == 0)) return true;
    if (const auto* arm = clause.as<UnionClause>(); arm && loads_csv_past_the_head(arm->query->clauses, false))
      return true;
    if (const auto* body = clause.as<CallSubqueryClause>(); body && loads_csv_past_the_head(body->body->clauses, false))
      return true;
  }
  return false;
}

}  // namespace

StatementEffects statement_effects(const CypherQuery& query) {
  StatementEffects effects;
  effects.writes = std::any_of(query.clauses.begin(), query.clauses.end(), is_write_procedure_clause);
  effects.loads_csv_past_the_head = loads_csv_past_the_head(query.clauses, true);
  effects.switches_change_capture = std::any_of(query.clauses.begin(), query.clauses.end(), calls_cdc_switch);
  return effects;
}

}  // namespace tessel::graph::languages::cypher::semantic
