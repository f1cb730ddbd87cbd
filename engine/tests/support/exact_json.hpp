#pragma once

#include <gmock/gmock.h>

#include <cstddef>
#include <ostream>

#include <nlohmann/json.hpp>

namespace tessel::testing {

// Whether two JSON trees are the same down to each value's kind: nlohmann's == takes 1, 1u and 1.0 for one
// another, and the saved forms and the readers of parse records tell them apart.
inline bool same_json_kinds_and_values(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json_kinds_and_values(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
      if (left.key() != right.key() || !same_json_kinds_and_values(left.value(), right.value())) return false;
    }
    return true;
  }
  return a == b;
}

// Matches a JSON tree (or anything a tree is built from, such as an object or array of one) that is the
// expected one down to the kind of every number.
MATCHER_P(IsExactJson, expected, "is " + nlohmann::json(expected).dump() + " with the same kinds") {
  return same_json_kinds_and_values(nlohmann::json(arg), nlohmann::json(expected));
}

}  // namespace tessel::testing
