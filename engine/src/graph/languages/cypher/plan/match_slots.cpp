/*
 * Gives each element of a pattern its slot number and keeps the row names that go with the slots.
 * match_slot searches the earlier elements for the same variable; the MatchNames constructor calls
 * it for each element and fills names_ and slots_ in step, so both are indexed by element
 * position. slot_of searches from the front and so agrees with match_slot on a repeated name.
 */
#include "graph/languages/cypher/plan/match_slots.hpp"

#include <algorithm>
#include <variant>

namespace tessel::graph::languages::cypher {

namespace {

const std::optional<std::string>& element_variable(const PatternElement& element) {
  if (const auto* node = std::get_if<NodePattern>(&element.v)) return node->variable;
  return std::get<EdgePattern>(element.v).variable;
}

}  // namespace

MatchSlot match_slot(const Pattern& pattern, std::size_t element) {
  const std::optional<std::string>& variable = element_variable(pattern.elements[element]);
  if (!variable) return static_cast<MatchSlot>(element);
  for (std::size_t earlier = 0; earlier < element; ++earlier) {
    const std::optional<std::string>& other = element_variable(pattern.elements[earlier]);
    // In (a)-->(b)-->(a), element 4 meets its own name at element 0 and takes slot 0.
    if (other && *other == *variable) return static_cast<MatchSlot>(earlier);
  }
  return static_cast<MatchSlot>(element);
}

std::string anonymous_path_name(std::size_t node_position) { return "__anon_vlpath_" + std::to_string(node_position); }

namespace {

bool is_anonymous_var_length(const PatternElement& element) {
  const auto* edge = std::get_if<EdgePattern>(&element.v);
  return edge != nullptr && !edge->variable && edge->var_length;
}

}  // namespace

MatchNames::MatchNames(const Pattern& pattern) {
  const std::size_t count = pattern.elements.size();
  names_.reserve(count);
  slots_.reserve(count);
  // Reserved in full first: no view may be taken into a buffer that later grows.
  anonymous_.reserve(static_cast<std::size_t>(
      std::count_if(pattern.elements.begin(), pattern.elements.end(), is_anonymous_var_length)));
  for (std::size_t i = 0; i < count; ++i) {
    const PatternElement& element = pattern.elements[i];
    slots_.push_back(match_slot(pattern, i));
    if (const std::optional<std::string>& variable = element_variable(element)) {
      names_.push_back(*variable);
    } else if (is_anonymous_var_length(element)) {
      // The view is taken of the string already stored in anonymous_. An edge at element 1
      // precedes node 2, hence __anon_vlpath_2.
      names_.push_back(anonymous_.emplace_back(anonymous_path_name(i + 1)));
    } else {
      // An empty entry keeps later names at their element positions; slot_of passes over it.
      names_.emplace_back();
    }
  }
}

std::optional<MatchSlot> MatchNames::slot_of(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (!names_[i].empty() && names_[i] == name) return static_cast<MatchSlot>(i);
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher
