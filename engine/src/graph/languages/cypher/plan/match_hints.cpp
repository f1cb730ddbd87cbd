/*
 * Puts the lists of `MatchHints` in order, renders the hints as text and cuts the lists into
 * ranges for one pattern. The ranges are found by binary search, so a list must be sorted by place
 * before `pattern_hints_of` is called; it does not sort or check. What it returns are views into
 * the hints' own vectors, valid only while those live and are not changed.
 */
#include "graph/languages/cypher/plan/match_hints.hpp"

#include <algorithm>

#include "graph/languages/cypher/parser/render_support.hpp"

namespace tessel::graph::languages::cypher {

// In the hint's own namespace, where the shared option renderer finds it by argument lookup.
void put(std::string& out, const DistinctNodeHint& h) {
  render_detail::Rec(out, "DistinctNodeHint").f("var", h.var).f("aggregate_only", h.aggregate_only);
}

void put(std::string& out, const PatternElementPlace& place) {
  render_detail::Rec(out, "PatternElementPlace").f("pattern", place.pattern).f("element", place.element);
}

void put(std::string& out, const PlacedEdgeFilter& placed) {
  render_detail::Rec(out, "PlacedEdgeFilter").f("place", placed.place).f("filter", placed.filter);
}

void put(std::string& out, const PlacedCondition& placed) {
  render_detail::Rec(out, "PlacedCondition")
      .f("place", placed.place)
      .f("property", placed.property)
      .f("condition", placed.condition);
}

void sort_places(std::vector<PatternElementPlace>& places) {
  // `std::unique` drops only neighbouring repeats, so the sort must come first: (1,2), (0,1),
  // (1,2) becomes (0,1), (1,2).
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
}

void sort_edge_filters(std::vector<PlacedEdgeFilter>& filters) {
  // Only places are compared and the sort is not stable, so the order is definite only while no
  // two filters share a place.
  std::sort(filters.begin(), filters.end(),
            [](const PlacedEdgeFilter& a, const PlacedEdgeFilter& b) { return a.place < b.place; });
}

void sort_element_conditions(std::vector<PlacedCondition>& conditions) {
  std::sort(conditions.begin(), conditions.end(), [](const PlacedCondition& a, const PlacedCondition& b) {
    // Property order within a place is what `visit_element_conditions` relies on when it merges
    // these with the element's own map.
    return a.place != b.place ? a.place < b.place : a.property < b.property;
  });
}

void put_match_hints(std::string& out, const MatchHints& hints) {
  render_detail::Rec rec(out, "MatchHints");
  // These three are written even when unset or empty.
  rec.f("limit", hints.limit).f("distinct_node", hints.distinct_node).f("node_anchors", hints.node_anchors);
  // Shown only when set: the rendering of the hints that came before it stays as it was.
  if (hints.skip != 0) rec.f("skip", hints.skip);
  if (!hints.skip_target_type_check.empty()) rec.f("skip_target_type_check", hints.skip_target_type_check);
  if (!hints.no_path_info.empty()) rec.f("no_path_info", hints.no_path_info);
  if (!hints.edge_filters.empty()) rec.f("edge_filters", hints.edge_filters);
  if (!hints.element_conditions.empty()) rec.f("element_conditions", hints.element_conditions);
}

namespace {

// For a plain place this non-template overload wins over the template below, which would look for
// a `place` member.
const PatternElementPlace& place_of(const PatternElementPlace& place) { return place; }
template <typename Placed>
const PatternElementPlace& place_of(const Placed& placed) {
  return placed.place;
}

// The entries of one pattern in a list sorted by place: places themselves, or filters and conditions by theirs.
template <typename Entry>
std::span<const Entry> entries_of(const std::vector<Entry>& entries, std::size_t pattern) {
  // `std::equal_range` compares entry with number and number with entry, hence both overloads. In
  // (0,1), (1,0), (1,2), (2,1), pattern 1 gives the middle two; a pattern without entries gives an
  // empty range.
  struct ByPattern {
    bool operator()(const Entry& a, std::size_t b) const { return place_of(a).pattern < b; }
    bool operator()(std::size_t a, const Entry& b) const { return a < place_of(b).pattern; }
  };
  const auto [begin, end] = std::equal_range(entries.begin(), entries.end(), pattern, ByPattern{});
  return {begin, end};
}

}  // namespace

PatternHints pattern_hints_of(const MatchHints& hints, std::size_t pattern) {
  return PatternHints{entries_of(hints.skip_target_type_check, pattern), entries_of(hints.no_path_info, pattern),
                      entries_of(hints.edge_filters, pattern), entries_of(hints.element_conditions, pattern)};
}

}  // namespace tessel::graph::languages::cypher
