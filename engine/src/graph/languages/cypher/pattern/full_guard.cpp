/*
 * Computes the guard over every declaration of a graph, and from it whether any declared row is
 * hidden at an instant, keeping both answers in the graph's temporal caches.
 * whole_graph_hides_nothing goes through hides_nothing to full_guard_targets and then compares
 * counts from each target's endpoint index. Both cached answers are filed under the graph's change
 * counter.
 */
#include "graph/languages/cypher/pattern/full_guard.hpp"

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/valid_time_guards/statement_guards.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace temporal = features::temporal;

temporal::FullGuard full_guard_targets(const dir_graph::DirGraph& graph) {
  // Read before the guard is built, so that a change made meanwhile cannot file an older answer
  // under the newer counter.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  if (auto kept = dir_graph::temporal_caches(graph).find_full_guard(stamp)) return std::move(*kept);
  auto guard = valid_time_guards::full_valid_time_guard(graph);
  // A placeholder that both branches below replace.
  temporal::FullGuard built = std::unexpected(std::string());
  if (guard)
    built = registered_guard_targets(graph_catalogue(graph).valid_time_registry(), *guard);
  else built = std::unexpected(std::move(guard.error()));
  // A refusal is handed to the cache just as a success is.
  return dir_graph::temporal_caches(graph).insert_full_guard(stamp, std::move(built));
}

namespace {

bool hides_nothing(const dir_graph::DirGraph& graph, const temporal::ValidInstant& instant) {
  const temporal::FullGuard guard = full_guard_targets(graph);
  if (!guard) return false;
  // Without declarations the loop does not run and the answer is true.
  for (const auto& [target, config] : *guard) {
    const temporal::EndpointIndexLookup lookup = dir_graph::temporal_endpoint_index_get(graph, target, config);
    if (!lookup.index) return false;
    const auto counts = temporal::valid_time_endpoint_counts(*lookup.index, instant);
    // An index covering 100 rows with 98 valid at the instant means 2 hidden rows, so one such
    // target settles the answer. Missing counts prove nothing and also give false.
    if (!counts || counts->valid() != lookup.index->covered_rows()) return false;
  }
  return true;
}

}  // namespace

bool whole_graph_hides_nothing(const dir_graph::DirGraph& graph, const temporal::ValidInstant& instant) {
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  // Tests whether an answer is kept, not what it says: a kept false is a hit too.
  if (const auto kept = dir_graph::temporal_caches(graph).find_plain_route(stamp, instant)) return *kept;
  const bool nothing_hidden = hides_nothing(graph, instant);
  dir_graph::temporal_caches(graph).insert_plain_route(stamp, instant, nothing_hidden);
  return nothing_hidden;
}

}  // namespace tessel::graph::languages::cypher::pattern
