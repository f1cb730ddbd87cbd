/*
 * Merges guard templates and spells out their targets for display. Both functions work only on the
 * templates passed in, and the order of guards in a template carries through to the names.
 */
#include "graph/languages/cypher/parser/guard_records.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher {

void merge_guard_template(GuardTemplate& into, const GuardTemplate& from) {
  for (const auto& node : from.nodes) {
    // Bounds play no part in the test: a label held with other bounds keeps them. Nodes pushed
    // earlier in this loop count as held too.
    const bool held = std::any_of(into.nodes.begin(), into.nodes.end(),
                                  [&](const NodeGuard& g) { return g.label == node.label; });
    if (!held) into.nodes.push_back(node);
  }
  for (const auto& edge : from.edges) {
    // An absent source type matches only an absent one, so `[:R]` and `[:R from :A]` both stay.
    const bool held = std::any_of(into.edges.begin(), into.edges.end(), [&](const EdgeGuard& g) {
      return g.rel_type == edge.rel_type && g.source_type == edge.source_type;
    });
    if (!held) into.edges.push_back(edge);
  }
}

std::vector<std::string> guard_target_names(const GuardTemplate& guard) {
  std::vector<std::string> names;
  names.reserve(guard.nodes.size() + guard.edges.size());
  for (const auto& node : guard.nodes) names.push_back("(:" + node.label + ")");
  for (const auto& edge : guard.edges) {
    names.push_back(edge.source_type ? "[:" + edge.rel_type + " from :" + *edge.source_type + "]"
                                     : "[:" + edge.rel_type + "]");
  }
  return names;
}

}  // namespace tessel::graph::languages::cypher
