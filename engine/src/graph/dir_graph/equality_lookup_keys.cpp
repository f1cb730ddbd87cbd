/*
 * Expands one value into the values an equality lookup has to try, since equal values can be of
 * different kinds, such as an integer, a float and a unique id. The answer has three forms: a list
 * of keys, an empty list for null or NaN, which equal nothing, and no list at all when the keys
 * cannot be listed here. A separate helper drops repeated node indices, which lists gathered under
 * several keys can contain.
 */
#include "graph/dir_graph/equality_lookup_keys.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/text_dates.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;
using datatypes::ValueKind;

// One past the largest unique id, which is 32 bits wide; the narrowing casts below are made only
// under this bound.
constexpr std::int64_t kUniqueIdEnd = std::int64_t{1} << 32;

datatypes::ZonedDateTime utc_zoned(const LocalDateTime& t) { return datatypes::ZonedDateTime{t, {}, 0}; }

bool at_midnight(const LocalDateTime& t) { return t.secs == 0 && t.frac == 0; }

// The caller has already added the integer itself. 7 adds 7.0 and unique id 7, while -7 adds only
// -7.0.
void add_integer_forms(std::vector<Value>& keys, std::int64_t i) {
  keys.push_back(Value::float64(static_cast<double>(i)));
  if (i >= 0 && i < kUniqueIdEnd) keys.push_back(Value::unique_id(static_cast<std::uint32_t>(i)));
}

// A date-like text is at least 8 characters long and starts with a digit.
bool temporal_text(std::string_view s) { return s.size() >= 8 && s[0] >= '0' && s[0] <= '9'; }

void add_text_forms(std::vector<Value>& keys, const std::string& s) {
  keys.push_back(Value::string("[\"" + s + "\"]"));
  // The size test makes sure that the two marks do not overlap: `["]` starts and ends with them
  // through one shared quote, and its length of 3 less 4 would wrap. `["ab"]` gives `ab`.
  if (s.size() >= 4 && s.starts_with("[\"") && s.ends_with("\"]")) {
    keys.push_back(Value::string(s.substr(2, s.size() - 4)));
  }
  if (!temporal_text(s)) return;
  const Value text = Value::string(s);
  std::vector<Value> candidates;
  if (auto date = datatypes::date_from_comparison_text(s)) {
    candidates.push_back(Value::date(*date));
    candidates.push_back(Value::timestamp(LocalDateTime{*date, 0, 0}));
  }
  if (auto datetime = datatypes::datetime_from_comparison_text(s)) candidates.push_back(Value::timestamp(*datetime));
  std::vector<Value> added;
  for (Value& candidate : candidates) {
    // Parsing alone is not enough: a candidate becomes a key only when the value comparison itself
    // calls it equal to the text.
    if (datatypes::value_partial_cmp(candidate, text) != std::partial_ordering::equivalent) continue;
    bool repeated = false;
    // When both parsers yield the same midnight timestamp, it is added once.
    for (const Value& earlier : added) repeated = repeated || earlier.eq(candidate);
    if (repeated) continue;
    added.push_back(candidate);
    keys.push_back(std::move(candidate));
  }
}

}  // namespace

std::optional<std::vector<Value>> equality_lookup_keys(const Value& value) {
  std::vector<Value> keys;
  if (value.is_null()) return keys;
  // Room for every form a value expands to (a text spelling a date has the most), allocated once.
  keys.reserve(5);
  switch (value.kind()) {
    case ValueKind::UniqueId:
      keys.push_back(value);
      keys.push_back(Value::int64(value.as_unique_id()));
      keys.push_back(Value::float64(value.as_unique_id()));
      return keys;
    case ValueKind::Int64: {
      const std::int64_t i = value.as_int64();
      // Taking the magnitude as a double avoids negating the smallest 64-bit integer, which would
      // overflow.
      if (std::fabs(static_cast<double>(i)) >= kExactIndexNumberLimit) return std::nullopt;
      keys.push_back(value);
      add_integer_forms(keys, i);
      return keys;
    }
    case ValueKind::Float64: {
      const double f = value.as_float64();
      if (std::isnan(f)) return keys;
      if (std::isinf(f) || std::fabs(f) >= kExactIndexNumberLimit) return std::nullopt;
      keys.push_back(value);
      // 2.5 has no integer form and stays the only key; 2.0 goes on to add integer 2 and unique id
      // 2.
      if (std::trunc(f) != f) return keys;
      const auto i = static_cast<std::int64_t>(f);
      keys.push_back(Value::int64(i));
      if (i >= 0 && i < kUniqueIdEnd) keys.push_back(Value::unique_id(static_cast<std::uint32_t>(i)));
      return keys;
    }
    case ValueKind::Boolean: keys.push_back(value); return keys;
    case ValueKind::String:
      keys.push_back(value);
      add_text_forms(keys, value.as_string());
      return keys;
    case ValueKind::DateTime: {
      const LocalDateTime midnight{value.as_date(), 0, 0};
      keys.push_back(value);
      keys.push_back(Value::timestamp(midnight));
      keys.push_back(Value::zoned(utc_zoned(midnight)));
      return keys;
    }
    case ValueKind::Timestamp: {
      const LocalDateTime& t = value.as_timestamp();
      keys.push_back(value);
      keys.push_back(Value::zoned(utc_zoned(t)));
      // A plain date stands for its midnight, so a timestamp at 00:00:00 adds its date and one at
      // 00:00:01 does not.
      if (at_midnight(t)) keys.push_back(Value::date(t.date));
      return keys;
    }
    case ValueKind::ZonedDateTime: {
      const LocalDateTime& t = value.as_zoned().utc;
      keys.push_back(value);
      keys.push_back(Value::timestamp(t));
      if (at_midnight(t)) keys.push_back(Value::date(t.date));
      return keys;
    }
    // A kind without a case gives no list, as a number at the limit does; an empty list would
    // claim that nothing can equal it.
    default: return std::nullopt;
  }
}

void dedup_node_ids(NodeList& nodes) {
  // Short lists (the usual lookup answer) are checked in place, without a set to allocate.
  constexpr std::size_t kLinearLimit = 32;
  if (nodes.size() <= kLinearLimit) {
    std::size_t kept = 0;
    for (NodeIndex node : nodes) {
      if (std::find(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(kept), node) ==
          nodes.begin() + static_cast<std::ptrdiff_t>(kept)) {
        // Writing during the walk works because `kept` never passes the element being read: 4, 7,
        // 4, 9 becomes 4, 7, 9.
        nodes[kept++] = node;
      }
    }
    nodes.resize(kept);
    return;
  }
  hashing::FlatHashSet<NodeIndex> seen;
  seen.reserve(nodes.size());
  // Insertion reports whether the index was new, so the first occurrence stays and the order is
  // that of the short case.
  std::erase_if(nodes, [&](NodeIndex node) { return !seen.insert(node).second; });
}

// The shape test comes first, so a text that is too short or lacks a leading digit never reaches
// the parser.
bool parses_as_datetime_or_date(std::string_view text) {
  return temporal_text(text) && datatypes::datetime_from_comparison_text(text).has_value();
}

}  // namespace tessel::graph::dir_graph
