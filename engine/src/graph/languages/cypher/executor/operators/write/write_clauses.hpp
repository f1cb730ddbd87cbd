#pragma once

#include <optional>

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The handlers of the clauses that change the graph, by clause kind. Every other clause kind has none
// here: the statement pipeline runs it on the read side, and a FOREACH body refuses it.
namespace tessel::graph::languages::cypher::write {

bool has_write_handler(const Clause& clause);
// A fused step only reads.
inline bool has_write_handler(const PlanStep& step) { return step.clause() != nullptr && has_write_handler(*step.clause()); }

// Precondition: `has_write_handler(clause)`.
Outcome<ResultSet> execute_write_clause(const WriteClauseContext& ctx, const Clause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
