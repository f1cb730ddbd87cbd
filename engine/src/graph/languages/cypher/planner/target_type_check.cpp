#include "graph/languages/cypher/planner/target_type_check.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph.hpp"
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

void mark_pattern(Pattern& pattern, const dir_graph::ConnectionTypeMetadata& metadata) {
  auto& elements = pattern.elements;
  for (std::size_t i = 0; i + 2 < elements.size(); ++i) {
    auto* edge = std::get_if<EdgePattern>(&elements[i + 1].v);
    const auto* far = std::get_if<NodePattern>(&elements[i + 2].v);
    if (edge == nullptr || far == nullptr) continue;
    if (!far->node_type || !far->extra_labels.empty() || far->alt_labels) continue;
    std::vector<std::string> names;
    if (edge->connection_types && !edge->connection_types->empty()) names = *edge->connection_types;
    else if (edge->connection_type) names.push_back(*edge->connection_type);
    if (names.empty()) continue;
    if (std::all_of(names.begin(), names.end(), [&](const std::string& type) {
          return type_always_reaches(metadata, type, edge->direction, *far->node_type);
        }))
      edge->skip_target_type_check = true;
  }
}

void mark_match(MatchClause& match, const dir_graph::ConnectionTypeMetadata& metadata) {
  for (Pattern& pattern : match.patterns) mark_pattern(pattern, metadata);
}

}  // namespace

void mark_skip_target_type_check(Plan& query, const PassContext& context) {
  const auto& metadata = context.graph.connection_type_metadata();
  if (!metadata || metadata->empty()) return;
  for (PlanStep& clause : query.steps) {
    if (auto* match = clause.as<MatchClause>()) mark_match(*match, *metadata);
    if (auto* optional = clause.as<OptionalMatchClause>()) mark_match(optional->match, *metadata);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
