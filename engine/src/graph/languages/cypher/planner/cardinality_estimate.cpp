/*
 * Estimates a node pattern's match count by asking the most specific source first: alternative
 * labels, then the absence of conditions, an id condition, an equality index, and last a division
 * of the base count by selectivity. The id and index helpers return none to hand the question on
 * to the next one. Both add `secondary`, the part of the label's count beyond its type count, to
 * their hits.
 */
#include "graph/languages/cypher/planner/cardinality_estimate.hpp"

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <limits>

#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t type_count(const dir_graph::DirGraph& graph, std::string_view label) {
  return storage::type_node_count(graph_type_indices(graph), label);
}

std::uint64_t distinct_values(const MembershipSet& set) {
  // Repeated list values collapse under the layer key equality, so IN [1, 1, 2] counts as 2.
  hashing::FlatHashSet<datatypes::Value, dir_graph::LayerKeyHash, dir_graph::LayerKeyEq> distinct(set.values.begin(),
                                                                                                  set.values.end());
  return distinct.size();
}

// The remainder decides the rounding because a + b - 1 could wrap: 7 over 2 gives 3 + 1 = 4. The
// divisor must not be zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Rule 5: an id condition; none when the id condition is of a kind the id index cannot answer.
std::optional<std::uint64_t> id_estimate(const NodePattern& node, std::span<const PlacedCondition> moved,
                                         const dir_graph::DirGraph& graph, std::uint64_t secondary,
                                         dir_graph::DuplicateIdCollector* duplicate_ids) {
  // An id in the node's own map counts as one hit whatever its matcher, and the moved conditions
  // are then not consulted.
  if (node.properties && node.properties->contains("id")) return saturating_add(secondary, 1);
  const auto found = std::find_if(moved.begin(), moved.end(), [](const PlacedCondition& c) { return c.property == "id"; });
  if (found == moved.end()) return std::nullopt;
  const auto* in = std::get_if<condition::In>(&found->condition.v);
  if (in == nullptr) return std::nullopt;
  // An empty list admits no node at all, so `secondary` is left out too.
  if (in->set.values.empty()) return 0;
  // The id lookup needs a label; without one, each distinct value is taken as one node.
  if (!node.node_type) return distinct_values(in->set);
  const auto ids = dir_graph::collect_node_ids_by_id_values(graph, *node.node_type, in->set.values, duplicate_ids);
  return saturating_add(secondary, ids.size());
}

// Rule 6: the first property an equality index answers exactly.
std::optional<std::uint64_t> index_estimate(const NodePattern& node, std::span<const PlacedCondition> moved,
                                            const dir_graph::DirGraph& graph, std::uint64_t secondary) {
  const std::string& label = *node.node_type;
  std::optional<std::uint64_t> estimate;
  // Returning true moves on to the next condition, and false ends the visit once `estimate` is
  // set. `planned` is read only when `own` is null.
  const auto answer = [&](const std::string& property, const PropertyMatcher* own, const ElementCondition* planned) {
    if (own != nullptr) {
      const auto* equals = std::get_if<matcher::Equals>(&own->v);
      if (equals == nullptr) return true;
      if (const auto hits = dir_graph::equality_index_lookup(graph, label, property, equals->value)) {
        estimate = std::max<std::uint64_t>(1, saturating_add(secondary, hits->size()));
        return false;
      }
      return true;
    }
    const auto* in = std::get_if<condition::In>(&planned->v);
    if (in == nullptr) return true;
    if (in->set.values.empty()) {
      estimate = 0;
      return false;
    }
    if (!dir_graph::resolve_indexed_property_name(graph, label, property)) return true;
    // A set of nodes, so that one found under several list values counts once.
    hashing::FlatHashSet<NodeIndex> nodes;
    for (const datatypes::Value& value : in->set.values) {
      const auto hits = dir_graph::equality_index_lookup(graph, label, property, value);
      // One value the index cannot answer would leave the union too small, so the whole condition
      // is passed over.
      if (!hits) return true;
      nodes.insert(hits->begin(), hits->end());
    }
    estimate = saturating_add(secondary, nodes.size());
    return false;
  };
  visit_element_conditions(node.properties, moved, answer);
  return estimate;
}

