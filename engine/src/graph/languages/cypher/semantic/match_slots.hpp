#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The names of a pattern's slots, so that no match is read by its text: kept for the patterns of a statement's
// MATCH steps with the parsed statement (match_names_store.hpp), or made by an operator for a pattern no plan
// keeps. The table owns its names and follows from what each element names alone, so it serves every pattern
// that names its elements alike (`describes`), whichever plan holds that pattern.
class MatchNames {
 public:
  MatchNames() = default;  // of a pattern without elements
  explicit MatchNames(const Pattern& pattern);
  // match_slot of the pattern's element, kept.
  MatchSlot slot_of_element(std::size_t element) const noexcept { return slots_[element]; }
  // match_slot of every element, by element.
  std::span<const MatchSlot> slots() const noexcept { return slots_; }
  // The name rows hold the binding at `slot` under; `slot` is one the pattern's matches use.
  std::string_view name_of(MatchSlot slot) const noexcept { return names_[slot]; }
  // The slot the pattern gives the variable `name`, none when no element names it.
  std::optional<MatchSlot> slot_of(std::string_view name) const;
  // No two slots are bound under one name. Only a variable spelt as an unnamed path's name breaks it: a row
  // writer then looks each name up in the row it writes.
  bool distinct_names() const noexcept { return distinct_names_; }
  // Whether `pattern` names its elements as the pattern the table was made from did, element by element, so
  // that the table made from it would equal this one.
  bool describes(const Pattern& pattern) const;

 private:
  // What an element gives its slot's name: its variable, the anonymous path name, or nothing.
  enum class Naming : std::uint8_t { Unnamed, Variable, AnonymousPath };

  // By element: its variable, the anonymous path name, or empty. Patterns are short: no heap below eight
  // elements, and names up to the string's own buffer.
  absl::InlinedVector<std::string, 8> names_;
  absl::InlinedVector<Naming, 8> namings_;  // by element
  absl::InlinedVector<MatchSlot, 8> slots_;  // by element
  bool distinct_names_ = true;
};

}  // namespace tessel::graph::languages::cypher
