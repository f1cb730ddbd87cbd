/*
 * Groups rows held in memory by the items that carry no aggregate. With no such item, all rows
 * form one group and aggregate_rows_materialized answers at once. Otherwise it works in three
 * stages: rows are indexed under raw keys that may hold node numbers, those numbers are turned
 * into values, and groups whose values agree are merged. aggregate_group_row then builds each
 * group's row, possibly on several threads, through fast_path or compute_aggregate. Groups hold
 * row numbers, not rows, so the input must stay in place until the last row is built.
 */
#include "graph/languages/cypher/executor/aggregation/materialized.hpp"

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"

#include <algorithm>
#include <optional>

#include <absl/container/inlined_vector.h>

#include "graph/languages/cypher/executor/aggregation/accumulator.hpp"
#include "graph/languages/cypher/executor/aggregation/aggregate_functions.hpp"
#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/aggregation/raw_group_key.hpp"
#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_cell_program.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/row_region.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

using expression::evaluate_expression;

namespace {

struct NodeKeyHash {
  std::size_t operator()(const std::pair<NodeIndex, std::size_t>& k) const noexcept {
    // The shift binds before the xor: node 3 at key position 1 gives 3145728 ^ 1 = 3145729 ahead
    // of the multiplication.
    return (static_cast<std::uint64_t>(k.first) << 20 ^ k.second) * 0x9E3779B97F4A7C15ULL;
  }
};

// The one-pass form for groups whose aggregates are all plain count, sum, avg, min or max.
struct FastAggregate {
  AggregateKind kind;
  const Expression* argument;
};

// All or nothing: one item that is DISTINCT, has no arguments, or wraps its aggregate in a larger
// expression, as count(n) + 1 does, sends the whole group to compute_aggregate. The plan points
// into items, which must outlive it.
std::optional<std::vector<FastAggregate>> fast_path_plan(const std::vector<ReturnItem>& items,
                                                         const std::vector<std::size_t>& aggregate_positions) {
  std::vector<FastAggregate> plan;
  plan.reserve(aggregate_positions.size());
  for (const std::size_t position : aggregate_positions) {
    const auto* call = items[position].expression.as<expr::FunctionCall>();
    if (call == nullptr || call->distinct || call->args.empty()) return std::nullopt;
    const auto kind = plain_aggregate_kind(*call);
    if (!kind) return std::nullopt;
    plan.push_back(FastAggregate{*kind, &call->args[0]});
  }
  return plan;
}

// Goes through the rows once and feeds every aggregate from each, so a failing argument ends the
// group at the first bad row, whichever item it belongs to. plan[a] and aggregate_positions[a]
// describe the same item, which is how a finished accumulator finds its column name.
Status fast_path(const CypherExecutor& ex, const std::vector<ReturnItem>& items,
                 const std::vector<std::size_t>& aggregate_positions, const std::vector<FastAggregate>& plan,
                 const std::vector<ResultRow>& rows, const FinalGroup& group, ResultRow& out) {
  std::vector<AggregateAccumulator> accumulators(plan.size());
  std::vector<Value> arguments(plan.size());
  for (std::size_t i = 0; i < group.rows.size(); ++i) {
    if (auto ok = check_deadline_periodic(ex, i); !ok) return ok;
    const ResultRow& row = rows[group.rows[i]];
    for (std::size_t a = 0; a < plan.size(); ++a) {
      if (plan[a].kind == AggregateKind::CountStar) continue;
      auto v = evaluate_expression(ex, *plan[a].argument, row);
      if (!v) return fail(std::move(v.error()));
      // The buffer lasts across rows: the value is moved out below and assigned afresh here on the
      // next row. A CountStar slot is never filled or read.
      arguments[a] = std::move(*v);
    }
    for (std::size_t a = 0; a < plan.size(); ++a) {
      if (plan[a].kind == AggregateKind::CountStar) accumulator_update(accumulators[a], std::nullopt, plan[a].kind);
      else accumulator_update(accumulators[a], std::move(arguments[a]), plan[a].kind);
    }
  }
  for (std::size_t a = 0; a < plan.size(); ++a) {
    auto v = accumulator_finish(accumulators[a], plan[a].kind);
    if (!v) return fail(std::move(v.error()));
    out.bind_value(return_item_column_name(items[aggregate_positions[a]]), std::move(*v));
  }
  return {};
}


// A variable held only as a value (an UNWIND's, a CALL { } body's, a WITH's of a value) is kept where no column
// of the group's row takes its name: the column is what a later clause reads under that name.
void keep_key_variables(const std::set<std::string>& key_variables, const ResultRow& first, ResultRow& out) {
  copy_row_bindings(key_variables, first, out);
  for (const std::string& name : key_variables) {
    // For UNWIND [1, 2] AS x RETURN x + 1 AS y, count(*), the column y leaves the name x free, so
    // x is kept; with RETURN x, count(*) the column already has the name and wins.
    if (out.projected.find(name) != nullptr || first.node_binding(name) != nullptr || first.edge(name) != nullptr ||
        first.path(name) != nullptr)
      continue;
    if (const Value* value = first.projected.find(name)) out.bind_value(name, *value);
  }
}

}  // namespace

