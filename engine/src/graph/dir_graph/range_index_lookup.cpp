/*
 * Answers a range predicate from a property's range index by turning its bounds into runs of index
 * keys. Keys are ordered by kind first, while the predicate compares numbers of different kinds by
 * value, so one predicate may need several runs. `key_ranges` picks the runs by the kind of the
 * bounds, the index walks them in turn, and `within` tests every key found with the predicate's
 * own comparison. Throughout, no value means the index cannot answer, whereas an empty list is an
 * answer: nothing matches.
 */
#include "graph/dir_graph/range_index_lookup.hpp"

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <vector>

#include "datatypes/cypher_compare.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/index_predicates.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using Kind = RangeBound::Kind;

// One contiguous stretch of index keys in their total order; a predicate maps to zero or more of
// these.
struct KeyRange {
  RangeBound lower;
  RangeBound upper;
};

bool unbounded(const RangeBound& bound) { return bound.kind == Kind::Unbounded; }

bool is_number(const Value& value) {
  return value.is(ValueKind::UniqueId) || value.is(ValueKind::Int64) || value.is(ValueKind::Float64);
}

// Both sides of one kind (or open); at least one side bounded.
template <typename Test>
bool both_sides(const RangeBound& lower, const RangeBound& upper, Test test) {
  return (unbounded(lower) || test(lower.value)) && (unbounded(upper) || test(upper.value)) &&
         !(unbounded(lower) && unbounded(upper));
}

// A text that compares with an instant is read as one by the comparison, so keys of the instant kinds
// could match it: the string run alone would miss them.
bool compares_with_instants(const RangeBound& bound) {
  if (unbounded(bound)) return false;
  constexpr datatypes::Date kFirstDay{std::numeric_limits<std::int32_t>::min()};
  // One probe for each instant kind. What counts is whether the text has any order against the
  // probe, not which, so a single day is enough.
  const Value probes[] = {Value::date(kFirstDay), Value::timestamp(datatypes::LocalDateTime{kFirstDay, 0, 0}),
                          Value::zoned(datatypes::ZonedDateTime{datatypes::LocalDateTime{kFirstDay, 0, 0}, {}, 0})};
  for (const Value& probe : probes) {
    if (datatypes::value_partial_cmp(bound.value, probe) != std::partial_ordering::unordered) return true;
  }
  return false;
}

// Both sides must carry a value, since an unbounded side is not recognised here; `run_ranges`
// closes open sides first. Equal ends leave one key, and only if both are included.
bool range_not_empty(const KeyRange& range) {
  const auto order = range.lower.value.cmp(range.upper.value);
  return order < 0 || (order == 0 && range.lower.kind == Kind::Included && range.upper.kind == Kind::Included);
}

KeyRange null_range() { return {RangeBound::included(Value::null()), RangeBound::included(Value::null())}; }

// The ranges of one Boolean or String predicate: the Null keys first when the lower side is open, then the
// run of the kind between the bounds (open sides closed at the ends of the run).
std::vector<KeyRange> run_ranges(const RangeBound& lower, const RangeBound& upper, RangeBound run_start,
                                 RangeBound run_end) {
  std::vector<KeyRange> ranges;
  // An open lower side admits the Null keys as candidates; `within` then decides whether they
  // stay.
  if (unbounded(lower)) ranges.push_back(null_range());
  KeyRange main{unbounded(lower) ? std::move(run_start) : lower, unbounded(upper) ? std::move(run_end) : upper};
  // A bound at the end of its run can leave nothing: for booleans above true, the lower side is
  // true excluded and the closed upper side is true included, so the run is dropped.
  if (range_not_empty(main)) ranges.push_back(std::move(main));
  return ranges;
}

// Clamps before the cast, because converting a double outside the Int64 range is undefined. The
// upper test uses 2^63, as the largest Int64 has no exact double. NaN would pass both tests, so
// callers must rule it out, as `numeric_ranges` does.
std::int64_t saturating_int(double value) {
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value);
}

// The ranges of a numeric predicate: numbers compare by value across the three kinds, each of which forms
// its own run of keys; the integer runs take the integer bounds the doubles imply.
std::optional<std::vector<KeyRange>> numeric_ranges(const RangeBound& lower, const RangeBound& upper) {
  // The last branch takes the value for a Float64, which holds because `key_ranges` lets only
  // `is_number` values through.
  const auto as_double = [](const Value& value) {
    if (value.is(ValueKind::UniqueId)) return static_cast<double>(value.as_unique_id());
    if (value.is(ValueKind::Int64)) return static_cast<double>(value.as_int64());
    return value.as_float64();
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double lo = unbounded(lower) ? -inf : as_double(lower.value);
  const double hi = unbounded(upper) ? inf : as_double(upper.value);
  for (const RangeBound* bound : {&lower, &upper}) {
    // An open side stands as an infinity here and would fail the finiteness test meant for real
    // bounds.
    if (unbounded(*bound)) continue;
    const double value = bound == &lower ? lo : hi;
    // Beyond the limit, neighbouring integers can share one double, so a bound could no longer
    // tell them apart. The refusal also keeps the +1 and -1 below clear of overflow.
    if (!std::isfinite(value) || std::fabs(value) >= kExactIndexNumberLimit) return std::nullopt;
  }
  const bool lo_inclusive = lower.kind != Kind::Excluded;
  const bool hi_inclusive = upper.kind != Kind::Excluded;
  std::vector<KeyRange> ranges;
  // Contradictory bounds give an empty list, which is a full answer and spares the caller a scan.
  if (lo > hi || (lo == hi && (!lo_inclusive || !hi_inclusive))) return ranges;
  if (unbounded(lower)) ranges.push_back(null_range());
  // Rounds to the first integer inside the bound: from 2.5 upwards gives 3 whether included or
  // not, while above 3 excluded gives floor(3) + 1 = 4.
  const std::int64_t lo_i = unbounded(lower) ? std::numeric_limits<std::int64_t>::min()
                                             : (lo_inclusive ? saturating_int(std::ceil(lo)) : saturating_int(std::floor(lo)) + 1);
  // The mirror image: below 7 excluded gives ceil(7) - 1 = 6, and below 7.5 gives 8 - 1 = 7.
  const std::int64_t hi_i = unbounded(upper) ? std::numeric_limits<std::int64_t>::max()
                                             : (hi_inclusive ? saturating_int(std::floor(hi)) : saturating_int(std::ceil(hi)) - 1);
  // Bounds between two integers, such as 2.2 to 2.8, give lo_i = 3 and hi_i = 2: both integer runs
  // are skipped, yet the float run below is still walked.
  if (hi_i >= lo_i) {
    // Unique ids are unsigned 32-bit, so the bounds are clipped before the narrowing cast: -5 to
    // 10 becomes ids 0 to 10, and a range wholly below zero yields no id run.
    const std::int64_t id_lo = std::max<std::int64_t>(lo_i, 0);
    const std::int64_t id_hi = std::min<std::int64_t>(hi_i, std::numeric_limits<std::uint32_t>::max());
    if (id_lo <= id_hi) {
      ranges.push_back({RangeBound::included(Value::unique_id(static_cast<std::uint32_t>(id_lo))),
                        RangeBound::included(Value::unique_id(static_cast<std::uint32_t>(id_hi)))});
    }
    ranges.push_back({RangeBound::included(Value::int64(lo_i)), RangeBound::included(Value::int64(hi_i))});
  }
  const auto float_bound = [](double value, bool inclusive) {
    return inclusive ? RangeBound::included(Value::float64(value)) : RangeBound::excluded(Value::float64(value));
  };
  // Floats keep the unrounded bounds and their inclusiveness; an open side ends at an included
  // infinity, so infinite keys are reached too.
  ranges.push_back({float_bound(lo, lo_inclusive), float_bound(hi, hi_inclusive)});
  return ranges;
}

std::optional<std::vector<KeyRange>> key_ranges(const RangeBound& lower, const RangeBound& upper) {
  // With no bounds there is no kind to choose by, so one open range covers the whole index.
  if (unbounded(lower) && unbounded(upper)) return std::vector<KeyRange>{{lower, upper}};
  if (both_sides(lower, upper, [](const Value& v) { return v.is(ValueKind::Boolean); })) {
    return run_ranges(lower, upper, RangeBound::included(Value::boolean(false)),
                      RangeBound::included(Value::boolean(true)));
  }
  if (both_sides(lower, upper, [](const Value& v) { return v.is(ValueKind::String); })) {
    if (compares_with_instants(lower) || compares_with_instants(upper)) return std::nullopt;
    // Instants follow the texts in the order of keys: the first of them closes the run.
    return run_ranges(lower, upper, RangeBound::included(Value::string("")),
                      RangeBound::excluded(Value::date(datatypes::Date{std::numeric_limits<std::int32_t>::min()})));
  }
  if (both_sides(lower, upper, is_number)) return numeric_ranges(lower, upper);
  // Mixed kinds, such as a text against a number, and kinds without a run of their own end here.
  return std::nullopt;
}

// Whether a key lies within the bounds as the predicate's comparison sees it.
bool within(const Value& key, const RangeBound& lower, const RangeBound& upper) {
  if (!unbounded(lower)) {
    const auto order = datatypes::value_partial_cmp(key, lower.value);
    const bool ok = order == std::partial_ordering::greater ||
                    (lower.kind == Kind::Included && order == std::partial_ordering::equivalent);
    if (!ok) return false;
  }
  if (!unbounded(upper)) {
    const auto order = datatypes::value_partial_cmp(key, upper.value);
    return order == std::partial_ordering::less ||
           (upper.kind == Kind::Included && order == std::partial_ordering::equivalent);
  }
  return true;
}

}  // namespace

std::optional<NodeList> range_index_lookup(const DirGraph& graph, std::string_view node_type, std::string_view property,
                                           const RangeBound& lower, const RangeBound& upper) {
  if (is_type_property_name(graph, node_type, property)) return std::nullopt;
  const auto found = DirGraphBuilder::indexes(graph).range_indices.find(
      PropertyIndexKey{std::string(node_type), std::string(property)});
  if (found == DirGraphBuilder::indexes(graph).range_indices.end()) return std::nullopt;
  const auto ranges = key_ranges(lower, upper);
  // Only a missing value sends the caller to a scan; an empty set of ranges goes on and returns an
  // empty list.
  if (!ranges) return std::nullopt;
  NodeList nodes;
  for (const KeyRange& range : *ranges) {
    found->second.for_each_in_range(range.lower, range.upper, [&](const Value& key, const NodeList& holders) {
      if (within(key, lower, upper)) nodes.insert(nodes.end(), holders.begin(), holders.end());
    });
  }
  // Holder lists are appended as they come, so a node met under more than one key would otherwise
  // be repeated.
  dedup_node_ids(nodes);
  return nodes;
}

}  // namespace tessel::graph::dir_graph
