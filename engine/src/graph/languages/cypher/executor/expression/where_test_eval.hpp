#pragma once

#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/truth_connectives.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/where_test.hpp"

// The truth of a WHERE condition a step runs, for one row or a list of rows.
namespace tessel::graph::languages::cypher::executor::expression {

// A WHERE condition as a step holds it: as written, and the test the planner prepared for it when it holds a
// membership test over fixed members. The prepared test, when there is one, is what runs; both are borrowed
// from the plan, which outlives the run.
struct StepWhere {
  const Predicate* written = nullptr;
  const WhereTest* prepared = nullptr;
  StepWhere() = default;
  StepWhere(const Predicate& condition, const WhereTest* prepared_test = nullptr)  // NOLINT: a condition as written
      : written(&condition), prepared(prepared_test) {}
  // A part of a prepared test, which has no written condition of its own.
  static StepWhere of_test(const WhereTest& test) {
    StepWhere where;
    where.prepared = &test;
    return where;
  }
  explicit operator bool() const { return written != nullptr || prepared != nullptr; }
};

// The connectives as the written condition's, a prepared membership test by one lookup of its needle in the
// set the plan holds, a written leaf by the general evaluator.
Outcome<Truth> evaluate_where_test(const CypherExecutor& ex, const WhereTest& test, const ResultRow& row);

// The references the condition reads, bound for the rows a step tests against it (bound_reads.hpp): those of
// the prepared test when there is one, which is what runs, else those of the condition as written.
BoundReads bind_where(const CypherExecutor& ex, StepWhere where);

// Precondition: `where` holds a condition.
Outcome<Truth> evaluate_where(const CypherExecutor& ex, StepWhere where, const ResultRow& row);

// The rows the condition holds for, in their order; the first error stops the filter.
Outcome<std::vector<ResultRow>> execute_where(const CypherExecutor& ex, StepWhere where, std::vector<ResultRow> rows);

}  // namespace tessel::graph::languages::cypher::executor::expression
