#include "graph/languages/cypher/planner/pass_driver.hpp"

#include <array>
#include <span>

#include "graph/languages/cypher/planner/aggregate_fusion.hpp"
#include "graph/languages/cypher/planner/aggregating_with.hpp"
#include "graph/languages/cypher/planner/aliasing_with.hpp"
#include "graph/languages/cypher/planner/chain_count_fusion.hpp"
#include "graph/languages/cypher/planner/count_fusion.hpp"
#include "graph/languages/cypher/planner/count_star_rewrite.hpp"
#include "graph/languages/cypher/planner/counted_ends.hpp"
#include "graph/languages/cypher/plan/pipeline_decisions.hpp"
#include "graph/languages/cypher/plan/step_match_names.hpp"
#include "graph/languages/cypher/planner/disjoint_fixed_trails.hpp"
#include "graph/languages/cypher/planner/distinct_node_hint.hpp"
#include "graph/languages/cypher/planner/element_id_anchors.hpp"
#include "graph/languages/cypher/planner/fast_var_length_paths.hpp"
#include "graph/languages/cypher/planner/cyclic_rotation.hpp"
#include "graph/languages/cypher/planner/fixed_hop_lowering.hpp"
#include "graph/languages/cypher/planner/join_order.hpp"
#include "graph/languages/cypher/planner/limit_hints.hpp"
#include "graph/languages/cypher/planner/literal_sets.hpp"
#include "graph/languages/cypher/planner/match_clause_order.hpp"
#include "graph/languages/cypher/planner/nested_queries.hpp"
#include "graph/languages/cypher/planner/predicate_order.hpp"
#include "graph/languages/cypher/planner/node_scan_fusion.hpp"
#include "graph/languages/cypher/planner/optional_match_aggregate_fusion.hpp"
#include "graph/languages/cypher/planner/or_equality_folding.hpp"
#include "graph/languages/cypher/planner/order_by_top_k_fusion.hpp"
#include "graph/languages/cypher/planner/pass_through_with.hpp"
#include "graph/languages/cypher/planner/rel_predicate_pushdown.hpp"
#include "graph/languages/cypher/planner/retrieval_fusion.hpp"
#include "graph/languages/cypher/planner/spatial_join_fusion.hpp"
#include "graph/languages/cypher/planner/streaming_aggregate.hpp"
#include "graph/languages/cypher/planner/target_type_check.hpp"
#include "graph/languages/cypher/planner/valid_at_join_fusion.hpp"
#include "graph/languages/cypher/planner/where_pushdown.hpp"
#include "graph/languages/cypher/planner/with_where_hoisting.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void run_push_where_into_match(Plan& query, const PassContext& context) {
  push_where_into_match(query.steps, context.params);
}

void run_push_limit_into_match(Plan& query, const PassContext&) { push_limit_into_match(query.steps); }
void run_push_limit_into_aggregate(Plan& query, const PassContext&) { push_limit_into_aggregate(query.steps); }

// The fused operators read stored counts and adjacency, which know nothing of a valid-time guard: under one
// the statement runs clause by clause.
template <void (*Pass)(Plan&, const PassContext&)>
void unguarded(Plan& query, const PassContext& context) {
  if (!context.guarded) Pass(query, context);
}

constexpr std::array<OptimizerPass, 37> kPasses{{
    {"optimize_nested_queries", &optimize_nested_queries},
    {"lower_fixed_var_length_hops", &lower_fixed_var_length_hops},
    {"rewrite_count_bound_var_to_star", &rewrite_count_bound_var_to_star},
    {"hoist_with_where", &hoist_with_where},
    {"push_where_into_match", &run_push_where_into_match},
    {"fold_or_to_in", &fold_or_to_in},
    {"anchor_element_id", &anchor_element_id},
    {"extract_pushable_rel_predicates", &extract_pushable_rel_predicates},
    {"fold_pass_through_with", &fold_pass_through_with},
    {"fold_aliasing_with", &fold_aliasing_with},
    {"hoist_terminal_return_over_with_top_k", &hoist_terminal_return_over_with_top_k},
    {"fold_aggregating_with_into_return", &fold_aggregating_with_into_return},
    // The join answers validity from the label's endpoint index, which knows nothing of a statement guard.
    {"fuse_unwind_valid_at", &unguarded<&fuse_unwind_valid_at>},
    {"fuse_spatial_join", &fuse_spatial_join},
    {"reorder_match_clauses", &reorder_match_clauses},
    {"reorder_cyclic_pattern_edges", &reorder_cyclic_pattern_edges},
    {"optimize_pattern_start_node", &optimize_pattern_start_node},
    {"reorder_match_patterns", &reorder_match_patterns},
    {"push_limit_into_match", &run_push_limit_into_match},
    {"push_limit_into_aggregate", &run_push_limit_into_aggregate},
    {"fuse_anchored_edge_count", &unguarded<&fuse_anchored_edge_count>},
    {"fuse_count_short_circuits", &unguarded<&fuse_count_short_circuits>},
    {"fuse_chain_path_count", &unguarded<&fuse_chain_path_count>},
    {"fuse_optional_match_aggregate", &unguarded<&fuse_optional_match_aggregate>},
    {"fuse_match_return_aggregate", &unguarded<&fuse_match_return_aggregate>},
    {"fuse_match_with_aggregate", &unguarded<&fuse_match_with_aggregate>},
    {"fuse_match_with_aggregate_top_k", &unguarded<&fuse_match_with_aggregate_top_k>},
    {"reorder_predicates_by_cost", &reorder_predicates_by_cost},
    {"fuse_node_scan_aggregate", &unguarded<&fuse_node_scan_aggregate>},
    {"fuse_node_scan_top_k", &unguarded<&fuse_node_scan_top_k>},
    // The ranking fusions rank rows the matcher already admitted, so a guard leaves them sound.
    {"fuse_vector_score_order_limit", &fuse_vector_score_order_limit},
    {"fuse_text_bm25_order_limit", &fuse_text_bm25_order_limit},
    {"fuse_order_by_top_k", &fuse_order_by_top_k},
    // After the fusions, which decline a MATCH that carries the hint: a fused operator answers faster.
    {"push_distinct_into_match", &push_distinct_into_match},
    {"mark_fast_var_length_paths", &mark_fast_var_length_paths},
    {"mark_disjoint_fixed_trails", &mark_disjoint_fixed_trails},
    // Endpoint types are recorded for stored relationships, not for those valid at an instant.
    {"mark_skip_target_type_check", &unguarded<&mark_skip_target_type_check>},
}};

