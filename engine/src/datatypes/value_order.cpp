// The total order and structural equality of values, and the kind names.
#include <algorithm>
#include <array>
#include <cmath>

#include "datatypes/value.hpp"

namespace tessel::datatypes {
namespace {

// Indexed by the numeric value of ValueKind, so the names must stay in the order of that enum.
constexpr std::array<std::string_view, kValueKindCount> kKindNames = {
    "UniqueId", "Int64",        "Float64",   "String", "Boolean", "DateTime",  "Point",
    "Null",     "NodeRef",      "Duration",  "Node",   "Relationship", "Path", "List",
    "Map",      "Timestamp",    "LocalTime", "Time",   "ZonedDateTime"};

// Rank of each kind (indexed by tag) in the total order:
// Null < Boolean < UniqueId < Int64 < Float64 < String < DateTime < Duration < Point < NodeRef < List < Map
// < Node < Relationship < Path < Timestamp < LocalTime < Time < ZonedDateTime.
constexpr std::array<std::uint8_t, kValueKindCount> kTotalRank = {2, 3,  4,  5,  1,  6,  8,  0,  9, 7,
                                                                  12, 13, 14, 10, 11, 15, 16, 17, 18};

// Needs only operator<, and treats two values as equivalent when neither is less. Doubles that may
// be NaN must not come here directly, since NaN would then be equivalent to every number;
// float_total_cmp handles them.
template <typename T>
std::weak_ordering order_of(const T& a, const T& b) {
  return a < b ? std::weak_ordering::less : (b < a ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::weak_ordering cmp_strings(std::string_view a, std::string_view b) { return order_of(a, b); }

std::weak_ordering cmp_map(const PropMap& a, const PropMap& b) noexcept;
std::weak_ordering cmp_node(const NodeValue& a, const NodeValue& b) noexcept;
std::weak_ordering cmp_rel(const RelValue& a, const RelValue& b) noexcept;

// Lexicographic order: the first differing pair decides, and if one sequence is a prefix of the
// other, the shorter is less. So [1, 2] < [1, 2, 0] < [1, 3]. With an empty side the loop does not
// run and the pointers are never read.
template <typename T, typename Cmp>
std::weak_ordering cmp_sequence(const T* a, std::size_t na, const T* b, std::size_t nb, Cmp cmp) {
  const std::size_t n = std::min(na, nb);
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = cmp(a[i], b[i]); c != 0) return c;
  }
  return order_of(na, nb);
}

std::weak_ordering cmp_map(const PropMap& a, const PropMap& b) noexcept {
  // Shared storage settles the result without a walk. This is sound because each value, NaN
  // included, is equivalent to itself under this order.
  if (a.shares_entries_with(b)) return std::weak_ordering::equivalent;
  // Entries are compared pairwise in key order, key before value. {a:1, b:9} sorts before {a:1,
  // c:0}, since b < c decides before the values 9 and 0 are looked at.
  return cmp_sequence(a.begin(), a.size(), b.begin(), b.size(), [](const PropMap::Entry& x, const PropMap::Entry& y) {
    if (auto c = cmp_strings(x.first, y.first); c != 0) return c;
    return x.second.cmp(y.second);
  });
}

std::weak_ordering cmp_labels(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return cmp_sequence(a.data(), a.size(), b.data(), b.size(),
                      [](const std::string& x, const std::string& y) { return cmp_strings(x, y); });
}

// The id usually decides, but two copies of one node can carry different labels or properties, so
// these are compared as well. Labels count in their stored order: [A, B] and [B, A] differ.
std::weak_ordering cmp_node(const NodeValue& a, const NodeValue& b) noexcept {
  if (auto c = order_of(a.id, b.id); c != 0) return c;
  if (auto c = cmp_labels(a.labels, b.labels); c != 0) return c;
  return cmp_map(a.properties, b.properties);
}

std::weak_ordering cmp_rel(const RelValue& a, const RelValue& b) noexcept {
  if (auto c = order_of(a.id, b.id); c != 0) return c;
  if (auto c = order_of(a.start_id, b.start_id); c != 0) return c;
  if (auto c = order_of(a.end_id, b.end_id); c != 0) return c;
  if (auto c = cmp_strings(a.rel_type, b.rel_type); c != 0) return c;
  return cmp_map(a.properties, b.properties);
}

// All nodes, including their number, are settled before any relationship is looked at.
std::weak_ordering cmp_path(const PathValue& a, const PathValue& b) noexcept {
  if (auto c = cmp_sequence(a.nodes.data(), a.nodes.size(), b.nodes.data(), b.nodes.size(), cmp_node); c != 0)
    return c;
  return cmp_sequence(a.rels.data(), a.rels.size(), b.rels.data(), b.rels.size(), cmp_rel);
}

}  // namespace

// The array access is unchecked, so kind must be a real enumerator.
std::string_view value_kind_name(ValueKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Makes doubles totally ordered, which plain < does not because of NaN. Zeros of either sign are
// equivalent, as neither is less than the other.
std::weak_ordering float_total_cmp(double a, double b) noexcept {
  const bool nan_a = std::isnan(a);
  const bool nan_b = std::isnan(b);
  // Compares the two flags, with false < true: NaN against infinity is (true, false), hence
  // greater, and two NaNs are equivalent. NaN therefore sorts after every number.
  if (nan_a || nan_b) return order_of(nan_a, nan_b);
  return order_of(a, b);
}

// Recurses through lists, maps and graph elements. An equivalent result does not mean identical
// contents: zoned values ignore their zone, for example.
std::weak_ordering Value::cmp(const Value& other) const noexcept {
  // Different kinds are ordered by rank alone, with no numeric conversion: Int64 has rank 3 and
  // Float64 rank 4, so the integer 9 sorts before the float 1.0.
  if (kind() != other.kind()) return order_of(kTotalRank[tag()], kTotalRank[other.tag()]);
  switch (kind()) {
    case ValueKind::UniqueId: return order_of(as_unique_id(), other.as_unique_id());
    case ValueKind::Int64: return order_of(as_int64(), other.as_int64());
    case ValueKind::Float64: return float_total_cmp(as_float64(), other.as_float64());
    case ValueKind::String: return cmp_strings(as_string(), other.as_string());
    case ValueKind::Boolean: return order_of(as_boolean(), other.as_boolean());
    case ValueKind::DateTime: return order_of(as_date(), other.as_date());
    case ValueKind::Point: {
      if (auto c = float_total_cmp(as_point().lat, other.as_point().lat); c != 0) return c;
      return float_total_cmp(as_point().lon, other.as_point().lon);
    }
    case ValueKind::Null: return std::weak_ordering::equivalent;
    case ValueKind::NodeRef: return order_of(as_node_ref(), other.as_node_ref());
    case ValueKind::Duration: return order_of(as_duration(), other.as_duration());
    case ValueKind::Node: return cmp_node(as_node(), other.as_node());
    case ValueKind::Relationship: return cmp_rel(as_relationship(), other.as_relationship());
    case ValueKind::Path: return cmp_path(as_path(), other.as_path());
    case ValueKind::List: {
      const List& a = as_list();
      const List& b = other.as_list();
      return cmp_sequence(a.data(), a.size(), b.data(), b.size(),
                          [](const Value& x, const Value& y) { return x.cmp(y); });
    }
    case ValueKind::Map: return cmp_map(as_map(), other.as_map());
    case ValueKind::Timestamp: return order_of(as_timestamp(), other.as_timestamp());
    case ValueKind::LocalTime: return order_of(as_local_time(), other.as_local_time());
    // Times compare after normalising to UTC, so 12:00 at +02:00 is equivalent to 10:00 at +00:00.
    case ValueKind::Time: return order_of(as_time().utc_nanos(), other.as_time().utc_nanos());
    case ValueKind::ZonedDateTime: return order_of(as_zoned().utc, other.as_zoned().utc);
  }
  return std::weak_ordering::equivalent;
}

// Must give the same answer as cmp() == 0, and values equal here must feed equal words to
// ValueHashFeed, or hashed containers would miss them. A change to one of the three has to be
// carried into the others.
bool Value::eq(const Value& other) const noexcept {
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case ValueKind::UniqueId: return as_unique_id() == other.as_unique_id();
    case ValueKind::Int64: return as_int64() == other.as_int64();
    // Plain == would make a NaN unequal to itself, so a NaN key could never be found again.
    case ValueKind::Float64: return float_total_cmp(as_float64(), other.as_float64()) == 0;
    case ValueKind::String: return as_string() == other.as_string();
    case ValueKind::Boolean: return as_boolean() == other.as_boolean();
    case ValueKind::DateTime: return as_date() == other.as_date();
    case ValueKind::Null: return true;
    case ValueKind::NodeRef: return as_node_ref() == other.as_node_ref();
    case ValueKind::Duration: return as_duration() == other.as_duration();
    case ValueKind::List: {
      const List& a = as_list();
      const List& b = other.as_list();
      // Unlike cmp, equality can reject on size before touching an element.
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].eq(b[i])) return false;
      return true;
    }
    case ValueKind::Map: return as_map().eq(other.as_map());
    case ValueKind::Timestamp: return as_timestamp() == other.as_timestamp();
    case ValueKind::LocalTime: return as_local_time() == other.as_local_time();
    case ValueKind::Time: return as_time().utc_nanos() == other.as_time().utc_nanos();
    case ValueKind::ZonedDateTime: return as_zoned().utc == other.as_zoned().utc;
    // These kinds have no shortcut of their own; cmp already compares every field that matters,
    // with NaN coordinates equal to each other.
    case ValueKind::Point:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path: return cmp(other) == 0;
  }
  return false;
}

