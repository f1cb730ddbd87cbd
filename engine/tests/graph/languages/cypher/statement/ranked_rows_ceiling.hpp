#pragma once

#include <string>

#include "code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {

// A ranking that makes rows for the nodes it keeps only: under a row-set ceiling that the statement's MATCH
// rows pass, the clause-by-clause plan is refused, while the fused plan gives the rows the clause-by-clause plan
// gives without the ceiling.
inline void expect_ranked_under_row_ceiling(const DirGraph& graph, const std::string& text) {
  const PlanRun want = run_plan_rows(graph, plan_of(graph, text, true), kNoParams);
  ASSERT_EQ(want.error, "");
  for (const bool fusions_off : {true, false}) {
    executor::CypherExecutor ex = read_executor(graph, kNoParams);
    ex.budget.max_materialised_bytes = 8192;
    auto rows = run_clause_pipeline(ex, plan_of(graph, text, fusions_off).steps, executor::ResultSet{});
    if (fusions_off) {
      ASSERT_FALSE(rows.has_value());
      EXPECT_NE(rows.error().find("intermediate results"), std::string::npos) << rows.error();
      continue;
    }
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(shown_rows(rows_to_table(ex, std::move(*rows))), want.rows);
  }
}

}  // namespace tessel::graph::languages::cypher::statement::testing
