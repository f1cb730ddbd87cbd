/*
 * Reorders each run of two or more adjacent plain MATCH steps in a plan, in place, and leaves all
 * other steps where they are. One walk over the steps finds the runs and gathers the names bound
 * ahead of them; a run is left as written if its clauses depend on each other or have no node
 * variable common to all. Otherwise it is sorted by estimated edge counts, or, when one clause
 * cannot be estimated, by whether its patterns start or end at an id. Both sorts are stable, so
 * ties keep the written order and the plan stays deterministic.
 */
#include "graph/languages/cypher/planner/match_clause_order.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string_view>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/languages/cypher/planner/cardinality_estimate.hpp"
#include "graph/languages/cypher/planner/join_order.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using TripleCounts = std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t>;

// The two absences differ: without `type_counts` no cost is estimated and runs sort by anchor,
// while without `triples` the estimate just uses the coarser count per edge type.
struct CachedStatistics {
  std::shared_ptr<const dir_graph::EdgeTypeCounts> type_counts;
  std::optional<TripleCounts> triples;
};

// Only statistics already cached: planning a statement must never start a count over all edges.
CachedStatistics cached_statistics(const dir_graph::DirGraph& graph) {
  CachedStatistics out;
  if (dir_graph::has_edge_type_counts(graph)) out.type_counts = dir_graph::edge_type_counts(graph);
  if (dir_graph::has_type_connectivity(graph)) {
    if (const auto list = dir_graph::type_connectivity(graph)) {
      TripleCounts triples;
      // The key order, source type, edge type, target type, must match the lookup in
      // `estimate_clause_cost`. A repeated triple keeps its last count.
      for (const dir_graph::ConnectivityTriple& t : *list) triples.insert_or_assign({t.src, t.conn, t.tgt}, t.count);
      out.triples = std::move(triples);
    }
  }
  return out;
}

bool is_plain_match(const PlanStep& clause) {
  const KeptMatch match = clause.kept_required_match();
  return match && match->path_assignments.empty();
}

// A clause that reads, in its WHERE or its inline conditions, a variable that only another clause of the run
// binds must keep that clause ahead of it; such a run keeps its written order.
bool reads_run_neighbours(const std::vector<PlanStep>& clauses, std::size_t begin, std::size_t end,
                          const std::set<std::string>& bound_before) {
  std::vector<std::set<std::string>> own(end - begin);
  for (std::size_t i = begin; i < end; ++i) clause_bound_variables(clauses[i], own[i - begin]);
  for (std::size_t i = begin; i < end; ++i) {
    const MatchParts match = *clauses[i].kept_match();
    // Stricter than the WHERE test below: an inline comparison with a variable pins the run even
    // if that variable was bound before it.
    if (std::any_of(match.patterns.begin(), match.patterns.end(), pattern_reads_variables)) return true;
    if (match.where == nullptr) continue;
    std::set<std::string> read;
    collect_predicate_variables(*match.where, read);
    for (const std::string& name : read) {
      // For `MATCH (a) MATCH (b) WHERE b.x = a.x`, the second clause owns only b, so reading a
      // pins the run. Had an earlier step bound a, the clauses could still move.
      if (!own[i - begin].contains(name) && !bound_before.contains(name)) return true;
    }
  }
  return false;
}

// Only a literal or parameter `id` counts; one compared with a variable or expression depends on
// other bindings and is no fixed start.
bool has_id_anchor(const PatternElement& element) {
  const auto* node = std::get_if<NodePattern>(&element.v);
  if (node == nullptr || !node->properties) return false;
  const auto found = node->properties->find("id");
  return found != node->properties->end() && (std::holds_alternative<matcher::Equals>(found->second.v) ||
                                               std::holds_alternative<matcher::EqualsParam>(found->second.v));
}

// Either end will do, since a pattern can be matched reversed; an id on a middle node does not
// count.
bool id_anchored(const Pattern& pattern) {
  return !pattern.elements.empty() && (has_id_anchor(pattern.elements.front()) || has_id_anchor(pattern.elements.back()));
}

// False (sorts first) when every pattern of the clause starts or ends at an id.
bool clause_anchor_key(const MatchParts& match) {
  if (match.patterns.empty()) return true;
  return !std::all_of(match.patterns.begin(), match.patterns.end(), [](const Pattern& p) { return id_anchored(p); });
}

// Distinct type names in written order, so `[:A|B|A]` adds A's count to the cost once. Empty means
// the edge names no type.
std::vector<std::string> edge_types(const EdgePattern& edge) {
  std::vector<std::string> out;
  if (edge.connection_types && !edge.connection_types->empty()) {
    hashing::FlatHashSet<std::string_view> seen;  // views of the pattern's own names; there may be thousands
    for (const std::string& type : *edge.connection_types) {
      if (seen.insert(type).second) out.push_back(type);
    }
  } else if (edge.connection_type) {
    out.push_back(*edge.connection_type);
  }
  return out;
}

// Null when the position is past the end, holds an edge, or holds a node without a type; a
// non-null result can be dereferenced twice.
const std::optional<std::string>* node_type_at(const Pattern& pattern, std::size_t position) {
  if (position >= pattern.elements.size()) return nullptr;
  const auto* node = std::get_if<NodePattern>(&pattern.elements[position].v);
  return node != nullptr && node->node_type ? &node->node_type : nullptr;
}