// Searches nested values depth first and stops at the first NaN. Empty containers give false, as
// any_of does on an empty range.
bool value_contains_nan(const Value& value) noexcept {
  auto map_has_nan = [](const PropMap& map) {
    return std::any_of(map.begin(), map.end(), [](const PropMap::Entry& e) { return value_contains_nan(e.second); });
  };
  // Of a node or relationship only the properties need a search, since ids, labels and types
  // cannot hold a double.
  auto node_has_nan = [&](const NodeValue& n) { return map_has_nan(n.properties); };
  auto rel_has_nan = [&](const RelValue& r) { return map_has_nan(r.properties); };
  switch (value.kind()) {
    case ValueKind::Float64: return std::isnan(value.as_float64());
    case ValueKind::Point: return std::isnan(value.as_point().lat) || std::isnan(value.as_point().lon);
    case ValueKind::List: return std::any_of(value.as_list().begin(), value.as_list().end(), value_contains_nan);
    case ValueKind::Map: return map_has_nan(value.as_map());
    case ValueKind::Node: return node_has_nan(value.as_node());
    case ValueKind::Relationship: return rel_has_nan(value.as_relationship());
    case ValueKind::Path: {
      const PathValue& p = value.as_path();
      return std::any_of(p.nodes.begin(), p.nodes.end(), node_has_nan) ||
             std::any_of(p.rels.begin(), p.rels.end(), rel_has_nan);
    }
    // The remaining kinds carry no floating-point part; a Duration, for one, is made of integers.
    default: return false;
  }
}

}  // namespace tessel::datatypes
