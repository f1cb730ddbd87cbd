#include "graph/languages/cypher/planner/cyclic_rotation.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/languages/cypher/planner/cardinality_estimate.hpp"
#include "graph/languages/cypher/planner/join_order.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::uint64_t kCostCeiling = std::numeric_limits<std::uint64_t>::max();
// A rotation must promise at least this factor over the written start.
constexpr std::uint64_t kRotateFactor = 4;

// Unnamed, so that no relationship filter of the step's hints (which only named relationships take) has to
// follow the rotation.
bool plain_edge(const EdgePattern& edge) {
  return !edge.variable && edge.connection_type && !edge.connection_types && !edge.var_length && !edge.properties;
}

// Whether the closing node repeats the first one exactly: the rebuilt cycle takes its nodes from N0 … N(k-1),
// so a condition written only at the closing occurrence, or moved there (`hints`), would be lost, and such a
// pattern stays as written.
bool closes_plainly(const NodePattern& first, const NodePattern& last, std::size_t last_place, PatternHints hints) {
  return !last.node_type && last.extra_labels.empty() && !last.alt_labels &&
         (!last.properties || last.properties->empty()) && last.label_params.empty() &&
         last.variable == first.variable && hints.conditions_of(last_place).empty();
}

bool is_cycle(const Pattern& pattern, PatternHints hints) {
  const auto& elements = pattern.elements;
  if (elements.size() < 5 || elements.size() % 2 == 0) return false;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if ((i % 2 == 0) != elements[i].is_node()) return false;
    if (i % 2 == 1) {
      if (!plain_edge(std::get<EdgePattern>(elements[i].v))) return false;
      continue;
    }
    const auto& node = std::get<NodePattern>(elements[i].v);
    if (!node.variable) return false;
    if (i + 1 < elements.size() && !seen.insert(*node.variable).second) return false;
  }
  return closes_plainly(std::get<NodePattern>(elements.front().v), std::get<NodePattern>(elements.back().v),
                        elements.size() - 1, hints);
}

std::uint64_t type_count(const std::shared_ptr<const dir_graph::EdgeTypeCounts>& counts, const EdgePattern& edge) {
  const auto found = counts->find(*edge.connection_type);
  return found == counts->end() ? kCostCeiling : found->second;
}

// `place`: the pattern's place in the step's MATCH, whose hints hold the conditions moved into its nodes; each
// follows its node to the node's place in the rotated cycle. The step plans its match with the rotated cycle.
void rotate(PlanStep& step, std::size_t place, const PassContext& context) {
  const Pattern& pattern = kept_match(step)->patterns[place];
  MatchHints& hints = step.match_hints;
  const std::size_t k = pattern.elements.size() / 2;
  const PatternHints moved = pattern_hints_of(hints, place);
  const auto node = [&](std::size_t i) -> const NodePattern& { return std::get<NodePattern>(pattern.elements[2 * i].v); };
  const auto edge = [&](std::size_t i) -> const EdgePattern& { return std::get<EdgePattern>(pattern.elements[2 * i + 1].v); };
  std::vector<std::uint64_t> costs(k);
  for (std::size_t i = 0; i < k; ++i)
    costs[i] = estimate_node_cardinality(node(i), moved.conditions_of(2 * i), context.graph, context.duplicate_ids);
  const std::size_t m = static_cast<std::size_t>(std::min_element(costs.begin(), costs.end()) - costs.begin());
  if (m == 0 || costs[m] > kCostCeiling / kRotateFactor || costs[m] * kRotateFactor >= costs[0]) return;

  // Read from the cache only: a plan never pays for a count over all edges.
  std::uint64_t forward = 0;
  std::uint64_t backward = 0;
  if (dir_graph::has_edge_type_counts(context.graph)) {
    const auto counts = dir_graph::edge_type_counts(context.graph);
    forward = type_count(counts, edge(m));
    backward = type_count(counts, edge((m + k - 1) % k));
  }
  const bool walk_backward = backward < forward;

  std::vector<PatternElement> rebuilt;
  rebuilt.reserve(pattern.elements.size());
  rebuilt.push_back(pattern.elements[2 * m]);
  // Node i's element in the rebuilt cycle: the start's first occurrence leads it, and the closing occurrence
  // (which `is_cycle` keeps free of conditions) closes it still.
  std::vector<std::size_t> rebuilt_at(k + 1, 0);
  rebuilt_at[k] = 2 * k;
  for (std::size_t step = 0; step < k; ++step) {
    if (walk_backward) {
      const std::size_t e = (m + 2 * k - 1 - step) % k;
      if (e != m) rebuilt_at[e] = 2 * step + 2;
      EdgePattern flipped_edge = edge(e);
      flipped_edge.direction = flipped(flipped_edge.direction);
      rebuilt.push_back(PatternElement{std::move(flipped_edge)});
      rebuilt.push_back(pattern.elements[2 * e]);
    } else {
      if ((m + step + 1) % k != m) rebuilt_at[(m + step + 1) % k] = 2 * step + 2;
      rebuilt.push_back(pattern.elements[2 * ((m + step) % k) + 1]);
      rebuilt.push_back(pattern.elements[2 * ((m + step + 1) % k)]);
    }
  }
  // The closing occurrence repeats only the start's variable, as the written one did.
  NodePattern closing;
  closing.variable = node(m).variable;
  rebuilt.back() = PatternElement{std::move(closing)};
  StepMatch planned = step.planned_match();
  planned.patterns[place].elements = std::move(rebuilt);
  step.plan_match(std::move(planned));
  for (PlacedCondition& placed : hints.element_conditions)
    if (placed.place.pattern == place) placed.place.element = rebuilt_at[placed.place.element / 2];
  sort_element_conditions(hints.element_conditions);
}

}  // namespace

void reorder_cyclic_pattern_edges(Plan& query, const PassContext& context) {
  for (PlanStep& clause : query.steps) {
    if (std::as_const(clause).as<MatchClause>() == nullptr) continue;
    for (std::size_t k = 0; k < kept_match(clause)->patterns.size(); ++k) {
      const MatchClause& match = *kept_match(clause);
      const bool named = std::any_of(match.path_assignments.begin(), match.path_assignments.end(),
                                     [&](const PathAssignment& path) { return path.pattern_index == k; });
      if (named || !is_cycle(match.patterns[k], pattern_hints_of(clause.match_hints, k))) continue;
      rotate(clause, k, context);
    }
  }
}

}  // namespace tessel::graph::languages::cypher::planner
