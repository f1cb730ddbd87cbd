#pragma once

#include <string>
#include <variant>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/plan/membership_set.hpp"
#include "graph/languages/cypher/parser/owned.hpp"

// The conditions a pattern element's matcher tests on one stored property: an equality made a plain value,
// and the forms the planner makes of WHERE conditions it moves into the element (membership, bounds, ranges,
// text matches, and a null-or wrapper).
namespace tessel::graph::languages::cypher {

struct ElementCondition;

namespace condition {
struct Equals {
  datatypes::Value value;
  bool operator==(const Equals&) const = default;
};
struct In {
  MembershipSet set;
  bool operator==(const In&) const = default;
};
template <int Tag>
struct Bound {
  datatypes::Value value;
  bool operator==(const Bound&) const = default;
};
using GreaterThan = Bound<0>;
using GreaterOrEqual = Bound<1>;
using LessThan = Bound<2>;
using LessOrEqual = Bound<3>;
struct Range {
  datatypes::Value lower;
  bool lower_inclusive = false;
  datatypes::Value upper;
  bool upper_inclusive = false;
  bool operator==(const Range&) const = default;
};
template <int Tag>
struct TextMatch {
  std::string text;
  bool operator==(const TextMatch&) const = default;
};
using StartsWith = TextMatch<0>;
using Contains = TextMatch<1>;
using EndsWith = TextMatch<2>;
// A null stored value, or one the inner condition accepts.
struct NullOr {
  Owned<ElementCondition> inner;
  bool operator==(const NullOr&) const;
};
}  // namespace condition

struct ElementCondition {
  std::variant<condition::Equals, condition::In, condition::GreaterThan, condition::GreaterOrEqual,
               condition::LessThan, condition::LessOrEqual, condition::Range, condition::StartsWith,
               condition::Contains, condition::EndsWith, condition::NullOr>
      v;
  bool operator==(const ElementCondition&) const = default;
};

inline bool condition::NullOr::operator==(const NullOr& other) const { return *inner == *other.inner; }

// The structural rendering: each form by its name and its fields.
void put(std::string& out, const ElementCondition& condition);

}  // namespace tessel::graph::languages::cypher
