#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/fused_step_rendering.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// What the statement pipeline hands a fused step's operator: the operator reads the executor, its step and the
// rows that reach it, and leaves its rows, or its failure, in `output`.
namespace tessel::graph::languages::cypher {

struct FusedStepRun {
  const executor::CypherExecutor& ex;
  const PlanStep& step;
  executor::ResultSet input;
  // A step whose operator left no outcome fails the statement rather than give no rows.
  executor::Outcome<executor::ResultSet> output =
      executor::fail("internal error: a fused step's operator gave no outcome");
};

// The number of nodes of one label, for the estimates EXPLAIN shows.
std::uint64_t label_node_count(const dir_graph::DirGraph& graph, std::string_view label);

// A chain alternates nodes and relationships, so its hop count is the number of relationship elements.
std::size_t chain_hops(const Pattern& pattern);

// The label of a step that tells whether it filters its scan.
std::string with_filter(std::string label, bool filtered);

}  // namespace tessel::graph::languages::cypher