// group.keys[k] belongs to the item at key_positions[k], and group.rows are indexes into rows.
Outcome<ResultRow> aggregate_group_row(const CypherExecutor& ex, const std::vector<ReturnItem>& items,
                                       std::span<const std::size_t> key_positions, const std::vector<ResultRow>& rows,
                                       const FinalGroup& group, const std::set<std::string>& key_variables) {
  ResultRow out;
  out.projected.reserve(items.size());
  for (std::size_t k = 0; k < key_positions.size(); ++k)
    out.bind_value(return_item_column_name(items[key_positions[k]]), group.keys[k]);
  std::vector<std::size_t> aggregate_positions;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (std::find(key_positions.begin(), key_positions.end(), i) == key_positions.end()) aggregate_positions.push_back(i);

  if (const auto plan = fast_path_plan(items, aggregate_positions)) {
    if (auto ok = fast_path(ex, items, aggregate_positions, *plan, rows, group, out); !ok) return fail(std::move(ok.error()));
  } else {
    std::vector<const ResultRow*> group_rows;
    group_rows.reserve(group.rows.size());
    for (const std::size_t r : group.rows) group_rows.push_back(&rows[r]);
    for (const std::size_t position : aggregate_positions) {
      auto v = compute_aggregate(ex, items[position].expression, group_rows);
      if (!v) return fail(std::move(v.error()));
      out.bind_value(return_item_column_name(items[position]), std::move(*v));
    }
  }
  // Has to follow every column, since a variable's value is kept only where no column bound above
  // has its name.
  if (!group.rows.empty()) keep_key_variables(key_variables, rows[group.rows.front()], out);
  return out;
}

// RETURN a.x + b.y, count(c) yields a and b but not c, because an item with an aggregate is passed
// over whole.
std::set<std::string> group_key_variables(const std::vector<ReturnItem>& items) {
  std::set<std::string> names;
  for (const ReturnItem& item : items)
    if (!contains_aggregate(item.expression)) collect_variables(item.expression, names);
  return names;
}

