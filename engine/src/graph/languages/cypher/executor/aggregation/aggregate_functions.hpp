#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The value of one aggregate expression over the rows of one group: the aggregate functions themselves, and
// arithmetic, subscripts, slices, ordinary calls and other expressions with aggregates nested inside.
namespace tessel::graph::languages::cypher::executor::aggregation {

// The rows of a group in the order the aggregates see them; the first is the group's first row.
using GroupRows = std::span<const ResultRow* const>;

EvalResult compute_aggregate(const CypherExecutor& ex, const Expression& e, GroupRows rows);

EvalResult evaluate_mixed_aggregate_expression(const CypherExecutor& ex, const Expression& e, GroupRows rows);

// One child of a mixed expression: unchanged without an aggregate, else computed and replaced by a variable
// "__nested_agg_{n}" bound in the scratch row.
Outcome<Expression> extract_nested_aggregates(const CypherExecutor& ex, const Expression& child, GroupRows rows,
                                              ResultRow& scratch, std::uint64_t& counter);

EvalResult aggregate_count(const CypherExecutor& ex, std::span<const Expression> args, GroupRows rows, bool distinct);
EvalResult aggregate_mode(const CypherExecutor& ex, std::span<const Expression> args, GroupRows rows, bool distinct);
EvalResult aggregate_collect(const CypherExecutor& ex, std::span<const Expression> args, GroupRows rows,
                             bool distinct);
Outcome<std::vector<double>> collect_numeric_values(const CypherExecutor& ex, std::span<const Expression> args,
                                                    GroupRows rows, bool distinct);

}  // namespace tessel::graph::languages::cypher::executor::aggregation
