#include "graph/languages/cypher/executor/operators/match/shortest_path_match.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/shortest_path.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// Parallel relationships along a route multiply its walks; allShortestPaths keeps this many per pair.
constexpr std::size_t kAllShortestWalksPerPair = 256;

enum class Endpoint { Bound, Blocked, Free };

// A name the row holds as anything but a node (null from an OPTIONAL MATCH, a number) stands for no node.
Endpoint endpoint_state(const ResultRow& row, const std::optional<std::string>& name) {
  if (!name) return Endpoint::Free;
  if (row.node(*name)) return Endpoint::Bound;
  if (row.edge(*name) || row.path(*name) || row.value(*name) != nullptr) return Endpoint::Blocked;
  return Endpoint::Free;
}

// The search's relationship: the pattern's one relationship element, or any relationship either way.
const EdgePattern& searched_relationship(const Pattern& pattern) {
  static const EdgePattern kAnyRelationship = [] {
    EdgePattern e;
    e.direction = EdgeDirection::Both;
    e.var_length = std::pair<std::uint64_t, std::uint64_t>{1, 1};
    return e;
  }();
  for (const PatternElement& element : pattern.elements)
    if (const auto* edge = std::get_if<EdgePattern>(&element.v)) return *edge;
  return kAnyRelationship;
}

std::optional<std::uint64_t> max_hops_of(const EdgePattern& edge) {
  if (!edge.var_length) return 1;
  if (edge.var_length_max_written) return edge.var_length->second;
  return std::nullopt;
}

bool allows_zero_hops(const EdgePattern& edge) { return edge.var_length && edge.var_length->first == 0; }

// Whether the WHERE condition reads the path or its relationships: then it may turn down every shortest walk of
// a pair while a longer one passes, and that longer one is the answer asked for.
bool where_reads_the_walk(executor::expression::StepWhere where, const std::string& path_variable,
                          const EdgePattern& edge) {
  if (!where.written || !edge.var_length) return false;
  std::set<std::string> read;
  collect_predicate_variables(*where.written, read);
  return read.contains(path_variable) || (edge.variable && read.contains(*edge.variable));
}

// A conjunct `all(v IN nodes(p) WHERE f)` or `none(v IN nodes(p) WHERE f)` of the WHERE condition, whose f reads
// of the walk only the node `v`: it asks every node of the walk to pass f (or to fail it), so the search can
// keep to those nodes and find the shortest walk the conjunct accepts at once. Left to the fallback below,
// such a walk waits behind every walk the condition turns down, which on a graph with a hub are too many. The
// same holds of `relationships(p)` and the relationships of the walk.
struct NodeCondition {
  const Predicate* filter = nullptr;
  std::string variable;
  bool wanted = true;
  bool on_relationships = false;
};

void collect_node_conditions(const Predicate& p, const std::string& path_variable,
                             const std::set<std::string>& per_walk_names, std::vector<NodeCondition>& out) {
  if (const auto* both = std::get_if<pred::And>(&p.v)) {
    collect_node_conditions(*both->left, path_variable, per_walk_names, out);
    collect_node_conditions(*both->right, path_variable, per_walk_names, out);
    return;
  }
  const auto* test = std::get_if<pred::Comparison>(&p.v);
  if (test == nullptr || !test->truth_test || test->op != ComparisonOp::NotEquals) return;
  const auto* quantified = test->left->as<expr::QuantifiedList>();
  if (quantified == nullptr) return;
  if (quantified->quantifier != ListQuantifier::All && quantified->quantifier != ListQuantifier::None) return;
  const auto* call = quantified->list_expr->as<expr::FunctionCall>();
  if (call == nullptr || call->args.size() != 1 || call->distinct) return;
  const bool on_relationships = text::ascii_iequals(call->name, "relationships");
  if (!on_relationships && !text::ascii_iequals(call->name, "nodes")) return;
  const auto* walked = call->args.front().as<expr::Variable>();
  if (walked == nullptr || walked->name != path_variable) return;
  std::set<std::string> others = per_walk_names;
  others.erase(quantified->variable);
  std::set<std::string> read;
  if (collect_predicate_variables_beyond_row(*quantified->filter, read)) return;
  if (std::ranges::any_of(read, [&](const std::string& name) { return others.contains(name); })) return;
  out.push_back(NodeCondition{&*quantified->filter, quantified->variable,
                              quantified->quantifier == ListQuantifier::All, on_relationships});
}

