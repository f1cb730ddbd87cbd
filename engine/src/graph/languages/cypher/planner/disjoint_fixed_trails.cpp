#include "graph/languages/cypher/planner/disjoint_fixed_trails.hpp"

#include <string_view>

#include "hashing/flat_hash.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void mark_match(MatchClause& match) {
  if (!match.path_assignments.empty() || match.patterns.size() != 1) return;
  Pattern& pattern = match.patterns.front();
  if (!is_disjoint_fixed_chain(pattern)) return;
  for (PatternElement& element : pattern.elements)
    if (auto* edge = std::get_if<EdgePattern>(&element.v)) edge->needs_path_info = false;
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
      for (const std::string& name : *edge->connection_types)
        if (!names.insert(name).second) return false;
    } else if (edge->connection_type) {
      if (!names.insert(*edge->connection_type).second) return false;
    } else {
      return false;
    }
  }
  return any_edge;
}

void mark_disjoint_fixed_trails(Plan& query, const PassContext&) {
  for (PlanStep& clause : query.steps) {
    if (auto* match = clause.as<MatchClause>()) mark_match(*match);
    if (auto* optional = clause.as<OptionalMatchClause>()) mark_match(optional->match);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
