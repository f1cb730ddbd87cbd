#include "graph/languages/cypher/executor/operators/fused/fused_chain_counts.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_counts.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using datatypes::Value;
using executor::ResultSet;

namespace {

constexpr std::string_view kPathCountRangeText = "path count exceeds Cypher integer range";
constexpr std::string_view kChainCountWorkLabel = "fused chain path count";

// Reached node and the number of partial paths ending there, in the order the nodes were first reached.
using Frontier = std::vector<std::pair<NodeIndex, __int128>>;

constexpr __int128 kMaxCount = std::numeric_limits<std::int64_t>::max();
// Partial counts stop growing here. A partial count past the 64-bit range fails the statement only when some
// of its paths reach the chain's end (each one continues as at least one whole path), so it is kept, not
// refused; saturating far above the range keeps every sum inside 128 bits.
constexpr __int128 kSaturated = static_cast<__int128>(1) << 100;

Outcome<Frontier> advance(const executor::CypherExecutor& ex, const pattern::PatternMatcher& m,
                          const pattern::HopSpec& spec, const Frontier& frontier) {
  hashing::FlatHashMap<NodeIndex, std::size_t> position;
  Frontier next;
  std::uint64_t walked = 0;
  for (std::size_t i = 0; i < frontier.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return executor::fail(std::move(ok.error()));
    // The frontiers hold node numbers and counts alone.
    if (m.release != nullptr) m.release->at_release_point();
    const auto& [from, paths] = frontier[i];
    auto matches = pattern::expand_hop(m, spec, from, std::nullopt, std::nullopt);
    if (!matches) return executor::fail(std::move(matches.error()));
    walked += matches->size();
    for (const pattern::HopMatch& match : *matches) {
      const auto [it, added] = position.try_emplace(match.node, next.size());
      if (added) next.emplace_back(match.node, 0);
      __int128& total = next[it->second].second;
      total = std::min(total + paths, kSaturated);
    }
  }
  if (auto ok = executor::charge_work_units(ex.budget, walked, kChainCountWorkLabel); !ok)
    return executor::fail(std::move(ok.error()));
  return next;
}

// The nodes the chain's last node element reaches, each with the number of whole paths that end there.
Outcome<Frontier> walk_chain(const executor::CypherExecutor& ex, const Pattern& pattern, std::string_view clause_name) {
  const auto& elements = pattern.elements;
  if (elements.size() < 3 || elements.size() % 2 == 0 ||
      !std::all_of(elements.begin(), elements.end(), [&](const PatternElement& e) {
        return e.is_node() == ((&e - elements.data()) % 2 == 0);
      }))
    return executor::fail("internal: " + std::string(clause_name) + " holds a pattern that is not a chain");
  const executor::ResultRow empty;
  pattern::PatternMatcher m = pattern::matcher_for_row(ex, empty, kChainCountWorkLabel);
  // The clause opens the statement: nothing above the walk holds a record.
  m.release = ex.record_release;
  // The planner fuses a chain only from a MATCH without hints: nothing was moved into its nodes.
  auto starts = pattern::find_matching_nodes(m, std::get<NodePattern>(elements.front().v), {});
  if (!starts) return executor::fail(std::move(starts.error()));
  Frontier frontier;
  frontier.reserve(starts->size());
  for (const NodeIndex node : *starts) frontier.emplace_back(node, 1);
  for (std::size_t hop = 1; hop < elements.size() && !frontier.empty(); hop += 2) {
    auto spec = pattern::make_hop_spec(m, std::get<EdgePattern>(elements[hop].v),
                                       pattern::HopEnds{std::get<NodePattern>(elements[hop - 1].v),
                                                        std::get<NodePattern>(elements[hop + 1].v)},
                                       nullptr, {});
    if (!spec) return executor::fail(std::move(spec.error()));
    auto next = advance(ex, m, *spec, frontier);
    if (!next) return executor::fail(std::move(next.error()));
    frontier = std::move(*next);
  }
  return frontier;
}

}  // namespace

Outcome<ResultSet> execute_fused_chain_path_count(const executor::CypherExecutor& ex,
                                                  const fused::ChainPathCount& clause) {
  // Every path of a chain whose hops share a type could use one relationship twice; the planner never makes
  // such a clause, and counting per node cannot leave those paths out.
  if (clause.overlapping_types) return executor::fail("internal: overlapping hop types need exactly two hops");
  auto frontier = walk_chain(ex, *clause.pattern, "FusedChainPathCount");
  if (!frontier) return executor::fail(std::move(frontier.error()));
  __int128 total = 0;
  for (const auto& [node, paths] : *frontier) total = std::min(total + paths, kSaturated);
  if (total > kMaxCount) return executor::fail(std::string(kPathCountRangeText));
  return single_value_result(clause.alias, datatypes::Value::int64(static_cast<std::int64_t>(total)));
}