// One result row: the incoming row with the ends, the relationship variable and the path bound.
// `writer` writes the pattern's matches and is aimed at `row`.
ResultRow walk_row(const executor::CypherExecutor& ex, const ResultRow& row, const Pattern& pattern,
                   const MatchNames& names, MatchRowWriter& writer, const EdgePattern& edge,
                   const std::string& path_variable, NodeIndex source, NodeIndex target,
                   const std::vector<pattern::PathHop>& walk) {
  pattern::PatternMatch match;
  const auto& first = std::get<NodePattern>(pattern.elements.front().v);
  const auto& last = std::get<NodePattern>(pattern.elements.back().v);
  // The pattern is a node, a relationship and a node; each binding sits under its element's slot, once: ends
  // named alike share the first one's (and are one node).
  const MatchSlot last_slot = names.slot_of_element(pattern.elements.size() - 1);
  if (first.variable) match.bindings.emplace_back(names.slot_of_element(0), source);
  if (last.variable && last_slot != names.slot_of_element(0)) match.bindings.emplace_back(last_slot, target);
  if (edge.variable) {
    const MatchSlot slot = names.slot_of_element(1);
    if (edge.var_length) {
      match.bindings.emplace_back(slot, pattern::VarLengthPath{walk, source, target});
    } else if (!walk.empty()) {
      match.bindings.emplace_back(slot, pattern::HopRelationship{storage::InternedKey{}, source, walk.front().node,
                                                                 walk.front().edge});
    }
  }
  ResultRow out = row;
  writer.write(match, out, ex.identity_tracker);
  out.bind_path(path_variable, walk_path(source, walk, ex.identity_tracker));
  return out;
}

}  // namespace

