#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// What a fused step that ranks a streamed CALL's rows is handed: the CALL's slices, each after the clauses
// before the step, until `next_slice` gives none.
struct FusedSliceRun {
  const executor::CypherExecutor& ex;
  std::function<executor::Outcome<std::optional<executor::ResultSet>>()> next_slice;
  executor::Outcome<executor::ResultSet> output =
      executor::fail("internal error: a fused step's operator gave no outcome");
};

// What a fused step that may rank the statement's opening MATCH is handed: that MATCH, before any row is
// made, and only one whose step's hints narrow none of its rows (`MatchHints::narrows_rows`: no cap, anchor,
// distinct hint or relationship filter), so the nodes the clause as written binds are its rows.
// No outcome leaves the MATCH and the step to run as written, which gives the same rows.
struct FusedOpeningMatchRun {
  const executor::CypherExecutor& ex;
  const MatchClause& match;
  std::optional<executor::Outcome<executor::ResultSet>> output;
};

// Whether the step ranks a streamed CALL's slices itself (it declares `run_over_slices`).
bool runs_over_slices(const PlanStep& step);
// Runs such a step over the slices; a step that does not leaves `run` without an outcome.
void run_over_slices(const PlanStep& step, FusedSliceRun& run);
// Lets the step rank the opening MATCH before it, if it declares `run_from_opening_match`.
void run_from_opening_match(const PlanStep& step, FusedOpeningMatchRun& run);

// The number of nodes of one label, for the estimates EXPLAIN shows.
std::uint64_t label_node_count(const dir_graph::DirGraph& graph, std::string_view label);

// A chain alternates nodes and relationships, so its hop count is the number of relationship elements.
std::size_t chain_hops(const Pattern& pattern);

// The label of a step that tells whether it filters its scan.
std::string with_filter(std::string label, bool filtered);

}  // namespace tessel::graph::languages::cypher
