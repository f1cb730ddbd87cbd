#include "graph/languages/cypher/plan/match_hints.hpp"

#include "graph/languages/cypher/parser/render_support.hpp"

namespace tessel::graph::languages::cypher {

// In the hint's own namespace, where the shared option renderer finds it by argument lookup.
void put(std::string& out, const DistinctNodeHint& h) {
  render_detail::Rec(out, "DistinctNodeHint").f("var", h.var).f("aggregate_only", h.aggregate_only);
}

void put_match_hints(std::string& out, const MatchHints& hints) {
  render_detail::Rec(out, "MatchHints")
      .f("limit", hints.limit)
      .f("distinct_node", hints.distinct_node)
      .f("node_anchors", hints.node_anchors);
}

}  // namespace tessel::graph::languages::cypher