// The relationships the clause is expected to touch; none (a decline) when a pattern is not id-anchored or an
// edge's type has no cached count, and the run falls back to anchor ordering.
std::optional<std::uint64_t> estimate_clause_cost(const MatchParts& match, const CachedStatistics& stats) {
  // Needs `stats.type_counts` to be non-null, which `reorder_run` checks before calling.
  std::uint64_t cost = 0;
  for (const Pattern& pattern : match.patterns) {
    if (pattern.elements.size() < 3 || !id_anchored(pattern)) return std::nullopt;
    for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
      const auto* edge = std::get_if<EdgePattern>(&pattern.elements[i].v);
      if (edge == nullptr) continue;
      const std::vector<std::string> types = edge_types(*edge);
      if (types.empty()) return std::nullopt;
      const auto* before = i > 0 ? node_type_at(pattern, i - 1) : nullptr;
      const auto* after = node_type_at(pattern, i + 1);
      for (const std::string& type : types) {
        std::uint64_t c = 0;
        if (stats.triples && before != nullptr && after != nullptr) {
          const auto count = [&](const std::string& a, const std::string& b) {
            const auto found = stats.triples->find({a, type, b});
            return found == stats.triples->end() ? std::uint64_t{0} : found->second;
          };
          // The written direction is ignored and both orientations are summed: 30 edges A to B and
          // 5 from B to A give 35.
          c = saturating_add(count(**before, **after), count(**after, **before));
        }
        // Zero means no triples, an untyped end node or no such triple; the count of the whole
        // edge type then stands in.
        if (c == 0) {
          const auto found = stats.type_counts->find(type);
          if (found == stats.type_counts->end()) return std::nullopt;
          c = found->second;
        }
        // A wrapped sum would look small and put the most expensive clause first.
        cost = saturating_add(cost, c);
      }
    }
  }
  return cost;
}

void reorder_run(std::vector<PlanStep>& clauses, std::size_t begin, std::size_t end, const CachedStatistics& stats,
                 const std::set<std::string>& bound_before) {
  if (reads_run_neighbours(clauses, begin, end, bound_before)) return;
  // Unset means no clause has been read yet, which an empty intersection must not be mistaken for.
  // {a,b}, {b,c}, {b} leaves {b}; {a,b}, {b,c}, {c,d} leaves nothing, so that run stays as written
  // although its neighbours are linked.
  std::optional<std::set<std::string>> shared;
  for (std::size_t i = begin; i < end; ++i) {
    std::set<std::string> names;
    collect_match_node_variables(clauses[i].kept_match(), names);
    if (!shared) {
      shared = names;
      continue;
    }
    std::set<std::string> both;
    std::set_intersection(shared->begin(), shared->end(), names.begin(), names.end(), std::inserter(both, both.end()));
    *shared = std::move(both);
  }
  if (!shared || shared->empty()) return;

  // Holds absolute step positions while `costs` is indexed from the run's start, hence `a -
  // begin`. With begin 2 and costs 500, 20, 20 the order becomes 3, 4, 2.
  std::vector<std::size_t> order(end - begin);
  std::iota(order.begin(), order.end(), begin);
  std::vector<std::uint64_t> costs;
  if (stats.type_counts && !stats.type_counts->empty()) {
    for (std::size_t i = begin; i < end; ++i) {
      const auto cost = estimate_clause_cost(*clauses[i].kept_match(), stats);
      if (!cost) {
        // Costs are all or nothing: a clause without an estimate cannot be ranked against the
        // others.
        costs.clear();
        break;
      }
      costs.push_back(*cost);
    }
  }
  if (!costs.empty()) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return costs[a - begin] < costs[b - begin]; });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return clause_anchor_key(*clauses[a].kept_match()) < clause_anchor_key(*clauses[b].kept_match());
    });
  }
  if (std::is_sorted(order.begin(), order.end())) return;
  std::vector<PlanStep> reordered;
  reordered.reserve(order.size());
  // Whole steps move, through a second vector because writing in place would overwrite steps not
  // yet taken.
  for (const std::size_t position : order) reordered.push_back(std::move(clauses[position]));
  std::move(reordered.begin(), reordered.end(), clauses.begin() + static_cast<std::ptrdiff_t>(begin));
}

}  // namespace

void reorder_match_clauses(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  if (clauses.size() < 3) return;
  // Checked first so that a plan without a run never copies the cached triples.
  bool adjacent = false;
  for (std::size_t i = 1; i < clauses.size() && !adjacent; ++i)
    adjacent = is_plain_match(clauses[i - 1]) && is_plain_match(clauses[i]);
  if (!adjacent) return;
  const CachedStatistics stats = cached_statistics(context.graph);
  std::set<std::string> bound_before;
  std::size_t i = 0;
  while (i < clauses.size()) {
    if (!is_plain_match(clauses[i])) {
      clause_bound_variables(clauses[i++], bound_before);
      continue;
    }
    std::size_t end = i + 1;
    while (end < clauses.size() && is_plain_match(clauses[end])) ++end;
    if (end - i >= 2) reorder_run(clauses, i, end, stats, bound_before);
    // The run's names are added only after it is ordered; added earlier, they would pass as
    // already bound and hide a dependency between its clauses.
    for (; i < end; ++i) clause_bound_variables(clauses[i], bound_before);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
