/*
 * Gives pattern elements their slots and names. An element's slot is the position where its
 * variable first appears, so repeated variables share one, and the name list runs parallel to the
 * elements so that a name's first position is also its slot.
 */
#include "graph/languages/cypher/pattern/match_slots.hpp"

#include <variant>

namespace tessel::graph::languages::cypher::pattern {

namespace {

const std::optional<std::string>& element_variable(const PatternElement& element) {
  if (const auto* node = std::get_if<NodePattern>(&element.v)) return node->variable;
  return std::get<EdgePattern>(element.v).variable;
}

}  // namespace

// In (a)-[r]->(b)-[s]->(a) the elements are 0 to 4, and the last one gets slot 0. An element
// without a variable keeps its own position.
MatchSlot match_slot(const Pattern& pattern, std::size_t element) {
  const std::optional<std::string>& variable = element_variable(pattern.elements[element]);
  if (!variable) return static_cast<MatchSlot>(element);
  for (std::size_t earlier = 0; earlier < element; ++earlier) {
    const std::optional<std::string>& other = element_variable(pattern.elements[earlier]);
    if (other && *other == *variable) return static_cast<MatchSlot>(earlier);
  }
  return static_cast<MatchSlot>(element);
}

std::string anonymous_path_name(std::size_t node_position) { return "__anon_vlpath_" + std::to_string(node_position); }

MatchNames::MatchNames(const Pattern& pattern) {
  names_.reserve(pattern.elements.size());
  slots_.reserve(pattern.elements.size());
  for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
    const PatternElement& element = pattern.elements[i];
    slots_.push_back(match_slot(pattern, i));
    if (const std::optional<std::string>& variable = element_variable(element)) {
      names_.push_back(*variable);
    } else if (const auto* edge = std::get_if<EdgePattern>(&element.v); edge != nullptr && edge->var_length) {
      // Numbered by the element after the relationship: an unnamed variable-length one at position
      // 1 becomes `__anon_vlpath_2`.
      names_.push_back(anonymous_path_name(i + 1));
    } else {
      names_.emplace_back();
    }
  }
}

// Elements left unnamed hold an empty string and are skipped, so an empty name finds no slot.
std::optional<MatchSlot> MatchNames::slot_of(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (!names_[i].empty() && names_[i] == name) return static_cast<MatchSlot>(i);
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::pattern
