#pragma once

#include <cstdint>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operator of the fused OPTIONAL MATCH aggregate: for every incoming row it counts the optional pattern's
// matches without building them, then groups the rows by the projection's grouping items. A row with no match
// stands for the one null row the OPTIONAL MATCH would have made: it adds 1 to the group's rows and 0 to its
// matches, so count(*) counts it and a count of an optional variable does not.
namespace tessel::graph::languages::cypher::statement {

// `prepared_match_where`, `prepared_with_where`: the tests the planner prepared for the OPTIONAL MATCH's and
// the WITH's WHERE; none where a WHERE runs as written.
executor::Outcome<executor::ResultSet> execute_fused_optional_match_aggregate(
    const executor::CypherExecutor& ex, const fused::OptionalMatchAggregate& clause, executor::ResultSet input,
    const WhereTest* prepared_match_where = nullptr, const WhereTest* prepared_with_where = nullptr);

// The expression with every count call replaced by a group total: count(*) (and count() without arguments)
// by `rows`, a count of anything else by `matches`, through the arithmetic operators and negation; anything
// else is copied unchanged.
Expression substitute_counts(const Expression& e, std::int64_t rows, std::int64_t matches);

}  // namespace tessel::graph::languages::cypher::statement
