#pragma once

#include "graph/languages/cypher/parser/records.hpp"

// What the statement drivers check before they run a statement, found once in the clauses as parsed, UNION
// parts and CALL { } bodies included. The bound statement holds them and its plan carries a copy, so that a
// driver reads them from the plan it is handed instead of walking its steps; the planner's rewrites change none
// of them (a fused step stands only for clauses that read).
namespace tessel::graph::languages::cypher::semantic {

struct StatementEffects {
  // Whether a clause changes the graph: a write clause, a CALL of a procedure that writes, or one inside a
  // UNION part or a CALL { } body. A read driver refuses such a statement; the write driver runs only these.
  bool writes = false;
  // LOAD CSV anywhere but at the head of the statement: in a UNION part, a CALL { } body or further down.
  bool loads_csv_past_the_head = false;
  // Whether a CALL switches change capture on or off (also inside a UNION part, a FOREACH or a CALL { } body):
  // such a statement runs on a private copy of the change log.
  bool switches_change_capture = false;
  bool operator==(const StatementEffects&) const = default;
};

StatementEffects statement_effects(const CypherQuery& query);

}  // namespace tessel::graph::languages::cypher::semantic
