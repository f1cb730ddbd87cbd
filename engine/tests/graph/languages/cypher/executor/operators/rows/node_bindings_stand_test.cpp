// Whether a WITH may pass its nodes on as bindings alone, read from the planned steps: the steps after it up to
// the next projection must read nodes through bindings. A fused top-k projects as the RETURN it stands for, so
// it ends the run as that RETURN would; taken for any other step, the WITH makes the values of every row it
// passes on instead of those of the rows the top-k keeps (the same rows, at the cost the binding saves).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <ostream>
#include <string>

#include "graph/languages/cypher/executor/operators/rows/node_bindings_stand.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct BindingsCase {
  std::string label;
  std::string text;
  std::string steps;  // the planned steps' kinds, in order
  bool stand;         // whether the WITH (the second step) may pass nodes on as bindings
};

void PrintTo(const BindingsCase& c, std::ostream* out) { *out << c.text; }

std::string step_kinds(const Plan& plan) {
  std::string out;
  for (const PlanStep& step : plan.steps) {
    const std::string text = render_step(step);
    out += (out.empty() ? "" : " ") + text.substr(0, text.find_first_of(" ({"));
  }
  return out;
}

class NodeBindingsStand : public ::testing::TestWithParam<BindingsCase> {};

TEST_P(NodeBindingsStand, AfterAWithUpToTheNextProjection) {
  const BindingsCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  planner::StatementOptions options;
  // Kept apart: the WITH and the RETURN after it, fused into one scan.
  const std::set<std::string> kept_apart{"fold_pass_through_with", "fold_aliasing_with", "fuse_node_scan_top_k"};
  options.skip_passes = kept_apart;
  auto planned = planner::plan_statement(graph, c.text, options, false, std::nullopt);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  const Plan& plan = *planned->plan;
  ASSERT_EQ(step_kinds(plan), c.steps);
  EXPECT_EQ(node_bindings_stand_after(plan.steps, 1, plan.steps.size()), c.stand);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, NodeBindingsStand,
    ::testing::Values(
        BindingsCase{"a fused top-k ends the run",
                     "MATCH (n:Function) WITH n, n.lines AS l RETURN n.name AS name ORDER BY l DESC LIMIT 3",
                     "Match With FusedOrderByTopK", true},
        BindingsCase{"an UNWIND before the fused top-k reads values",
                     "MATCH (n:Function) WITH n, n.lines AS l UNWIND [1, 2] AS k RETURN n.name AS name, k ORDER BY l "
                     "LIMIT 3",
                     "Match With Unwind FusedOrderByTopK", false},
        BindingsCase{"a RETURN expanding a star", "MATCH (n:Function) WITH n, n.lines AS l RETURN * ORDER BY l LIMIT 3",
                     "Match With Return OrderBy Limit", false}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
