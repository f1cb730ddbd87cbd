#pragma once

#include <optional>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/plan/membership_set.hpp"

namespace tessel::graph::languages::cypher {

// `value IN set` three-valued (none stands for null), the answer a comparison with every member in turn
// would give: an empty set holds nothing, not even null; a null value is null; a miss is null when a member
// is null or a member compared as null. With an index a value costs one hash probe plus comparisons with
// the members its probe cannot decide (texts against temporals, members without a key).
std::optional<bool> membership_contains(const MembershipSet& set, const datatypes::Value& value);

}  // namespace tessel::graph::languages::cypher
