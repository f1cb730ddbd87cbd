#include "graph/languages/cypher/statement/plain_route.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/pattern/full_guard.hpp"

namespace tessel::graph::languages::cypher::statement {

bool plain_route_statement(const Plan& plan, const dir_graph::DirGraph& graph,
                           const features::temporal::ValidInstant& instant) {
  if (plan.explain || !plan.context) return false;
  const StatementContext& context = *plan.context;
  if (!context.instant.as_of || context.refusal || !context.merged || context.merged->target_names.empty())
    return false;
  // Answered from the endpoint indexes and kept per instant in the graph's temporal caches until the next
  // change.
  return pattern::whole_graph_hides_nothing(graph, instant);
}

}  // namespace tessel::graph::languages::cypher::statement
