#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "code_graph_fixture.hpp"
#include "fusion_statements.hpp"
#include "seeded_graph_suite.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"

// The statements of the fusion table, over its random graphs, with one optimizer pass switched off at a time:
// each gives the rows (or the error) of the plan with every pass and of the clause-by-clause plan. A pass the
// full plan records must be missing from the plan it was switched off for, so that no run compares a plan with
// itself.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

// The fusion passes no statement of the fusion table can make fire: their shapes need stored geometry or
// declared valid time, which the graphs of their own tests hold.
const std::set<std::string_view> kFusionsNeedingOtherGraphs = {"fuse_spatial_join", "fuse_unwind_valid_at"};

std::vector<std::string> optimizer_passes() {
  std::vector<std::string> names;
  for (const std::string_view name : planner::optimizer_pass_names()) names.emplace_back(name);
  return names;
}

bool records_pass(const std::vector<std::string>& passes, const std::string& pass) {
  return std::find(passes.begin(), passes.end(), pass) != passes.end();
}

// What a statement gives over one graph with every pass and clause by clause, and the passes its full plan
// records: the same for every pass switched off, so worked out once for all of them.
struct PassOffBaseline {
  std::vector<std::string> full_plan_passes;
  PlanRun plain, all;
};

class FusionTablePassOff : public SeededGraphSuite<std::string, fusion_table::kShapes, fusion_table::random_graph> {
 protected:
  static const PassOffBaseline& baseline(std::size_t statement, std::size_t g) {
    static std::map<std::pair<std::size_t, std::size_t>, PassOffBaseline> made;
    const auto found = made.find({statement, g});
    if (found != made.end()) return found->second;
    const std::string& text = fusion_table::kStatements[statement].text;
    const DirGraph& graph = *(*graphs_)[g];
    PassOffBaseline runs{plan_of(graph, "EXPLAIN " + text, false).optimizer_tags,
                         run_plan_rows(graph, plan_of(graph, text, true), kNoParams),
                         run_plan_rows(graph, plan_of(graph, text, false), kNoParams)};
    return made.emplace(std::make_pair(statement, g), std::move(runs)).first->second;
  }
};

TEST_P(FusionTablePassOff, EveryStatementGivesTheRowsOfAllPassesAndOfTheClauseByClausePlan) {
  const std::set<std::string> skipped{GetParam()};
  for (std::size_t statement = 0; statement < fusion_table::kStatements.size(); ++statement) {
    const fusion_table::DifferentialCase& c = fusion_table::kStatements[statement];
    SCOPED_TRACE(c.text);
    for (std::size_t g = 0; g < graphs_->size(); ++g) {
      SCOPED_TRACE("graph seed " + std::to_string(fusion_table::kShapes[g].seed));
      const DirGraph& graph = *(*graphs_)[g];
      const PassOffBaseline& base = baseline(statement, g);
      if (records_pass(base.full_plan_passes, GetParam())) {
        EXPECT_FALSE(records_pass(plan_of(graph, "EXPLAIN " + c.text, false, skipped).optimizer_tags, GetParam()));
      }
      const PlanRun& plain = base.plain;
      const PlanRun& all = base.all;
      const PlanRun without = run_plan_rows(graph, plan_of(graph, c.text, false, skipped), kNoParams);
      if (c.fails) {
        EXPECT_NE(plain.error, "");
        EXPECT_EQ(without.error, plain.error);
        EXPECT_EQ(without.error, all.error);
        continue;
      }
      expect_same_rows(all, without, c.ordered);
      expect_same_rows(plain, without, c.ordered);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, FusionTablePassOff, ::testing::ValuesIn(optimizer_passes()),
                         [](const auto& info) { return info.param; });

class FusionTableCoverage : public FusionTablePassOff {};

// A fusion pass that stops matching its shapes would leave its pass-off run above comparing a plan with itself.
TEST_F(FusionTableCoverage, EveryFusionPassFiresOnSomeStatementOfTheTable) {
  std::set<std::string> fired;
  for (const fusion_table::DifferentialCase& c : fusion_table::kStatements)
    for (const dir_graph::SharedGraph& graph : *graphs_) {
      const Plan plan = plan_of(*graph, "EXPLAIN " + c.text, false);
      fired.insert(plan.optimizer_tags.begin(), plan.optimizer_tags.end());
    }
  for (const std::string& name : optimizer_passes()) {
    if (!planner::is_fusion_pass(name) || kFusionsNeedingOtherGraphs.contains(name)) continue;
    EXPECT_TRUE(fired.contains(name)) << name << " changed no statement of the fusion table";
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
