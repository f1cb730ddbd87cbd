#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The operators of the fused RETURN, ORDER BY, LIMIT clauses. The rows reaching the clause are projected as
// the RETURN they replace would project them; each projected row then offers its sort-key values to a heap
// bounded by the limit, and only the kept rows leave, best first. Keys naming a RETURN column take its value;
// others are evaluated on the projected row, where a failing key sorts as null, exactly as in ORDER BY. Ties
// keep arrival order, as the stable sort of ORDER BY does.
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_fused_order_by_top_k(const executor::CypherExecutor& ex,
                                                                    const fused::OrderByTopK& clause,
                                                                    executor::ResultSet input);

// No vector index serves the score here: the call is evaluated per row as the RETURN and ORDER BY would
// evaluate it. With `non_null_only` the rows whose score is null are dropped first, as the WHERE test the
// planner took over did.
executor::Outcome<executor::ResultSet> execute_fused_vector_score_top_k(const executor::CypherExecutor& ex,
                                                                        const fused::VectorScoreTopK& clause,
                                                                        executor::ResultSet input);

// No text index serves the score here: the rows are ranked by the clause's sort keys.
executor::Outcome<executor::ResultSet> execute_fused_text_bm25_top_k(const executor::CypherExecutor& ex,
                                                                     const fused::TextBm25TopK& clause,
                                                                     executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::statement
