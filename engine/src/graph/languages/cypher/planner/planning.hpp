#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
class DuplicateIdCollector;
}

// The planning entry: a statement text becomes the plan the executor runs, served from the plan cache when
// an equal statement was planned before on the same graph state.
namespace tessel::graph::languages::cypher::planner {

struct StatementOptions {
  const param::QueryParams* params = nullptr;
  // The engine's caches; without them every statement is parsed and planned afresh.
  ParseCache* parse_cache = nullptr;
  PlanCaches* plan_caches = nullptr;
  // Pass names that must not run for this statement; a statement with any is never cached.
  std::optional<std::set<std::string>> skip_passes;
  // Plans the statement clause by clause, with no fused operator.
  bool fusions_off = false;
  bool lazy_results = false;
  // The statement's collector of duplicate-id warnings, for an id index an estimate builds; none: standard error.
  dir_graph::DuplicateIdCollector* duplicate_ids = nullptr;
  // False when the caller planned this text before and its warnings are already on standard error.
  bool print_warnings = true;
};

struct PlannedQuery {
  SharedPlan plan;
  param::QueryParams params;
  SharedWarnings warnings;
};

std::expected<PlannedQuery, error::EngineError> plan_query_cached(const dir_graph::DirGraph& graph,
                                                                  std::string_view text,
                                                                  const StatementOptions& options, bool replan);

// Plans without consulting the cache; stores the plan under `key` unless `key` is absent.
std::expected<PlannedQuery, error::EngineError> plan_statement(const dir_graph::DirGraph& graph,
                                                               std::string_view text,
                                                               const StatementOptions& options, bool replan,
                                                               const std::optional<PlanCacheKey>& key);

}  // namespace tessel::graph::languages::cypher::planner
