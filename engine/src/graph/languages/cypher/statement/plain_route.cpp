#include "graph/languages/cypher/statement/plain_route.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

namespace tessel::graph::languages::cypher::statement {

bool plain_route_statement(const Plan& plan, const dir_graph::DirGraph& graph,
                           const features::temporal::ValidInstant& instant) {
  if (plan.explain || !plan.context) return false;
  const StatementContext& context = *plan.context;
  if (!context.instant.as_of || context.refusal || !context.merged || context.merged->target_names.empty())
    return false;
  // The whole graph's mask at the instant, kept in its temporal caches until the next change.
  return pattern::valid_time_mask_build(graph, instant).filter == nullptr;
}

}  // namespace tessel::graph::languages::cypher::statement