Outcome<ResultSet> execute_fused_chain_distinct_count(const executor::CypherExecutor& ex,
                                                      const fused::ChainDistinctCount& clause) {
  // The walk reaches the last node element; the planner makes no other target and no grouped form.
  if (clause.group || clause.target + 1 != clause.pattern->elements.size())
    return executor::fail("internal: FusedChainDistinctCount counts the chain's last node only");
  auto frontier = walk_chain(ex, *clause.pattern, "FusedChainDistinctCount");
  if (!frontier) return executor::fail(std::move(frontier.error()));
  // Every node of the last frontier ends at least one whole path, and each is listed once.
  return single_value_result(clause.alias, datatypes::Value::int64(static_cast<std::int64_t>(frontier->size())));
}

Outcome<ResultSet> execute_fused_chain_grouped_path_count(const executor::CypherExecutor& ex,
                                                          const fused::ChainGroupedPathCount& clause) {
  const auto& elements = clause.pattern->elements;
  const NodePattern* last = elements.empty() ? nullptr : std::get_if<NodePattern>(&elements.back().v);
  if (clause.group.position + 1 != elements.size() || last == nullptr || !last->variable)
    return executor::fail("internal: FusedChainGroupedPathCount groups on the chain's last node only");
  auto frontier = walk_chain(ex, *clause.pattern, "FusedChainGroupedPathCount");
  if (!frontier) return executor::fail(std::move(frontier.error()));
  // Nodes with equal keys merge into one group, the first node reached standing for it; groups keep the order
  // in which the walk first reached them.
  executor::aggregation::GroupIndex index;
  index.reserve(frontier->size());
  std::vector<NodeIndex> representatives;
  std::vector<Value> keys;
  std::vector<__int128> totals;
  for (std::size_t i = 0; i < frontier->size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return executor::fail(std::move(ok.error()));
    // The keys kept so far are owned values.
    if (ex.record_release != nullptr) ex.record_release->at_release_point();
    const auto& [node, paths] = (*frontier)[i];
    executor::ResultRow row;
    row.bind_node(*last->variable, node);
    auto key = executor::expression::evaluate_expression(ex, *clause.group.key, row);
    if (!key) return executor::fail(std::move(key.error()));
    executor::aggregation::GroupKey lookup{{*key}};
    const auto [slot, inserted] = index.try_emplace(std::move(lookup), totals.size());
    if (inserted) {
      representatives.push_back(node);
      keys.push_back(std::move(*key));
      totals.push_back(paths);
    } else {
      totals[slot->second] = std::min(totals[slot->second] + paths, kSaturated);
    }
  }
  ResultSet out;
  out.columns = clause.group.key_first ? std::vector<std::string>{clause.group.key_alias, clause.alias}
                                       : std::vector<std::string>{clause.alias, clause.group.key_alias};
  out.rows.reserve(totals.size());
  for (std::size_t g = 0; g < totals.size(); ++g) {
    if (totals[g] > kMaxCount) return executor::fail(std::string(kPathCountRangeText));
    executor::ResultRow row;
    row.bind_node(*last->variable, representatives[g]);
    row.bind_value(clause.group.key_alias, std::move(keys[g]));
    row.bind_value(clause.alias, Value::int64(static_cast<std::int64_t>(totals[g])));
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

std::optional<std::uint64_t> estimate_rows(const ChainPathCount&, const dir_graph::DirGraph&) { return 1; }

void run_fused(const ChainPathCount& step, FusedStepRun& run) {
  run.output = statement::execute_fused_chain_path_count(run.ex, step);
}

std::optional<std::uint64_t> estimate_rows(const ChainDistinctCount&, const dir_graph::DirGraph&) { return 1; }

void run_fused(const ChainDistinctCount& step, FusedStepRun& run) {
  run.output = statement::execute_fused_chain_distinct_count(run.ex, step);
}

std::optional<std::uint64_t> estimate_rows(const ChainGroupedPathCount&, const dir_graph::DirGraph&) { return 1; }

void run_fused(const ChainGroupedPathCount& step, FusedStepRun& run) {
  run.output = statement::execute_fused_chain_grouped_path_count(run.ex, step);
}

}  // namespace tessel::graph::languages::cypher::fused
