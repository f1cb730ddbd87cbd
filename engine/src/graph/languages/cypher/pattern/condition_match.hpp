#pragma once

#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/plan/element_conditions.hpp"

// The test of one stored property value against one condition of a pattern element (element_conditions.hpp):
// equalities, IN lists, bounds and ranges, text predicates and the null-or wrapper. Everything here is
// read-only and allocates nothing, so node scans may call it per node from any thread.
namespace tessel::graph::languages::cypher::pattern {

// Whether a text has the shape of a date: at least 8 bytes with a leading ASCII digit, and '-' or '/'
// among bytes 2 to 5, or exactly 8 ASCII digits. Such a text may equal a stored date, so it is never
// compared as plain bytes.
bool text_looks_like_date(std::string_view text) noexcept;

// The condition itself when it can be tested on raw text (StartsWith, Contains, EndsWith, or Equals with a
// text that does not look like a date); null otherwise.
const ElementCondition* as_string_predicate(const ElementCondition& condition) noexcept;

// A text predicate (one that `as_string_predicate` accepts) against a stored text. Any other condition is
// an internal fault.
bool string_predicate_matches(const ElementCondition& condition, std::string_view text);

// A stored value against a condition. Null passes only a null-or condition.
bool property_value_matches(const datatypes::Value& value, const ElementCondition& condition);

}  // namespace tessel::graph::languages::cypher::pattern
