#include "graph/languages/cypher/planner/planning.hpp"

#include <cstdio>

#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/planner/default_valid_time_context.hpp"
#include "graph/languages/cypher/planner/implicit_call_arguments.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"
#include "graph/languages/cypher/semantic/dynamic_labels.hpp"
#include "graph/languages/cypher/semantic/planning_checks.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

std::uint64_t valid_time_default_code(const dir_graph::DirGraph& graph) {
  // The default in force, not the stored one: a server option may override what the graph was saved with.
  const auto& d = dir_graph::graph_active_valid_time_default(graph);
  switch (d.kind) {
    case dir_graph::ValidTimeDefault::Kind::Today: return 0x8000000000000000ULL;
    case dir_graph::ValidTimeDefault::Kind::All: return 0x8000000000000001ULL;
    case dir_graph::ValidTimeDefault::Kind::Date: break;
  }
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(d.date.days));
}

const param::QueryParams& params_of(const StatementOptions& options) {
  static const param::QueryParams kNone;
  return options.params != nullptr ? *options.params : kNone;
}

// Planner warnings go to standard error as they are found, and again whenever a cached plan is served.
void print_planner_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
}

}  // namespace

std::expected<PlannedQuery, error::EngineError> plan_query_cached(const dir_graph::DirGraph& graph,
                                                                  std::string_view text,
                                                                  const StatementOptions& options, bool replan) {
  if (options.plan_caches == nullptr || (options.skip_passes && !options.skip_passes->empty()))
    return plan_statement(graph, text, options, replan, std::nullopt);
  PlanCacheKey key;
  key.graph_instance = dir_graph::graph_instance_id(graph);
  key.graph_version = dir_graph::graph_generation(graph);
  key.valid_time_default = valid_time_default_code(graph);
  key.text_hash = statement_text_hash(text);
  key.schema_locked = dir_graph::graph_schema_locked(graph) ? 1 : 0;
  key.lazy = options.lazy_results;
  key.replan = replan;
  key.fusions_off = options.fusions_off;
  key.text = std::string(text);
  const param::QueryParams& params = params_of(options);
  if (!params.empty()) {
    auto sorted = cacheable_params(params);
    if (!sorted) return plan_statement(graph, text, options, replan, std::nullopt);
    key.params = std::move(*sorted);
    key.param_hash = parameter_hash(key.params);
    if (!options.plan_caches->admit_parameterised(key)) return plan_statement(graph, text, options, replan, std::nullopt);
  }
  if (auto hit = options.plan_caches->for_key(key).get(key)) {
    if (options.print_warnings) print_planner_warnings(*hit->second);
    return PlannedQuery{hit->first, params, hit->second};
  }
  return plan_statement(graph, text, options, replan, key);
}

namespace {

struct OptimizedStatement {
  Plan plan;
  std::vector<std::string> warnings;
  bool data_dependent = false;
  bool calls_write_procedure = false;
};

// The statement as parsed and bound: the parse cache's, shared and never written, when there is a cache.
std::expected<std::shared_ptr<const ParsedStatement>, error::EngineError> parsed_statement(
    std::string_view text, const StatementOptions& options) {
  ParseWork work;
  if (options.parse_cache != nullptr) return options.parse_cache->parse_shared(text, work);
  auto parsed = parse_and_bind(text, work);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::make_shared<const ParsedStatement>(std::move(*parsed));
}

// The statement parsed, checked against the graph and optimised: with its fused steps, or without any when
// the options switch them off. Warnings go to standard error only when the options ask for them.
std::expected<OptimizedStatement, error::EngineError> optimized_statement(const dir_graph::DirGraph& graph,
                                                                         std::string_view text,
                                                                         const StatementOptions& options,
                                                                         bool replan) {
  auto parsed = parsed_statement(text, options);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const std::shared_ptr<const ParsedStatement>& kept = *parsed;
  const semantic::BoundStatement& bound = *kept->bound;
  const param::QueryParams& params = params_of(options);
  if (auto ok = semantic::check_supplied_parameters(bound, params); !ok) return std::unexpected(std::move(ok.error()));
  auto labelled = semantic::has_label_parameters(kept->query.clauses, params);
  if (!labelled) return std::unexpected(std::move(labelled.error()));
  // The plan's steps share the statement as written. The rewrites before planning (the valid-time context and
  // its guards, label parameters put in) work on a copy of their own, made only where one of them applies.
  std::shared_ptr<const CypherQuery> statement(kept, &kept->query);
  if (*labelled || valid_time_context_applies(graph)) {
    auto own = std::make_shared<CypherQuery>(kept->query);
    own->suppress_default = replan;
    plan_valid_time_context(*own, bound, graph);
    if (*labelled) {
      if (auto ok = semantic::resolve_dynamic_labels(own->clauses, params); !ok)
        return std::unexpected(std::move(ok.error()));
    }
    statement = std::move(own);
  }
  const CypherQuery& query = *statement;
  auto checked = semantic::check_against_graph(query, bound, graph, params);
  if (!checked) return std::unexpected(std::move(checked.error()));
  OptimizedStatement out;
  out.calls_write_procedure = bound.calls_write_procedure;
  out.warnings = std::move(checked->warnings);
  out.data_dependent = checked->data_dependent;
  if (options.print_warnings) print_planner_warnings(out.warnings);
  std::vector<semantic::NodePropertyRead> reads = semantic::node_property_reads(query);
  StatementHeader header = query;
  header.suppress_default = replan;
  out.plan = plan_of_statement(std::move(header), std::move(statement));
  out.plan.effects = bound.effects;
  out.plan.node_property_reads = std::move(reads);
  fill_implicit_call_arguments(out.plan.steps, params);
  optimize_statement(out.plan, graph, params, options.skip_passes ? *options.skip_passes : std::set<std::string>{},
                     options.fusions_off, options.duplicate_ids, kept->match_names.get());
  return out;
}

}  // namespace

std::expected<PlannedQuery, error::EngineError> plan_statement(const dir_graph::DirGraph& graph,
                                                               std::string_view text,
                                                               const StatementOptions& options, bool replan,
                                                               const std::optional<PlanCacheKey>& key) {
  if (options.plan_caches != nullptr) options.plan_caches->count_planned();
  auto optimized = optimized_statement(graph, text, options, replan);
  if (!optimized) return std::unexpected(std::move(optimized.error()));
  // One plan whatever row filter the statement's instant installs when it runs: every fused step tests rows.
  auto plan = std::make_shared<const Plan>(std::move(optimized->plan));
  auto warnings = std::make_shared<const std::vector<std::string>>(std::move(optimized->warnings));
  if (key && options.plan_caches != nullptr && !optimized->calls_write_procedure && !optimized->data_dependent)
    options.plan_caches->for_key(*key).get_or_insert(*key, plan, warnings);
  return PlannedQuery{std::move(plan), params_of(options), std::move(warnings)};
}

}  // namespace tessel::graph::languages::cypher::planner
