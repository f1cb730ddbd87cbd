#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "fusion_statements.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "seeded_graph_suite.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/storage/disk_graph.hpp"

// Every fused operator must give exactly the rows of the clauses it replaced: each statement of the fusion
// table runs over its random graphs planned with the fusions and without them.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

using fusion_table::DifferentialCase;
using fusion_table::kShapes;
using fusion_table::kStatements;
using fusion_table::random_graph;

class FusionDifferential : public SeededGraphSuite<DifferentialCase, kShapes, random_graph> {
 protected:
  // Both plans on each disk graph give the rows (or the error) of the clause-by-clause plan in memory.
  void expect_rows_of_memory(const std::vector<tessel::testing::DiskModeGraph>& disks);
};

TEST_P(FusionDifferential, FusedPlanGivesTheRowsOfTheClauseByClausePlan) {
  const DifferentialCase& c = GetParam();
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kShapes[g].seed));
    const DirGraph& graph = *(*graphs_)[g];
    const Plan fused = planned(graph, c.text, Fusions::On);
    const Plan plain = planned(graph, c.text, Fusions::Off);
    // Without a fused clause the comparison would hold trivially.
    ASSERT_TRUE(has_fused_clause(fused)) << render_steps(fused.steps);
    ASSERT_FALSE(has_fused_clause(plain)) << render_steps(plain.steps);
    if (c.fails) {
      const PlanRun want = run_plan_rows(graph, plain, kNoParams);
      EXPECT_NE(want.error, "");
      EXPECT_EQ(run_plan_rows(graph, fused, kNoParams).error, want.error);
      continue;
    }
    expect_same_rows(run_plan_rows(graph, plain, kNoParams), run_plan_rows(graph, fused, kNoParams), c.ordered);
  }
}

// The same graphs in disk mode: both plans give the rows (or the error) of the clause-by-clause plan on the
// graph held in memory.
void FusionDifferential::expect_rows_of_memory(const std::vector<tessel::testing::DiskModeGraph>& disks) {
  const DifferentialCase& c = GetParam();
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kShapes[g].seed));
    const DirGraph& memory = *(*graphs_)[g];
    const DirGraph& disk = *disks[g].graph;
    // Where a LIMIT cuts between tied rows, the rows before the cut are compared as a multiset.
    const std::string text = c.ties_follow_adjacency ? c.text.substr(0, c.text.rfind(" LIMIT ")) : c.text;
    const PlanRun want = run_plan_rows(memory, planned(memory, text, Fusions::Off), kNoParams);
    for (const Fusions fusions : {Fusions::Off, Fusions::On}) {
      const PlanRun got = run_plan_rows(disk, planned(disk, text, fusions), kNoParams);
      if (c.fails) {
        EXPECT_NE(want.error, "");
        EXPECT_EQ(got.error, want.error);
        continue;
      }
      expect_same_rows(want, got, c.ordered && !c.ties_follow_adjacency);
      if (c.ties_follow_adjacency) {
        // With the cut, the disk graph keeps as many rows as the graph in memory, and they are the first
        // rows of its own uncut order (ties keep the order the rows arrive in, on either storage).
        const PlanRun limited = run_plan_rows(disk, planned(disk, c.text, fusions), kNoParams);
        const PlanRun limited_want = run_plan_rows(memory, planned(memory, c.text, Fusions::Off), kNoParams);
        ASSERT_EQ(limited.error, limited_want.error);
        ASSERT_EQ(limited.rows.size(), limited_want.rows.size());
        ASSERT_LE(limited.rows.size(), got.rows.size());
        EXPECT_EQ(limited.rows, std::vector<std::string>(got.rows.begin(), got.rows.begin() + limited.rows.size()));
      }
    }
  }
}

TEST_P(FusionDifferential, DiskGraphGivesTheRowsOfTheGraphInMemory) { expect_rows_of_memory(disk_graphs()); }

// Saved and opened again, the disk graphs read their nodes' data from the column files and the relationships'
// properties from the edge property store.
TEST_P(FusionDifferential, ReopenedDiskGraphGivesTheRowsOfTheGraphInMemory) {
  expect_rows_of_memory(reopened_disk_graphs());
}

INSTANTIATE_TEST_SUITE_P(Statements, FusionDifferential, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return case_name(info.param.label); });

// The same graphs saved into roots, each statement run through the statement driver under record budgets
// down to one record a table, where almost every read drops records and the release points of the scans,
// expansions and projections free them while the statement runs: the rows stay those of the graph in memory.
// Each run opens its root anew under its budget, so that it starts with only the records the open made: what
// a statement holds then owes nothing to the statements or budgets run before it in the same process.
class BudgetedDiskDifferential : public FusionDifferential {
 protected:
  static void TearDownTestSuite() {
    roots_.reset();
    FusionDifferential::TearDownTestSuite();
  }
  // Graph `g`'s root opened under `budget`, or null with a failure reported.
  static std::shared_ptr<DirGraph> opened(std::size_t g, std::size_t budget) {
    if (!roots_) {
      roots_ = std::make_unique<std::vector<tessel::testing::DiskModeGraph>>();
      for (const dir_graph::SharedGraph& graph : *graphs_) {
        roots_->push_back(tessel::testing::reopened_disk_mode_graph(*graph));
        roots_->back().graph.reset();
      }
    }
    auto graph = io::load_disk_graph_dir((*roots_)[g].dir->path() / "graph", budget);
    if (!graph) {
      ADD_FAILURE() << graph.error().message;
      return nullptr;
    }
    return std::move(*graph);
  }
  inline static std::unique_ptr<std::vector<tessel::testing::DiskModeGraph>> roots_;
};

TEST_P(BudgetedDiskDifferential, StatementUnderAnyBudgetGivesTheRowsInMemory) {
  const DifferentialCase& c = GetParam();
  const std::string text = c.ties_follow_adjacency ? c.text.substr(0, c.text.rfind(" LIMIT ")) : c.text;
  const bool ordered = c.ordered && !c.ties_follow_adjacency;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kShapes[g].seed));
    const std::vector<std::string> want = rows_of(*(*graphs_)[g], text, ordered);
    for (const std::size_t budget : {std::size_t{1}, std::size_t{16}, std::size_t{64}, std::size_t{0}}) {
      SCOPED_TRACE("record budget " + std::to_string(budget));
      const std::shared_ptr<DirGraph> graph = opened(g, budget);
      if (graph == nullptr) continue;
      // The figure is the statement's: what the open held before it comes in at the statement's first drop.
      storage::disk::RecordArena& arena = *graph_backend(*graph).disk()->arena;
      arena.reset_most_held();
      EXPECT_EQ(rows_of(*graph, text, ordered), want);
      EXPECT_EQ(arena.unguarded_reads(), 0u);
      // Without a budget nothing is dropped, and nothing bounds what the graph holds.
      if (budget == 0) continue;
      EXPECT_LE(arena.most_held(), tessel::testing::twice_what_the_budget_keeps(budget));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Statements, BudgetedDiskDifferential, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
