#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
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
  const MatchParts& match;
  std::optional<executor::Outcome<executor::ResultSet>> output;
};

// Each fused step's operator, defined in the operator's file: `run_fused` runs the step once, on the rows
// that reach it. A step whose operator can say how many rows it gives before any is read, for EXPLAIN,
// declares `estimate_rows`. A step that also runs on another road declares that road's entry: `rank_slices`
// (the rows of a streamed CALL a slice at a time, keeping what `run_fused` keeps of them given at once) and
// `rank_opening_match` (the nodes of the label the MATCH that opens the statement scans, before any row is
// made; it leaves no outcome for a MATCH it does not read alone, which then runs as written).
namespace fused {
void run_fused(const OptionalMatchAggregate& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const OptionalMatchAggregate& step, const dir_graph::DirGraph& graph);
void run_fused(const VectorScoreTopK& step, FusedStepRun& run);
void rank_opening_match(const VectorScoreTopK& step, FusedOpeningMatchRun& run);
std::optional<std::uint64_t> estimate_rows(const VectorScoreTopK& step, const dir_graph::DirGraph& graph);
void run_fused(const TextBm25TopK& step, FusedStepRun& run);
void rank_opening_match(const TextBm25TopK& step, FusedOpeningMatchRun& run);
std::optional<std::uint64_t> estimate_rows(const TextBm25TopK& step, const dir_graph::DirGraph& graph);
void run_fused(const MatchReturnAggregate& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const MatchReturnAggregate& step, const dir_graph::DirGraph& graph);
void run_fused(const MatchWithAggregate& step, FusedStepRun& run);
void run_fused(const OrderByTopK& step, FusedStepRun& run);
void rank_slices(const OrderByTopK& step, FusedSliceRun& run);
std::optional<std::uint64_t> estimate_rows(const OrderByTopK& step, const dir_graph::DirGraph& graph);
void run_fused(const CountAll& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountAll& step, const dir_graph::DirGraph& graph);
void run_fused(const CountAllEdges& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountAllEdges& step, const dir_graph::DirGraph& graph);
void run_fused(const CountByType& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountByType& step, const dir_graph::DirGraph& graph);
void run_fused(const CountEdgesByType& step, FusedStepRun& run);
void run_fused(const CountTypedNode& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountTypedNode& step, const dir_graph::DirGraph& graph);
void run_fused(const CountLabelUnion& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountLabelUnion& step, const dir_graph::DirGraph& graph);
void run_fused(const CountTypedEdge& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountTypedEdge& step, const dir_graph::DirGraph& graph);
void run_fused(const CountAnchoredEdges& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const CountAnchoredEdges& step, const dir_graph::DirGraph& graph);
void run_fused(const ChainPathCount& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const ChainPathCount& step, const dir_graph::DirGraph& graph);
void run_fused(const ChainDistinctCount& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const ChainDistinctCount& step, const dir_graph::DirGraph& graph);
void run_fused(const ChainGroupedPathCount& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const ChainGroupedPathCount& step, const dir_graph::DirGraph& graph);
void run_fused(const VarLengthPathCount& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const VarLengthPathCount& step, const dir_graph::DirGraph& graph);
void run_fused(const NodeScanAggregate& step, FusedStepRun& run);
void run_fused(const NodeScanTopK& step, FusedStepRun& run);
std::optional<std::uint64_t> estimate_rows(const NodeScanTopK& step, const dir_graph::DirGraph& graph);
void run_fused(const SpatialJoin& step, FusedStepRun& run);
void run_fused(const ValidAtJoinClause& step, FusedStepRun& run);
}  // namespace fused

// Runs a fused step through its operator.
void run_fused_step(const PlanStep& step, FusedStepRun& run);
// The rows a fused step's operator gives, as far as it can tell before any is read; none for a syntax step and
// for an operator that cannot tell.
std::optional<std::uint64_t> estimate_fused_rows(const PlanStep& step, const dir_graph::DirGraph& graph);
// Whether the step ranks a streamed CALL's slices itself (it declares `rank_slices`).
bool runs_over_slices(const PlanStep& step);
// Runs such a step over the slices; a step that does not leaves `run` without an outcome.
void run_over_slices(const PlanStep& step, FusedSliceRun& run);
// Lets the step rank the opening MATCH before it, if it declares `rank_opening_match`.
void run_from_opening_match(const PlanStep& step, FusedOpeningMatchRun& run);

// The number of nodes of one label, for the estimates EXPLAIN shows.
std::uint64_t label_node_count(const dir_graph::DirGraph& graph, std::string_view label);

}  // namespace tessel::graph::languages::cypher