Outcome<ResultSet> execute_shortest_path_match(const executor::CypherExecutor& ex, const MatchParts& clause,
                                               const PathAssignment& assignment, ResultSet input,
                                               executor::expression::StepWhere where) {
  if (assignment.pattern_index >= clause.patterns.size())
    return executor::fail("Invalid pattern index for shortestPath");
  const Pattern& pattern = clause.patterns[assignment.pattern_index];
  if (pattern.elements.empty() || !pattern.elements.front().is_node() || !pattern.elements.back().is_node())
    return executor::fail(std::string(pattern::kPatternStartError));
  const auto& first = std::get<NodePattern>(pattern.elements.front().v);
  const auto& last = std::get<NodePattern>(pattern.elements.back().v);
  const bool same_ends = first.variable && last.variable && *first.variable == *last.variable;
  const EdgePattern& edge = searched_relationship(pattern);
  const MatchNames names(pattern);  // of the rows made from the walks found
  MatchRowWriter writer(names, MatchRowWriter::Names::OfTheCall);
  const bool walk_filtered = where_reads_the_walk(where, assignment.variable, edge);
  std::vector<NodeCondition> node_conditions;
  if (walk_filtered) {
    std::set<std::string> per_walk{assignment.variable};
    for (const auto& name : {edge.variable, first.variable, last.variable})
      if (name) per_walk.insert(*name);
    collect_node_conditions(*where.written, assignment.variable, per_walk, node_conditions);
  }

  std::vector<ResultRow> incoming = std::move(input.rows);
  if (incoming.empty()) incoming.emplace_back();
  ResultSet out;
  out.columns = std::move(input.columns);
  std::uint64_t pairs = 0;
  std::uint64_t bytes = 0;
  const auto keep = [&](ResultRow r) -> executor::Status {
    if (where) {
      auto truth = executor::expression::evaluate_where(ex, where, r);
      if (!truth) return executor::fail(std::move(truth.error()));
      if (*truth != true) return {};
    }
    if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", "shortestPath"); !ok) return ok;
    bytes += executor::estimated_row_bytes(r);
    if (auto ok = executor::check_materialised_bytes(ex.budget, bytes, "shortestPath"); !ok) return ok;
    out.rows.push_back(std::move(r));
    return {};
  };

  for (const ResultRow& row : incoming) {
    if (endpoint_state(row, first.variable) == Endpoint::Blocked ||
        endpoint_state(row, last.variable) == Endpoint::Blocked)
      continue;
    const pattern::PatternMatcher m = pattern::matcher_for_row(ex, row, "shortestPath");
    writer.aim(row);
    // The planner moves no WHERE condition into a shortest-path pattern: its ends are tested as written.
    auto sources = pattern::find_matching_nodes(m, first, {});
    if (!sources) return executor::fail(std::move(sources.error()));
    if (sources->empty()) continue;
    auto targets = pattern::find_matching_nodes(m, last, {});
    if (!targets) return executor::fail(std::move(targets.error()));
    if (same_ends) {
      // Both lists are in ascending node order: the pairs (x, x) are their intersection.
      std::vector<NodeIndex> both;
      std::set_intersection(sources->begin(), sources->end(), targets->begin(), targets->end(),
                            std::back_inserter(both));
      *targets = std::move(both);
      *sources = *targets;
    }
    const std::uint64_t row_pairs =
        same_ends ? sources->size() : static_cast<std::uint64_t>(sources->size()) * targets->size();
    // The pairs are held against the budget before any search runs, so a huge cross product fails up front.
    if (auto ok = executor::check_row_budget(ex.budget, pairs, row_pairs, "rows", "shortestPath"); !ok)
      return executor::fail(std::move(ok.error()));
    pairs += row_pairs;

    pattern::ShortestPathSearch search;
    // The planner moves no WHERE condition into a shortest-path pattern: its search sees every relationship.
    auto hop = pattern::make_hop_spec(m, edge, pattern::HopEnds{first, last}, nullptr, {});
    if (!hop) return executor::fail(std::move(hop.error()));
    search.hop = std::move(*hop);
    search.max_hops = max_hops_of(edge);
    search.max_walks = assignment.all_shortest ? kAllShortestWalksPerPair : 1;
    // The nodes' verdicts depend on the row alone, so each node is judged once per row.
    executor::Status condition_failure;
    ResultRow scratch;
    std::unordered_map<NodeIndex, bool> verdicts;
    std::unordered_map<decltype(storage::EdgeReference::index), bool> edge_verdicts;
    // A name the row holds already would stand beside the node bound to it here, not for it.
    const bool names_free = std::ranges::all_of(node_conditions, [&](const NodeCondition& condition) {
      return endpoint_state(row, condition.variable) == Endpoint::Free;
    });
    // Whether every condition of the kind asked for passes, with `bind` putting the node or relationship under
    // the condition's name.
    const auto judge = [&](bool on_relationships, const auto& bind) {
      bool passes = condition_failure.has_value();
      for (const NodeCondition& condition : node_conditions) {
        if (!passes) break;
        if (condition.on_relationships != on_relationships) continue;
        bind(condition.variable);
        auto truth = executor::expression::evaluate_predicate(ex, *condition.filter, scratch);
        if (!truth) {
          condition_failure = executor::fail(std::move(truth.error()));
          passes = false;
          break;
        }
        passes = *truth == condition.wanted;
      }
      return passes;
    };
    const auto any_on = [&](bool on_relationships) {
      return std::ranges::any_of(node_conditions,
                                 [&](const NodeCondition& c) { return c.on_relationships == on_relationships; });
    };
    if (!node_conditions.empty() && names_free) {
      scratch = row;
      if (any_on(false)) {
        search.passes_node = [&](NodeIndex node) {
          if (const auto known = verdicts.find(node); known != verdicts.end()) return known->second;
          const bool passes = judge(false, [&](const std::string& name) { scratch.bind_node(name, node); });
          verdicts.emplace(node, passes);
          return passes;
        };
      }
      if (any_on(true)) {
        search.passes_edge = [&](const storage::EdgeReference& edge) {
          if (const auto known = edge_verdicts.find(edge.index); known != edge_verdicts.end()) return known->second;
          const bool passes = judge(true, [&](const std::string& name) {
            scratch.bind_edge(name, executor::EdgeBinding{
                                        executor::expression::relationship_incarnation_of(ex.identity_tracker, edge.index),
                                        edge.source, edge.target, edge.index});
          });
          edge_verdicts.emplace(edge.index, passes);
          return passes;
        };
      }
    }
    const auto row_of_walk = [&](NodeIndex source, NodeIndex target, const std::vector<pattern::PathHop>& walk) {
      return walk_row(ex, row, pattern, names, writer, edge, assignment.variable, source, target, walk);
    };
    const auto run_pair = [&](NodeIndex source, NodeIndex target) -> executor::Status {
      if (source == target) {
        if (!allows_zero_hops(edge)) return {};
        return keep(row_of_walk(source, target, {}));
      }
      auto walks = pattern::shortest_walks(m, search, source, target);
      if (!condition_failure) return condition_failure;
      if (!walks) return executor::fail(std::move(walks.error()));
      const std::size_t kept_before = out.rows.size();
      for (const std::vector<pattern::PathHop>& walk : *walks)
        if (auto ok = keep(row_of_walk(source, target, walk)); !ok) return ok;
      if (walks->empty() || out.rows.size() > kept_before || !walk_filtered) return {};
      // Every shortest walk was turned down by a condition on the walk itself: the shortest walks it accepts
      // are among the longer ones, tried shorter first within the pattern's bound. An unbounded `*` has none
      // here: the walk the condition accepts may be longer than the default ceiling of other patterns.
      std::optional<std::size_t> accepted_length;
      std::size_t accepted = 0;
      const auto take = [&](const std::vector<pattern::PathHop>& steps) -> Outcome<bool> {
        if (accepted_length && steps.size() > *accepted_length) return false;
        const std::size_t before = out.rows.size();
        if (auto ok = keep(row_of_walk(source, target, steps)); !ok) return executor::fail(std::move(ok.error()));
        if (out.rows.size() == before) return true;
        accepted_length = steps.size();
        return ++accepted < search.max_walks;
      };
      return pattern::walks_between(m, search.hop, source, target, search.max_hops, take);
    };
    for (std::size_t i = 0; i < sources->size(); ++i) {
      if (same_ends) {
        if (auto ok = run_pair((*sources)[i], (*sources)[i]); !ok) return executor::fail(std::move(ok.error()));
        continue;
      }
      for (const NodeIndex target : *targets)
        if (auto ok = run_pair((*sources)[i], target); !ok) return executor::fail(std::move(ok.error()));
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
