#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/guard_records.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/element_conditions.hpp"
#include "graph/languages/cypher/plan/rel_edge_filter.hpp"

// What the planner found out about a kept MATCH or OPTIONAL MATCH beyond what the statement wrote: the step
// that keeps the clause carries it, and the MATCH operator reads it once per step. None of it but the
// relationship filters changes which rows the clause gives; each lets the operator make fewer of them or start
// from fewer nodes. A relationship filter, and a node element's conditions, hold conditions of the WHERE after
// the clause that the planner moved into the element, and the clause then gives only the rows that pass them.
namespace tessel::graph::languages::cypher {

// The MATCH rows are needed only as distinct bindings of `var`.
struct DistinctNodeHint {
  std::string var;
  bool aggregate_only = false;
  bool operator==(const DistinctNodeHint&) const = default;
};

// A relationship element of a clause: the pattern's place among the clause's patterns and the element's place
// in the pattern, as written after the planner's reorderings.
struct PatternElementPlace {
  std::size_t pattern = 0;
  std::size_t element = 0;
  auto operator<=>(const PatternElementPlace&) const = default;
};

// The relationship filter (rel_edge_filter.hpp) of the relationship element at `place`.
struct PlacedEdgeFilter {
  PatternElementPlace place;
  RelEdgeFilter filter;
  bool operator==(const PlacedEdgeFilter&) const = default;
};

// A condition of the WHERE the planner moved into the node element at `place`, on its stored `property`.
struct PlacedCondition {
  PatternElementPlace place;
  std::string property;
  ElementCondition condition;
  bool operator==(const PlacedCondition&) const = default;
};

struct MatchHints {
  // The clause makes at most this many rows: a LIMIT (plus its SKIP) the planner found the rows pass to.
  std::optional<std::uint64_t> limit;
  // Of those rows the first `skip` are made, counted and dropped (a SKIP the planner took in with its LIMIT):
  // paging far into a result holds the page, not every row before it.
  std::uint64_t skip = 0;
  std::optional<DistinctNodeHint> distinct_node;
  // Nodes a WHERE elementId(n) = <constant> names: matching starts from them. The WHERE still decides.
  std::vector<std::pair<std::string, NodeIndex>> node_anchors;
  // Relationship elements every relationship of whose types ends, read in the pattern's direction, at a node
  // with the one label the node element after it asks for: walked as written, the matcher leaves out that
  // node's label test. Sorted. Set by the planner's last pass, so no later pass reverses or reorders the
  // elements it names; a walk against the pattern's order must not read it.
  std::vector<PatternElementPlace> skip_target_type_check;
  // Relationship elements whose matches need no path info (`pathless_var_length_places`, or a chain of single
  // hops no two of which can take one relationship): the matcher keeps no anonymous path of them, checks none
  // of their relationships against those the pattern used before, and may walk a variable-length one as a
  // distance frontier. Sorted. Set by passes after every pass that reorders elements.
  std::vector<PatternElementPlace> no_path_info;
  // The single-hop relationship elements that test conditions of the WHERE the planner moved into them, at
  // most one filter an element, sorted by place. A pass that reverses or reorders the elements or the
  // patterns moves each filter with its element, and flips its anchor where the element is read backwards.
  std::vector<PlacedEdgeFilter> edge_filters;
  // The node elements' conditions the planner moved there from the WHERE (where_pushdown.hpp), sorted by place
  // and then property, at most one a property of an element, never on a property the element's own map
  // names. The matcher tests them with the element's own map. A pass that reverses, reorders or rotates the
  // elements or the patterns moves each condition with its element.
  std::vector<PlacedCondition> element_conditions;

  // Whether a hint changes how many rows the clause makes or where it starts; the skipped label tests and the
  // paths left out do not.
  bool narrows_rows() const {
    return limit || distinct_node || !node_anchors.empty() || !edge_filters.empty() || !element_conditions.empty();
  }
  bool empty() const { return !narrows_rows() && skip_target_type_check.empty() && no_path_info.empty(); }
  // Whether the hints hold nothing but conditions moved into node elements (or nothing): a fused operator that
  // tests its nodes' conditions as the matcher does may take such a step, conditions and all.
  bool only_element_conditions() const {
    return !limit && !distinct_node && node_anchors.empty() && edge_filters.empty() &&
           skip_target_type_check.empty() && no_path_info.empty();
  }
  bool operator==(const MatchHints&) const = default;
};

// Sorts a list of places and drops the repeats, as the hints keep them.
void sort_places(std::vector<PatternElementPlace>& places);
// Sorts the filters by place, as the hints keep them; a place holds one filter.
void sort_edge_filters(std::vector<PlacedEdgeFilter>& filters);
// Sorts the conditions by place and property, as the hints keep them.
void sort_element_conditions(std::vector<PlacedCondition>& conditions);

// The structural rendering, for the step's one-line form: a hint the planner sets shows in it.
void put_match_hints(std::string& out, const MatchHints& hints);

// What the planner found of one pattern of a clause, for the matcher that walks it: ranges of the sorted place
// lists of `MatchHints`. Empty for a pattern no MATCH step holds.
struct PatternHints {
  std::span<const PatternElementPlace> skipped_target_checks;
  std::span<const PatternElementPlace> no_path_info;
  std::span<const PlacedEdgeFilter> edge_filters;
  std::span<const PlacedCondition> element_conditions;

  bool skips_target_check(std::size_t element) const { return names(skipped_target_checks, element); }
  bool needs_path_info(std::size_t element) const { return !names(no_path_info, element); }
  // The element's relationship filter; null when it has none.
  const RelEdgeFilter* edge_filter(std::size_t element) const {
    for (const PlacedEdgeFilter& placed : edge_filters)
      if (placed.place.element == element) return &placed.filter;
    return nullptr;
  }
  // The node element's moved conditions, by property; empty when it has none.
  std::span<const PlacedCondition> conditions_of(std::size_t element) const {
    std::size_t begin = 0;
    while (begin < element_conditions.size() && element_conditions[begin].place.element < element) ++begin;
    std::size_t end = begin;
    while (end < element_conditions.size() && element_conditions[end].place.element == element) ++end;
    return element_conditions.subspan(begin, end - begin);
  }

 private:
  static bool names(std::span<const PatternElementPlace> places, std::size_t element) {
    for (const PatternElementPlace& place : places)
      if (place.element == element) return true;
    return false;
  }
};

// The hints of the clause's pattern `pattern`.
PatternHints pattern_hints_of(const MatchHints& hints, std::size_t pattern);

// Walks an element's whole set of conditions in property order: the equalities of its own map (`own`) and the
// conditions the planner moved into it (`moved`, as `PatternHints::conditions_of` gives them), which never name
// a property of the map. `visit(property, written, moved)` is handed exactly one of the two and ends the walk
// by answering false; the walk answers whether it went to the end.
template <typename Visit>
bool visit_element_conditions(const std::optional<PropertyMatchers>& own, std::span<const PlacedCondition> moved,
                              Visit&& visit) {
  auto next = moved.begin();
  if (own) {
    for (const auto& [property, written] : *own) {
      for (; next != moved.end() && next->property < property; ++next)
        if (!visit(next->property, static_cast<const PropertyMatcher*>(nullptr), &next->condition)) return false;
      if (!visit(property, &written, static_cast<const ElementCondition*>(nullptr))) return false;
    }
  }
  for (; next != moved.end(); ++next)
    if (!visit(next->property, static_cast<const PropertyMatcher*>(nullptr), &next->condition)) return false;
  return true;
}

}  // namespace tessel::graph::languages::cypher
