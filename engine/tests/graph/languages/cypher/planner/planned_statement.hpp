#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

// A statement planned with some passes switched off (always the fused operators, whose clauses would hide the
// shapes the planner tests compare), for tests that set one plan against another.
namespace tessel::graph::languages::cypher::statement::testing {

// The parameter map of a statement that has none.
inline const param::QueryParams& no_params() {
  static const param::QueryParams params;
  return params;
}

inline Plan planned_without(const DirGraph& graph, std::string_view text, std::set<std::string> skipped,
                                   const param::QueryParams& params) {
  planner::StatementOptions options;
  options.params = &params;
  skipped.insert(kFusionPasses.begin(), kFusionPasses.end());
  options.skip_passes = std::move(skipped);
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

}  // namespace tessel::graph::languages::cypher::statement::testing
