#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// A relationship filter of a MATCH step's hints with the variable of the element its place names: "?" where
// that element is a node or an unnamed relationship, which no filter may be on.
struct NamedEdgeFilter {
  std::string variable;
  RelEdgeFilter filter;
};

inline std::vector<NamedEdgeFilter> named_edge_filters(const PlanStep& step) {
  std::vector<NamedEdgeFilter> out;
  const KeptMatch match = step.kept_required_match();
  if (!match) return out;
  for (const PlacedEdgeFilter& placed : step.match_hints.edge_filters) {
    std::string variable = "?";
    const auto [pattern, element] = placed.place;
    if (pattern < match->patterns.size() && element < match->patterns[pattern].elements.size()) {
      const auto* edge = std::get_if<EdgePattern>(&match->patterns[pattern].elements[element].v);
      if (edge != nullptr && edge->variable) variable = *edge->variable;
    }
    out.push_back(NamedEdgeFilter{std::move(variable), placed.filter});
  }
  return out;
}

// Every MATCH step's, in step order.
inline std::vector<NamedEdgeFilter> named_edge_filters(const Plan& plan) {
  std::vector<NamedEdgeFilter> out;
  for (const PlanStep& step : plan.steps)
    for (NamedEdgeFilter& named : named_edge_filters(step)) out.push_back(std::move(named));
  return out;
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
