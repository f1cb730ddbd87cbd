/*
 * Answers requests for a graph's retrieval guard from its temporal caches and builds the guard on
 * a miss. An entry is found by the graph's generation and the relationship type together, so a
 * changed generation leads to a new build.
 */
#include "graph/languages/cypher/pattern/retrieval_guard.hpp"

#include <string>
#include <utility>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/valid_time_guards/statement_guards.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace temporal = features::temporal;

namespace {

// Reaches every label, plus the one relationship type if given; without a type, `reach.types`
// stays empty. A template that cannot be built comes back as the error state of the guard itself,
// not as a separate failure.
temporal::RetrievalGuard build_retrieval_guard(const dir_graph::DirGraph& graph,
                                               std::optional<std::string_view> relationship_type) {
  valid_time_guards::StatementReach reach;
  reach.any_label = true;
  if (relationship_type) reach.types.insert(std::string(*relationship_type));
  auto guard = valid_time_guards::build_guard_template(graph, valid_time_guards::guard_declarations(graph), reach,
                                                       valid_time_guards::kExplicitContextLabel);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return registered_guard_targets(graph_catalogue(graph).valid_time_registry(), *guard);
}

}  // namespace

// The build result is inserted whichever state it has, so a refusal is handed to the cache like a
// usable guard, and callers must check the guard they receive. The pointer returned is the one the
// cache gives back.
std::shared_ptr<const temporal::RetrievalGuard> retrieval_guard_targets(
    const dir_graph::DirGraph& graph, std::optional<std::string_view> relationship_type) {
  // Read before the build, so that a guard built while a writer moved the graph on is kept under the counter
  // it was built at and never answers for the newer graph.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  auto& caches = dir_graph::temporal_caches(graph);
  if (auto kept = caches.find_retrieval_guard(stamp, relationship_type)) return kept;
  return caches.insert_retrieval_guard(stamp, relationship_type, build_retrieval_guard(graph, relationship_type));
}

}  // namespace tessel::graph::languages::cypher::pattern
