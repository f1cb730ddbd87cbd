#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
class DuplicateIdCollector;
}

// The optimizer passes in their fixed order, each rewriting the plan's steps. A statement may switch passes off
// by name; under EXPLAIN the name of every pass that changed the steps is recorded in the plan's `optimizer_tags`.
namespace tessel::graph::languages::cypher::planner {

struct OptimizerPass {
  std::string_view name;
  void (*run)(Plan& query, const PassContext& context);
};

// The fusion passes are those whose name begins with "fuse_": each replaces ordinary clauses by a fused
// operator that must give exactly the rows of the clauses it replaced.
bool is_fusion_pass(std::string_view name);

// The names of the passes in the order they run.
std::vector<std::string_view> optimizer_pass_names();

void optimize_statement(Plan& query, const dir_graph::DirGraph& graph, const param::QueryParams& params,
                        const std::set<std::string>& skip_passes, bool fusions_off = false,
                        dir_graph::DuplicateIdCollector* duplicate_ids = nullptr,
                        MatchNamesStore* match_names = nullptr);

// The passes over one plan with everything they read in `context`: a statement's, or a nested query's with the
// scopes and switched-off passes of its own.
void optimize_plan(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
