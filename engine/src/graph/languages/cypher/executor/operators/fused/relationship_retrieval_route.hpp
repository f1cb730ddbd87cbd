#pragma once

#include <optional>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A MATCH of one directed relationship between two nodes whose rows go straight into a vector_score() top-k
// of the relationship: the relationships are ranked in the embedding stores of the pattern's types (exactly,
// or through the stores' HNSW indexes) before any row is made, and rows are made for the kept relationships
// only. The statement's retrieval report says which road ran.
//
// The road declines, and the clauses run the ordinary way, wherever its rows could differ from theirs:
//  - the pattern is anything but (a)-[r:T|...]->(b) or (a)<-[r:T|...]-(b) with at most a label per node and
//    three distinct variables, and nothing else tests a match (no WHERE, no properties);
//  - a type has no store of the call's property, the query does not fit a store, a store's index lags it, or
//    (unless only non-null scores are kept) a relationship of a type has no vector, since it would lead the
//    ranking with a null score;
//  - a labelled end of a stored relationship is a node of another type, or the label is carried beside a
//    node's own type;
//  - two of the best k + 1 scores are equal: which of them the MATCH's row order puts first decides the rows,
//    and only the ordinary road knows that order.
namespace tessel::graph::languages::cypher::statement {

std::optional<executor::Outcome<executor::ResultSet>> execute_relationship_retrieval_match(
    const executor::CypherExecutor& ex, const MatchParts& match, const fused::VectorScoreTopK& ranking);

}  // namespace tessel::graph::languages::cypher::statement