// What a pass may change, for the tags of EXPLAIN: the steps, and the planned steps of every CALL { } body among
// them that its passes changed.
std::string rendered_for_tags(const std::vector<PlanStep>& steps) {
  std::string text = render_steps(steps);
  for (const PlanStep& step : steps) {
    if (const auto* arm = step.as<UnionClause>()) {
      // Each arm of the chain has its own planned steps; the arm holds the rest of the chain as written.
      for (std::size_t index = 0; arm != nullptr; arm = next_set_operation(*arm), ++index) {
        const std::vector<PlanStep>* own = planned_body(step.planned_bodies.get(), index);
        if (own == nullptr) break;
        std::string planned = rendered_for_tags(*own);
        if (planned != render_steps(steps_of_clauses(arm_own_clauses(*arm)))) text += " {" + planned + "}";
      }
    }
    const KeptCallSubquery call = step.kept_call_subquery();
    const std::vector<PlanStep>* body = planned_body(step.planned_bodies.get(), 0);
    if (!call || body == nullptr) continue;
    std::string planned = rendered_for_tags(*body);
    if (planned != render_steps(steps_of_clauses(call->body.clauses))) text += " {" + planned + "}";
  }
  return text;
}

}  // namespace

bool is_fusion_pass(std::string_view name) { return name.starts_with("fuse_"); }

namespace {

// Asked for every pass of every planned statement: a statement that switches no pass off (nearly all) makes no
// string for the lookup.
bool pass_switched_off(std::string_view name, const PassContext& context) {
  if (context.fusions_off && is_fusion_pass(name)) return true;
  if (context.skip_passes == nullptr || context.skip_passes->empty()) return false;
  return context.skip_passes->contains(std::string(name));
}

}  // namespace

std::vector<std::string_view> optimizer_pass_names() {
  std::vector<std::string_view> names;
  names.reserve(kPasses.size());
  for (const OptimizerPass& pass : kPasses) names.push_back(pass.name);
  return names;
}

void optimize_statement(Plan& query, const dir_graph::DirGraph& graph, const param::QueryParams& params,
                        const std::set<std::string>& skip_passes, bool fusions_off,
                        dir_graph::DuplicateIdCollector* duplicate_ids, MatchNamesStore* match_names) {
  // The top of a statement read at an instant keeps its fusions: every fused operator tests rows under the row
  // filter the instant installs, most fused counts answering from the endpoint indexes. A guarded CALL { } body
  // is planned without them.
  PassContext context{graph, params, false, &skip_passes, fusions_off};
  context.duplicate_ids = duplicate_ids;
  context.match_names = match_names;
  optimize_plan(query, context);
}

void optimize_plan(Plan& query, const PassContext& context) {
  query.optimizer_tags.clear();
  // A set operation is planned arm by arm by the first pass, each arm through every pass below; with the first
  // pass off, the passes see the whole statement and those that would cross an arm decline.
  if (!pass_switched_off("optimize_nested_queries", context) && optimize_set_operation_arms(query, context)) {
    // The arms were planned each through here; the chain's clause keeps them as written too.
    prepare_literal_sets(query.steps, context.params);
    return;
  }
  // Nearly every statement switches no pass off and asks for no EXPLAIN: it runs the passes and asks nothing
  // of each, since that asking is a good part of planning a short statement.
  const bool each_pass_asked =
      context.fusions_off || (context.skip_passes != nullptr && !context.skip_passes->empty());
  for (const OptimizerPass& pass : kPasses) {
    if (each_pass_asked && pass_switched_off(pass.name, context)) continue;
    if (!query.explain) {
      pass.run(query, context);
      continue;
    }
    const std::string before = rendered_for_tags(query.steps);
    pass.run(query, context);
    if (rendered_for_tags(query.steps) != before) query.optimizer_tags.emplace_back(pass.name);
  }
  // Once every pass has read the IN tests as written.
  prepare_literal_sets(query.steps, context.params);
  // Not passes: no statement switches them off, and the operators read what they decide from the steps.
  decide_streaming_aggregates(query.steps);
  decide_counted_ends(query.steps);
  decide_pipeline(query.steps);
  decide_match_names(query.steps, context.match_names);
}

}  // namespace tessel::graph::languages::cypher::planner
