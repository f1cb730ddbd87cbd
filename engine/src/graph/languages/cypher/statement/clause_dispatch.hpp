#pragma once

#include <cstdint>
#include <optional>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// Runs one plan step over the rows reaching it: a kept clause or a fused step. Steps this read path cannot run
// (writes, LOAD CSV past the head, fused steps without an operator) fail with a text that names them; none of
// them is ever skipped.
namespace tessel::graph::languages::cypher::statement {

inline constexpr std::string_view kMutationInReadMode = "Mutation clauses cannot be executed in read-only mode";

executor::Outcome<executor::ResultSet> execute_clause(const executor::CypherExecutor& ex, const PlanStep& clause,
                                                      executor::ResultSet input);

// ORDER BY: a stable sort of the rows by the items' keys (a key that fails to evaluate sorts as null).
executor::Outcome<executor::ResultSet> execute_order_by(const executor::CypherExecutor& ex,
                                                        const OrderByClause& clause, executor::ResultSet input);

// SKIP and LIMIT: the count must evaluate to a non-negative Int64.
executor::Outcome<executor::ResultSet> execute_skip_limit(const executor::CypherExecutor& ex, const Expression& count,
                                                          bool is_limit, executor::ResultSet input);

// UNWIND: one row per list element; null or an empty list gives none, any other value one row. With a row cap
// it stops once it has made that many rows (the later clauses keep no more of them).
executor::Outcome<executor::ResultSet> execute_unwind(const executor::CypherExecutor& ex, const UnwindClause& clause,
                                                      executor::ResultSet input,
                                                      std::optional<std::uint64_t> row_cap = std::nullopt);

}  // namespace tessel::graph::languages::cypher::statement
