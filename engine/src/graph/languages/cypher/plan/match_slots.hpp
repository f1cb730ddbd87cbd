#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "graph/languages/cypher/parser/records.hpp"

// Where a pattern's matches keep their bindings. A match holds no name text: each binding sits under its
// slot, the position of the pattern element that first names the variable, so a variable named twice in one
// pattern (`(a)-->(b)-->(a)`) has one slot, and an unnamed variable-length relationship whose path is kept has
// the slot of its own element. The slots follow from the pattern alone, so the matcher and the operator that
// makes rows from its matches agree on them without handing a table between them.
namespace tessel::graph::languages::cypher {

using MatchSlot = std::uint32_t;

// The slot of the variable of `pattern.elements[element]` (of the element itself when it names none).
MatchSlot match_slot(const Pattern& pattern, std::size_t element);

// The name a variable-length relationship list without a variable is bound under in a row, when its path is
// needed; `node_position` is the element of the node after it.
std::string anonymous_path_name(std::size_t node_position);

// The names of a pattern's slots, so that no match is read by its text: made once for each pattern of a kept
// MATCH when its plan is final (step_match_names.hpp), or by an operator for a pattern no plan keeps. The names
// are views into the pattern, which must outlive the table; only the names of unnamed variable-length
// relationships are owned. Not copyable: a copy's views would point into the original's owned names.
class MatchNames {
 public:
  MatchNames() = default;  // of a pattern without elements
  explicit MatchNames(const Pattern& pattern);
  MatchNames(const MatchNames&) = delete;
  MatchNames& operator=(const MatchNames&) = delete;
  MatchNames(MatchNames&&) noexcept = default;
  MatchNames& operator=(MatchNames&&) noexcept = default;
  // match_slot of the pattern's element, kept.
  MatchSlot slot_of_element(std::size_t element) const noexcept { return slots_[element]; }
  // match_slot of every element, by element.
  std::span<const MatchSlot> slots() const noexcept { return slots_; }
  // The name rows hold the binding at `slot` under; `slot` is one the pattern's matches use.
  std::string_view name_of(MatchSlot slot) const noexcept { return names_[slot]; }
  // The slot the pattern gives the variable `name`, none when no element names it.
  std::optional<MatchSlot> slot_of(std::string_view name) const;

 private:
  // By element: its variable, the anonymous path name, or empty. Patterns are short: no heap below eight.
  absl::InlinedVector<std::string_view, 8> names_;
  absl::InlinedVector<MatchSlot, 8> slots_;  // by element
  // The anonymous path names the views point into: a vector, whose buffer (and with it each string's own
  // characters) stays put when the table moves; sized before the first view is taken.
  std::vector<std::string> anonymous_;
};

}  // namespace tessel::graph::languages::cypher