// Rule 7: each condition divides the base count by its selectivity.
std::uint64_t selectivity_estimate(const NodePattern& node, std::span<const PlacedCondition> moved,
                                   const dir_graph::DirGraph& graph, std::uint64_t base) {
  // Taken from the undivided base, so it stays fixed while `e` shrinks: a base of 95 gives 10.
  // Only the IN branch applies it.
  const std::uint64_t floor = ceil_div(base, 10);
  std::uint64_t e = base;
  // Distinct-value counts of the label's property; 0 when there is no label or no statistics.
  const auto distinct_count = [&](const std::string& property) -> std::uint64_t {
    if (!node.node_type) return 0;
    return dir_graph::property_stats_estimate(graph, *node.node_type, property).value_or(0);
  };
  const auto divide = [&](const std::string& property, const PropertyMatcher* own, const ElementCondition* planned) {
    if (own != nullptr) {
      const std::uint64_t c = distinct_count(property);
      // A count of 0 means no statistics, so the fallback also keeps the division from being by
      // zero.
      e /= c > 0 ? c : 100;
    } else if (const auto* in = std::get_if<condition::In>(&planned->v)) {
      if (in->set.values.empty()) return false;
      const std::uint64_t c = distinct_count(property);
      // With e = 1000, 50 distinct values and 20 listed, this gives 1000 * 20 / 50 = 400. The min
      // keeps the share at or below one when the list is longer than the distinct count. The floor
      // may also lift an `e` that earlier equalities took below a tenth of the base.
      const std::uint64_t j =
          c > 0 ? ceil_div(saturating_mul(e, std::min(c, distinct_values(in->set))), c) : e / 10;
      e = std::max({j, floor, std::uint64_t{1}});
    } else if (!std::holds_alternative<condition::NullOr>(planned->v)) {
      e /= 10;
    }
    return true;
  };
  // An empty IN list admits no node.
  if (!visit_element_conditions(node.properties, moved, divide)) return 0;
  // Integer divisions can reach 0, which is kept for conditions that admit no node.
  return std::max<std::uint64_t>(e, 1);
}

}  // namespace

// Compared by subtraction before adding, since the sum itself would already have wrapped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The zero test comes first because it guards the division by `a`.
  if (a != 0 && b > kMax / a) return kMax;
  return a * b;
}

std::uint64_t estimate_node_cardinality(const NodePattern& node, std::span<const PlacedCondition> moved,
                                        const dir_graph::DirGraph& graph,
                                        dir_graph::DuplicateIdCollector* duplicate_ids) {
  if (node.alt_labels) {
    std::uint64_t sum = 0;
    // Conditions on the node play no part on this path; only the label counts are summed.
    for (const std::string& label : *node.alt_labels) sum = saturating_add(sum, labelled_node_count(graph, label));
    return std::max<std::uint64_t>(sum, 1);
  }
  std::uint64_t base = storage::storage_node_count(graph_backend(graph));
  std::uint64_t secondary = 0;
  if (node.node_type) {
    const std::uint64_t typed = type_count(graph, *node.node_type);
    base = labelled_node_count(graph, *node.node_type);
    // The min stops the unsigned subtraction from wrapping: 120 labelled and 100 typed leave 20,
    // while 100 and 120 leave 0.
    secondary = base - std::min(base, typed);
  }
  if ((!node.properties || node.properties->empty()) && moved.empty())
    return node.node_type ? std::max<std::uint64_t>(base, 1) : kMax;
  // The test is on the optional, not the number, so an estimate of 0 is still a final answer.
  if (const auto by_id = id_estimate(node, moved, graph, secondary, duplicate_ids)) return *by_id;
  // The index helper dereferences the label without checking it, so it may run only when there is
  // one.
  if (node.node_type) {
    if (const auto by_index = index_estimate(node, moved, graph, secondary)) return *by_index;
  }
  return selectivity_estimate(node, moved, graph, base);
}

std::uint64_t node_start_cost(const NodePattern& node, std::span<const PlacedCondition> moved,
                              const dir_graph::DirGraph& graph, const std::set<std::string>& bound,
                              dir_graph::DuplicateIdCollector* duplicate_ids) {
  // Decided before the estimate, so a bound node triggers no index lookup.
  if (node.variable && bound.contains(*node.variable)) return 1;
  return estimate_node_cardinality(node, moved, graph, duplicate_ids);
}

bool is_selective_node(const NodePattern& node, const dir_graph::DirGraph& graph, const std::set<std::string>& bound) {
  if (node.variable && bound.contains(*node.variable)) return true;
  if (!node.properties) return false;
  for (const auto& [property, condition] : *node.properties) {
    if (property == "id") return true;
    // Asks only whether an index serves the property; no value is looked up.
    if (node.node_type && dir_graph::resolve_indexed_property_name(graph, *node.node_type, property)) return true;
  }
  return false;
}

}  // namespace tessel::graph::languages::cypher::planner
