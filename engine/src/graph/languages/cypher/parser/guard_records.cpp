#include "graph/languages/cypher/parser/guard_records.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher {

void merge_guard_template(GuardTemplate& into, const GuardTemplate& from) {
  for (const auto& node : from.nodes) {
    const bool held = std::any_of(into.nodes.begin(), into.nodes.end(),
                                  [&](const NodeGuard& g) { return g.label == node.label; });
    if (!held) into.nodes.push_back(node);
  }
  for (const auto& edge : from.edges) {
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

namespace rel_predicate {
bool And::operator==(const And&) const = default;
bool Or::operator==(const Or&) const = default;
Not::Not(RelEdgePredicate p) : member(std::make_unique<RelEdgePredicate>(std::move(p))) {}
Not::Not(const Not& other)
    : member(other.member ? std::make_unique<RelEdgePredicate>(*other.member) : nullptr) {}
Not& Not::operator=(const Not& other) {
  if (this != &other) member = other.member ? std::make_unique<RelEdgePredicate>(*other.member) : nullptr;
  return *this;
}
Not::~Not() = default;
bool Not::operator==(const Not& other) const {
  return member == other.member || (member && other.member && *member == *other.member);
}
}  // namespace rel_predicate

}  // namespace tessel::graph::languages::cypher
