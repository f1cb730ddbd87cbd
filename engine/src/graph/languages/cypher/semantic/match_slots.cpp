/*
 * Numbers the bindings of a pattern's matches and tabulates the name of each slot. `match_slot`
 * works from the pattern alone, while the `MatchNames` constructor runs it once per element and
 * stores the results in three arrays indexed by element position. `describes` compares another
 * pattern with those arrays, so one table can serve several patterns.
 */
#include "graph/languages/cypher/semantic/match_slots.hpp"

#include <variant>

namespace tessel::graph::languages::cypher {

namespace {

const std::optional<std::string>& element_variable(const PatternElement& element) {
  if (const auto* node = std::get_if<NodePattern>(&element.v)) return node->variable;
  return std::get<EdgePattern>(element.v).variable;
}

bool is_anonymous_var_length(const PatternElement& element) {
  const auto* edge = std::get_if<EdgePattern>(&element.v);
  return edge != nullptr && !edge->variable && edge->var_length;
}

}  // namespace

MatchSlot match_slot(const Pattern& pattern, std::size_t element) {
  const std::optional<std::string>& variable = element_variable(pattern.elements[element]);
  if (!variable) return static_cast<MatchSlot>(element);
  // In `(a)-->(b)-->(a)` the elements are a, edge, b, edge, a, so element 4 finds its name at
  // element 0 and gets slot 0. The scan runs from the front, so every repeat of a name gets the
  // same slot.
  for (std::size_t earlier = 0; earlier < element; ++earlier) {
    const std::optional<std::string>& other = element_variable(pattern.elements[earlier]);
    if (other && *other == *variable) return static_cast<MatchSlot>(earlier);
  }
  return static_cast<MatchSlot>(element);
}

std::string anonymous_path_name(std::size_t node_position) { return "__anon_vlpath_" + std::to_string(node_position); }

// The three arrays grow together, one entry per element, so index i means the same element in
// each. Repeated variables store their name again under their own index, but their slot points to
// the first one.
MatchNames::MatchNames(const Pattern& pattern) {
  const std::size_t count = pattern.elements.size();
  names_.reserve(count);
  namings_.reserve(count);
  slots_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const PatternElement& element = pattern.elements[i];
    const MatchSlot slot = match_slot(pattern, i);
    slots_.push_back(slot);
    if (const std::optional<std::string>& variable = element_variable(element)) {
      names_.push_back(*variable);
      namings_.push_back(Naming::Variable);
    } else if (is_anonymous_var_length(element)) {
      // The number is the position of the node after the relationship: an unnamed variable-length
      // edge at element 1 is called `__anon_vlpath_2`.
      names_.push_back(anonymous_path_name(i + 1));
      namings_.push_back(Naming::AnonymousPath);
    } else {
      names_.emplace_back();
      namings_.push_back(Naming::Unnamed);
    }
    // A slot of its own whose name an earlier slot holds already.
    if (slot == i && !names_[i].empty())
      for (std::size_t earlier = 0; earlier < i; ++earlier)
        if (slots_[earlier] == earlier && names_[earlier] == names_[i]) distinct_names_ = false;
  }
}

// The first hit is the answer because a variable's slot is its earliest element. Elements without
// a name are skipped, so an empty `name` finds nothing.
std::optional<MatchSlot> MatchNames::slot_of(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (!names_[i].empty() && names_[i] == name) return static_cast<MatchSlot>(i);
  return std::nullopt;
}

bool MatchNames::describes(const Pattern& pattern) const {
  if (pattern.elements.size() != names_.size()) return false;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const PatternElement& element = pattern.elements[i];
    if (const std::optional<std::string>& variable = element_variable(element)) {
      // The kind is checked besides the text, so a variable spelt like an anonymous path name is
      // not taken for one. Anonymous names need no text comparison, as they follow from the
      // position.
      if (namings_[i] != Naming::Variable || *variable != names_[i]) return false;
    } else if (namings_[i] != (is_anonymous_var_length(element) ? Naming::AnonymousPath : Naming::Unnamed)) {
      return false;
    }
  }
  return true;
}

}  // namespace tessel::graph::languages::cypher
