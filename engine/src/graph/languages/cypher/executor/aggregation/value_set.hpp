#pragma once

#include "hashing/flat_hash.hpp"

#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

// Value equality of grouping and DISTINCT: same kind required (Int64 1 and Float64 1.0 differ), Null equals
// Null, every NaN equals every NaN, -0.0 equals 0.0. The hash agrees with it.
struct ValueKeyEq {
  bool operator()(const datatypes::Value& a, const datatypes::Value& b) const noexcept { return a.eq(b); }
};

using ValueSet = hashing::FlatHashSet<datatypes::Value, datatypes::ValueHashFx, ValueKeyEq>;

}  // namespace tessel::graph::languages::cypher::executor::aggregation
