#pragma once

#include <vector>

#include "graph/languages/cypher/semantic/match_names_store.hpp"

// The slot names of the patterns a kept MATCH or OPTIONAL MATCH runs, given to the step once its plan is final:
// the MATCH operator reads them on every run of the plan and every row, instead of making them from the
// patterns each time the clause runs. A cached plan keeps them with its steps.
namespace tessel::graph::languages::cypher {

struct PlanStep;

// Sets `match_names` on every step of the list that keeps a MATCH or an OPTIONAL MATCH, to the names of the
// patterns the step runs, and drops it from every other, once the list is final: the planner does it for the
// steps of each statement, CALL { } body and set-operation arm it plans, after its last pass, so no pass
// changes a step's patterns after its names were chosen. The names come from `store`, the parsed statement's,
// when there is one; without one each step gets names of its own.
void decide_match_names(std::vector<PlanStep>& steps, MatchNamesStore* store);

}  // namespace tessel::graph::languages::cypher
