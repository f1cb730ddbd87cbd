#pragma once

#include <optional>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A MATCH of one labelled node whose rows go straight into a text_bm25() top-k: the label's nodes are
// ranked from the node text index before any row is made, and rows are made for the kept nodes only.
namespace tessel::graph::languages::cypher::statement {

// The rows of both clauses, run on the rows that open a statement (none); nothing to decline, and the
// caller then runs the two clauses the ordinary way, which gives the same rows.
std::optional<executor::Outcome<executor::ResultSet>> execute_retrieval_match(const executor::CypherExecutor& ex,
                                                                              const MatchParts& match,
                                                                              const fused::TextBm25TopK& ranking);

// The same for a vector_score() top-k, scored exactly: each node of the label is scored on one reused row and
// offered to a heap bounded by the limit, in the order the MATCH would make its rows, so that only the kept
// nodes become rows.
std::optional<executor::Outcome<executor::ResultSet>> execute_vector_retrieval_match(
    const executor::CypherExecutor& ex, const MatchParts& match, const fused::VectorScoreTopK& ranking);

}  // namespace tessel::graph::languages::cypher::statement
