#include "graph/languages/cypher/planner/target_type_check.hpp"

#include <algorithm>

#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

bool only_type(const hashing::FlatHashSet<std::string>& types, const std::string& wanted) {
  return types.size() == 1 && *types.begin() == wanted;
}

// Whether every relationship of the type ends, read along `direction`, at a node of type `far`.
bool type_always_reaches(const dir_graph::ConnectionTypeMetadata& metadata, const std::string& type, EdgeDirection direction,
                         const std::string& far) {
  const auto found = metadata.find(type);
  if (found == metadata.end()) return false;
  switch (direction) {
    case EdgeDirection::Outgoing: return only_type(found->second.target_types, far);
    case EdgeDirection::Incoming: return only_type(found->second.source_types, far);
    case EdgeDirection::Both: return false;
  }
  return false;
}

// A path of no relationship ends at the node it starts from, which no relationship type vouches for.
bool may_take_no_relationship(const EdgePattern& edge) { return edge.var_length && edge.var_length->first == 0; }

void mark_pattern(const Pattern& pattern, std::size_t pattern_place, const dir_graph::ConnectionTypeMetadata& metadata,
                  std::vector<PatternElementPlace>& marks) {
  const auto& elements = pattern.elements;
  for (std::size_t i = 0; i + 2 < elements.size(); ++i) {
    const auto* edge = std::get_if<EdgePattern>(&elements[i + 1].v);
    const auto* far = std::get_if<NodePattern>(&elements[i + 2].v);
    if (edge == nullptr || far == nullptr || may_take_no_relationship(*edge)) continue;
    if (!far->node_type || !far->extra_labels.empty() || far->alt_labels) continue;
    std::vector<std::string> names;
    if (edge->connection_types && !edge->connection_types->empty()) names = *edge->connection_types;
    else if (edge->connection_type) names.push_back(*edge->connection_type);
    if (names.empty()) continue;
    if (std::all_of(names.begin(), names.end(), [&](const std::string& type) {
          return type_always_reaches(metadata, type, edge->direction, *far->node_type);
        }))
      marks.push_back(PatternElementPlace{pattern_place, i + 1});
  }
}

// The marks go on the step, in pattern then element order, which is the order they are found in.
void mark_match(const MatchParts& match, MatchHints& hints, const dir_graph::ConnectionTypeMetadata& metadata) {
  hints.skip_target_type_check.clear();
  for (std::size_t p = 0; p < match.patterns.size(); ++p)
    mark_pattern(match.patterns[p], p, metadata, hints.skip_target_type_check);
}

}  // namespace

void mark_skip_target_type_check(Plan& query, const PassContext& context) {
  const auto& metadata = graph_connection_type_metadata(context.graph);
  if (!metadata || metadata->empty()) return;
  for (PlanStep& clause : query.steps) {
    if (const KeptMatch match = clause.kept_match())
      mark_match(*match, clause.match_hints, *metadata);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
