#pragma once

#include <optional>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/layer_stack.hpp"

namespace tessel::graph::dir_graph {

// 2^53: from this magnitude on a double no longer holds every integer, so numbers there cannot be matched
// across their integer and floating forms through index keys.
inline constexpr double kExactIndexNumberLimit = 9007199254740992.0;

// The keys under which a value equal to `value` may be stored in an equality or composite index, the value
// itself first: numbers in their UniqueId, Int64 and Float64 forms, dates and date-times in their other
// temporal forms, a text also as its one-element list text and as the date it spells. Empty for Null and
// NaN (nothing equals them); none for kinds that cannot be looked up by equality and for numbers of
// magnitude 2^53 or more, whose equal forms cannot all be listed exactly.
std::optional<std::vector<datatypes::Value>> equality_lookup_keys(const datatypes::Value& value);

// Removes repeated node indices in place, keeping the first occurrence of each in order.
void dedup_node_ids(NodeList& nodes);

// Whether a text reads as a date-time ("%Y-%m-%dT%H:%M:%S") or a date in one of the accepted date forms.
bool parses_as_datetime_or_date(std::string_view text);

// Whether a value is a date-time in one of its stored forms (date-time, timestamp, zoned date-time); an index
// lookup of one must also find texts that spell it.
inline bool is_date_time_value(const datatypes::Value& value) {
  return value.is(datatypes::ValueKind::DateTime) || value.is(datatypes::ValueKind::Timestamp) ||
         value.is(datatypes::ValueKind::ZonedDateTime);
}

}  // namespace tessel::graph::dir_graph
