#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::languages::cypher {

bool runs_over_slices(const PlanStep& step) {
  return step.is_fused() && step.visit_fused([](const auto& x) {
           return requires(FusedSliceRun& run) { x.run_over_slices(run); };
         });
}

void run_over_slices(const PlanStep& step, FusedSliceRun& run) {
  if (!step.is_fused()) return;
  step.visit_fused([&](const auto& x) {
    if constexpr (requires { x.run_over_slices(run); }) x.run_over_slices(run);
  });
}

void run_from_opening_match(const PlanStep& step, FusedOpeningMatchRun& run) {
  if (!step.is_fused()) return;
  step.visit_fused([&](const auto& x) {
    if constexpr (requires { x.run_from_opening_match(run); }) x.run_from_opening_match(run);
  });
}

std::uint64_t label_node_count(const dir_graph::DirGraph& graph, std::string_view label) {
  const auto view = storage::disk::type_indices_get(graph.type_indices(), label);
  return view ? storage::disk::type_indices_view_len(*view) : 0;
}

std::size_t chain_hops(const Pattern& pattern) {
  std::size_t n = 0;
  for (const PatternElement& element : pattern.elements) n += element.is_node() ? 0 : 1;
  return n;
}

std::string with_filter(std::string label, bool filtered) {
  if (filtered) label += " +filter";
  return label;
}

}  // namespace tessel::graph::languages::cypher