Outcome<ResultSet> aggregate_rows_materialized(const CypherExecutor& ex, const ProjectionParts& clause,
                                               std::optional<std::uint64_t> group_limit, ResultSet input) {
  const std::vector<ReturnItem>& items = clause.items;
  ResultSet output;
  std::vector<std::size_t> key_positions;
  for (std::size_t i = 0; i < items.size(); ++i) {
    output.columns.push_back(return_item_column_name(items[i]));
    if (!contains_aggregate(items[i].expression)) key_positions.push_back(i);
  }

  // Without keys there is one group whatever the input, so an empty input still yields one row,
  // whereas the keyed path below opens no group and returns none. A single row leaves nothing for
  // DISTINCT to drop.
  if (key_positions.empty()) {
    absl::InlinedVector<const Expression*, 8> read;
    for (const ReturnItem& item : items) read.push_back(&item.expression);
    const expression::BoundReads bound(ex, semantic::bind_expressions(read));
    const expression::BoundReadScope scope(&bound);
    std::vector<const ResultRow*> all;
    all.reserve(input.rows.size());
    for (const ResultRow& row : input.rows) all.push_back(&row);
    ResultRow out;
    for (const ReturnItem& item : items) {
      auto v = compute_aggregate(ex, item.expression, all);
      if (!v) return fail(std::move(v.error()));
      out.bind_value(return_item_column_name(item), std::move(*v));
    }
    output.rows.push_back(std::move(out));
    return output;
  }

  std::vector<Expression> keys;
  std::vector<KeyNode> key_nodes;
  for (const std::size_t position : key_positions) {
    keys.push_back(expression::fold_constants(ex, items[position].expression));
  }
  // A KeyNode holds a view into its expression, so this waits until keys has stopped growing: a
  // reallocation in the loop above could leave earlier views dangling.
  for (const Expression& key : keys) key_nodes.push_back(key_node_of(key));
  const bool any_key_by_node =
      std::any_of(key_nodes.begin(), key_nodes.end(), [](const KeyNode& key) { return key.by_node(); });
  std::vector<expression::NodeCellProgram> key_programs;
  key_programs.reserve(keys.size());
  for (const Expression& key : keys) key_programs.emplace_back(ex, key);
  // The keys as folded and the aggregates' arguments as written are what the rows are read through.
  absl::InlinedVector<const Expression*, 8> read;
  for (const Expression& key : keys) read.push_back(&key);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (std::find(key_positions.begin(), key_positions.end(), i) == key_positions.end())
      read.push_back(&items[i].expression);
  const expression::BoundReads bound(ex, semantic::bind_expressions(read));
  const expression::BoundReadScope scope(&bound);
  if (auto ok = check_deadline_now(ex.deadline); !ok) return fail(std::move(ok.error()));
  // A new key by node may still merge with a group already kept, so only keys by value stop early.
  const bool early_stop = group_limit.has_value() && !any_key_by_node;

  // First stage: by node identity for keys by node, by value otherwise.
  GroupIndex first_index;
  std::vector<std::pair<GroupKey, std::vector<std::size_t>>> first_groups;
  // One key buffer serves every row; only a row that opens a group pays for a copy of its key.
  GroupKey parts;
  parts.reserve(keys.size());
  for (std::size_t r = 0; r < input.rows.size(); ++r) {
    if (auto ok = check_deadline_periodic(ex, r); !ok) return fail(std::move(ok.error()));
    const ResultRow& row = input.rows[r];
    if (auto ok = fill_raw_group_key(ex, key_programs, key_nodes, row, parts); !ok) return fail(std::move(ok.error()));
    if (const auto it = first_index.find(parts); it != first_index.end()) {
      first_groups[it->second].second.push_back(r);
      continue;
    }
    // Skips instead of stopping, because later rows can still belong to kept groups. With a limit
    // of 2 and keys a, b, c, a, the c row is passed over and the last row joins a's group.
    if (early_stop && first_groups.size() >= *group_limit) continue;
    first_index.emplace(parts, first_groups.size());
    first_groups.emplace_back(parts, std::vector<std::size_t>{r});
  }

  // Second stage: each (node, key position) evaluated once.
  hashing::FlatHashMap<std::pair<NodeIndex, std::size_t>, Value, NodeKeyHash> node_keys;
  // The work here grows with groups, not rows: 1000 rows over 10 nodes keyed by n.name build 10
  // values.
  for (std::size_t g = 0; g < first_groups.size(); ++g) {
    if (auto ok = check_deadline_periodic(ex, g); !ok) return fail(std::move(ok.error()));
    const GroupKey& parts = first_groups[g].first;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (parts[k].v.index() != 0) continue;
      const NodeIndex node = std::get<0>(parts[k].v);
      // The position is part of the cache key because one node can serve two keys, such as n.name
      // and n.age.
      if (!node_keys.contains({node, k})) node_keys.emplace(std::pair{node, k}, key_programs[k].value_for_node(node));
    }
  }

  // Third stage: groups whose keys turned out equal are merged, in order of first appearance.
  GroupIndex final_index;
  std::vector<FinalGroup> final_groups;
  for (std::size_t g = 0; g < first_groups.size(); ++g) {
    if (auto ok = check_deadline_periodic(ex, g); !ok) return fail(std::move(ok.error()));
    auto& [parts, positions] = first_groups[g];
    GroupKey final_key;
    final_key.reserve(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // From here on every part holds a value, which the std::get<1> below relies on. The cached
      // value is copied, since another group may use the same node; a value part can be moved,
      // since first_groups is not read again.
      if (parts[k].v.index() == 0) final_key.push_back(GroupKeyPart{node_keys.at({std::get<0>(parts[k].v), k})});
      else final_key.push_back(std::move(parts[k]));
    }
    if (const auto it = final_index.find(final_key); it != final_index.end()) {
      // Rows are appended group by group, so the list need not ascend. If nodes A and B share a
      // name and own rows 0, 2 and 1, 3, the merged list is 0, 2, 1, 3; its front is still the
      // earliest row.
      auto& merged = final_groups[it->second].rows;
      merged.insert(merged.end(), positions.begin(), positions.end());
      continue;
    }
    FinalGroup group;
    // Copies the values out while final_key is intact, because it is moved into the index below.
    for (const GroupKeyPart& part : final_key) group.keys.push_back(std::get<1>(part.v));
    group.rows = std::move(positions);
    final_index.emplace(std::move(final_key), final_groups.size());
    final_groups.push_back(std::move(group));
  }
  // Cutting before the merge would lose rows: with a limit of 1 and nodes A and B both named x,
  // B's group must first join A's.
  if (group_limit && final_groups.size() > *group_limit) final_groups.resize(*group_limit);

  const std::set<std::string> key_variables = group_key_variables(items);
  // Each group's row is computed on its own; many input rows make the groups worth sharing out.
  const bool computed_key = std::any_of(keys.begin(), keys.end(), [](const Expression& key) {
    // Any key but a bare variable counts as computed, a plain n.name included, and selects the
    // other row threshold.
    return key.as<expr::Variable>() == nullptr;
  });
  const bool shared_out = final_groups.size() > 1 &&
                          permitted_rows_go_parallel(ex, input.rows.size(),
                                                     computed_key ? kParallelAggregateRowsComputedKeys
                                                                  : kParallelAggregateRows);
  // Sized up front so that each task writes only its own slot g, which avoids growth during the
  // run and keeps groups in order of first appearance whatever order they finish in.
  output.rows.resize(final_groups.size());
  auto computed = run_row_region(ex, final_groups.size(), shared_out, [&](std::size_t g) -> Status {
    const expression::BoundReadScope group_scope(&bound);  // a worker of the pool has none of its own
    auto row = aggregate_group_row(ex, items, key_positions, input.rows, final_groups[g], key_variables);
    if (!row) return fail(std::move(row.error()));
    output.rows[g] = std::move(*row);
    return {};
  });
  if (!computed) return fail(std::move(computed.error()));
  // Compares the named columns alone; variables kept for a later ORDER BY take no part.
  if (clause.distinct) drop_duplicate_rows(output.rows, output.columns);
  return output;
}

}  // namespace tessel::graph::languages::cypher::executor::aggregation
