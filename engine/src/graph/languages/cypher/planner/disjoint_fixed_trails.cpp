/*
 * Lists relationships that need no path info because their type names alone keep them apart. The
 * pass visits each step that keeps a MATCH, is_disjoint_fixed_chain judges its pattern, and
 * mark_match writes the places into the step's hints.
 */
#include "graph/languages/cypher/planner/disjoint_fixed_trails.hpp"

#include <string_view>

#include "hashing/flat_hash.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void mark_match(const MatchParts& match, MatchHints& hints) {
  // Names are compared within one pattern, so a second pattern could reuse a type unnoticed. It
  // also makes 0 the right pattern number in each place.
  if (!match.path_assignments.empty() || match.patterns.size() != 1) return;
  const Pattern& pattern = match.patterns.front();
  if (!is_disjoint_fixed_chain(pattern)) return;
  for (std::size_t e = 0; e < pattern.elements.size(); ++e)
    if (std::holds_alternative<EdgePattern>(pattern.elements[e].v)) hints.no_path_info.push_back({0, e});
  sort_places(hints.no_path_info);
}

}  // namespace

bool is_disjoint_fixed_chain(const Pattern& pattern) {
  hashing::FlatHashSet<std::string_view> names;
  bool any_edge = false;
  for (const PatternElement& element : pattern.elements) {
    const auto* edge = std::get_if<EdgePattern>(&element.v);
    if (edge == nullptr) continue;
    any_edge = true;
    if (edge->var_length) return false;
    if (edge->connection_types) {
      if (edge->connection_types->empty()) return false;
      // In (a)-[:R|S]->(b)-[:S]->(c) the second S fails to insert, so the chain is refused.
      for (const std::string& name : *edge->connection_types)
        if (!names.insert(name).second) return false;
    } else if (edge->connection_type) {
      if (!names.insert(*edge->connection_type).second) return false;
    } else {
      return false;
    }
  }
  // A pattern of a lone node has nothing to mark.
  return any_edge;
}

void mark_disjoint_fixed_trails(Plan& query, const PassContext&) {
  for (PlanStep& clause : query.steps) {
    if (const KeptMatch match = clause.kept_match()) mark_match(*match, clause.match_hints);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
