/*
 * Picks the variable-length relationships that may be expanded as a frontier, judging all patterns
 * of the list together. for_each_edge first counts the relationships, then offers each as a
 * candidate, and a nested walk compares the candidate's type names with those of every other one.
 */
#include "graph/languages/cypher/plan/pathless_var_length.hpp"

#include <algorithm>
#include <string>

namespace tessel::graph::languages::cypher {

namespace {

// The type names of a relationship, or none when it is untyped (an empty alternative list counts as none).
std::span<const std::string> type_names(const EdgePattern& edge) {
  if (edge.connection_types) return *edge.connection_types;
  // A span of one over the name inside the edge, so the edge must outlive the result.
  if (edge.connection_type) return {&*edge.connection_type, 1};
  return {};
}

bool shares_a_name(std::span<const std::string> a, std::span<const std::string> b) {
  return std::any_of(a.begin(), a.end(),
                     [&](const std::string& name) { return std::find(b.begin(), b.end(), name) != b.end(); });
}

template <typename Visit>
void for_each_edge(std::span<const Pattern> patterns, const Visit& visit) {
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const auto& elements = patterns[p].elements;
    for (std::size_t e = 0; e < elements.size(); ++e)
      if (const auto* edge = std::get_if<EdgePattern>(&elements[e].v)) visit(*edge, PatternElementPlace{p, e});
  }
}

}  // namespace

void append_pathless_var_length_places(std::span<const Pattern> patterns, std::vector<PatternElementPlace>& out) {
  std::size_t edges = 0;
  for_each_edge(patterns, [&](const EdgePattern&, PatternElementPlace) { ++edges; });
  for_each_edge(patterns, [&](const EdgePattern& candidate, PatternElementPlace place) {
    if (!candidate.var_length || candidate.variable || candidate.var_length->first > 1) return;
    // A lone relationship has no other to clash with, so it qualifies even when untyped.
    if (edges == 1) {
      out.push_back(place);
      return;
    }
    const std::span<const std::string> own = type_names(candidate);
    if (own.empty()) return;
    bool apart = true;
    for_each_edge(patterns, [&](const EdgePattern& other, PatternElementPlace other_place) {
      if (other_place == place) return;
      const std::span<const std::string> names = type_names(other);
      // A candidate typed A passes beside B, but fails beside A|B or beside an untyped
      // relationship, which could match an A too.
      apart = apart && !names.empty() && !shares_a_name(own, names);
    });
    if (apart) out.push_back(place);
  });
}

}  // namespace tessel::graph::languages::cypher
