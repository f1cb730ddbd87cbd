/*
 * Turns one relationship pattern into the rules and edge test of a two-ended walk search, then
 * returns the walks found as lists of hops. Cases that cannot give a walk leave early with an
 * empty list, which counts as success. A stop by the matcher's deadline check comes back as an
 * error, so the two outcomes stay distinct.
 */
#include "graph/languages/cypher/pattern/shortest_path.hpp"

#include "graph/algorithms/bidirectional_path.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"

namespace tessel::graph::languages::cypher::pattern {

Outcome<std::vector<std::vector<PathHop>>> shortest_walks(const PatternMatcher& m, const ShortestPathSearch& search,
                                                          NodeIndex source, NodeIndex target) {
  const HopSpec& spec = search.hop;
  std::vector<std::vector<PathHop>> out;
  if (source == target || !hop_types_exist(m, spec) || search.max_walks == 0) return out;
  if (search.passes_node && (!search.passes_node(source) || !search.passes_node(target))) return out;
  algorithms::WalkRules rules;
  rules.directions = spec.directions;
  rules.type_hint = single_hop_type(spec);
  rules.max_hops = search.max_hops;
  rules.max_walks = search.max_walks;
  // The relationship's types, property map and the statement's row filter: none depends on which end the
  // search stands on, so the two-ended search answers what a walk from the source alone would.
  const auto admits = [&](const storage::EdgeReference& edge) {
    // `m.ex` is dereferenced here, so the matcher must carry an execution context. The caller's
    // two optional tests come last and are skipped when unset.
    return hop_edge_accepts(m, spec, edge.connection_type, edge.index) && statement_admits_hop(*m.ex, edge) &&
           (!search.passes_node || (search.passes_node(edge.source) && search.passes_node(edge.target))) &&
           (!search.passes_edge || search.passes_edge(edge));
  };
  Status failure;
  // The search learns only yes or no from this callback, so the error itself stays in `failure`
  // for the return below.
  const auto stopped = [&] {
    failure = check_matcher_deadline(m);
    return !failure.has_value();
  };
  auto walks = algorithms::bidirectional_shortest_walks(graph_backend(m.graph()), source, target, rules, admits,
                                                        stopped);
  // An absent result is read as a stop.
  if (!walks) return executor::fail(std::move(failure.error()));
  out.reserve(walks->size());
  for (const algorithms::Walk& walk : *walks) {
    std::vector<PathHop>& hops = out.emplace_back();
    hops.reserve(walk.size());
    for (const algorithms::WalkStep& step : walk) hops.push_back(PathHop{step.edge, step.node});
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::pattern
