/*
 * Dispatches a fused step to the operator overloads for its concrete type. visit_fused supplies
 * that type, and the optional entries are looked up at compile time, so declaring an overload is
 * enough to enable one. run_fused has no such test: a step type without it does not compile.
 */
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher {

void run_fused_step(const PlanStep& step, FusedStepRun& run) {
  step.visit_fused([&](const auto& x) { run_fused(x, run); });
}

std::optional<std::uint64_t> estimate_fused_rows(const PlanStep& step, const dir_graph::DirGraph& graph) {
  if (!step.is_fused()) return std::nullopt;
  return step.visit_fused([&](const auto& x) -> std::optional<std::uint64_t> {
    // A step type with no visible estimate_rows overload compiles quietly into no estimate.
    if constexpr (requires { estimate_rows(x, graph); }) return estimate_rows(x, graph);
    else return std::nullopt;
  });
}

bool runs_over_slices(const PlanStep& step) {
  // Only the existence of the overload is tested; rank_slices is not run, so this can be asked
  // before any slice is read.
  return step.is_fused() && step.visit_fused([](const auto& x) {
           return requires(FusedSliceRun& run) { rank_slices(x, run); };
         });
}

void run_over_slices(const PlanStep& step, FusedSliceRun& run) {
  if (!step.is_fused()) return;
  step.visit_fused([&](const auto& x) {
    if constexpr (requires { rank_slices(x, run); }) rank_slices(x, run);
  });
}

void run_from_opening_match(const PlanStep& step, FusedOpeningMatchRun& run) {
  if (!step.is_fused()) return;
  step.visit_fused([&](const auto& x) {
    if constexpr (requires { rank_opening_match(x, run); }) rank_opening_match(x, run);
  });
}

std::uint64_t label_node_count(const dir_graph::DirGraph& graph, std::string_view label) {
  return storage::type_node_count(graph_type_indices(graph), label);
}

}  // namespace tessel::graph::languages::cypher
