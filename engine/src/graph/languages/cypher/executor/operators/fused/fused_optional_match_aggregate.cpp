/*
 * Answers an OPTIONAL MATCH and the aggregating projection after it in one pass, keeping two
 * running totals per group instead of the matched rows. For each incoming row the matches are
 * counted, the grouping items are evaluated into a key, and the key finds or opens a group; groups
 * stay in order of first appearance. A second pass turns each group into one output row and reads
 * the group's first incoming row again, so the input must stay unchanged until then. The
 * projection's condition filters the finished rows last.
 */
#include "graph/languages/cypher/executor/operators/fused/fused_optional_match_aggregate.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/pattern/one_hop_count.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

bool is_count_call(const expr::FunctionCall& call) { return call.name == "count"; }

// The emptiness test has to come first, as front() on an empty argument list is undefined.
bool counts_rows(const expr::FunctionCall& call) {
  return call.args.empty() || call.args.front().as<expr::Star>() != nullptr;
}

// Rebuilds the same operator from its two rewritten operands. Left and right must keep their
// places, since Subtract, Divide and Modulo depend on them.
template <typename Op>
Expression substituted(const Op& op, std::int64_t rows, std::int64_t matches) {
  return Op{substitute_counts(*op.left, rows, matches), substitute_counts(*op.right, rows, matches)};
}

// Group is an item without an aggregate, Count is an item that is a count call and nothing more,
// and Computed is the rest, such as count(*) + 1, which has to be evaluated once the totals are
// known.
enum class ItemKind { Group, Count, Computed };

struct Item {
  ItemKind kind;
  std::string column;
};

// Three incoming rows of one group with 0, 1 and 3 matches give rows = 1 + 1 + 3 = 5 and matches =
// 0 + 1 + 3 = 4. `key` holds the grouping values in item order, and `first_row` is a position in
// the input rows, not a copy of the row.
struct Group {
  std::vector<Value> key;
  std::int64_t rows = 0;
  std::int64_t matches = 0;
  std::size_t first_row = 0;
};

// The matches of the optional pattern from one incoming row: the anchored one-hop count where it answers,
// else the MATCH run from the row, whose rows are counted and dropped.
Outcome<std::uint64_t> count_matches(const executor::CypherExecutor& ex, const MatchParts& match,
                                     const WhereTest* prepared_where, const ResultRow& row) {
  const std::vector<PatternElement>& elements = match.patterns.front().elements;
  if (pattern::pattern_anchored_in_row(elements, row)) {
    // Two levels of result: an error ends the statement, while an empty optional means that the
    // short count gives no answer for this row and the full match below has to run.
    auto counted = pattern::count_one_hop_for_row(ex, elements, row, false);
    if (!counted) return executor::fail(std::move(counted.error()));
    if (*counted) return **counted;
  }
  // The match consumes its input, so it gets a copy: the caller still needs the row for the group
  // key and perhaps as the group's first row.
  ResultSet one;
  one.rows.push_back(row);
  auto matched = execute_match(ex, match, MatchHints{}, std::move(one), own_where(match, prepared_where));
  if (!matched) return executor::fail(std::move(matched.error()));
  return matched->rows.size();
}

// Bounded like the sums of the aggregation: a total past the 64-bit range fails rather than wraps.
executor::Status add_total(std::int64_t& total, std::uint64_t n) {
  // The range test must come before the cast: a count of 2^63 would become negative and lower the
  // total without any overflow being seen. The builtin stores the wrapped sum even when it reports
  // overflow, so a total must not be used after a failure; the caller returns at once.
  if (n > static_cast<std::uint64_t>(INT64_MAX) || __builtin_add_overflow(total, static_cast<std::int64_t>(n), &total))
    return executor::fail("count overflow while executing fused OPTIONAL MATCH aggregate");
  return {};
}

}  // namespace

// With rows = 5 and matches = 4, count(*) * 2 - count(b) becomes 5 * 2 - 4, which then evaluates
// to 6. The count test comes first and replaces the call whole, so its arguments are not visited.
Expression substitute_counts(const Expression& e, std::int64_t rows, std::int64_t matches) {
  if (const auto* call = e.as<expr::FunctionCall>(); call != nullptr && is_count_call(*call))
    return expr::Literal{Value::int64(counts_rows(*call) ? rows : matches)};
  if (const auto* op = e.as<expr::Add>()) return substituted(*op, rows, matches);
  if (const auto* op = e.as<expr::Subtract>()) return substituted(*op, rows, matches);
  if (const auto* op = e.as<expr::Multiply>()) return substituted(*op, rows, matches);
  if (const auto* op = e.as<expr::Divide>()) return substituted(*op, rows, matches);
  if (const auto* op = e.as<expr::Modulo>()) return substituted(*op, rows, matches);
  if (const auto* neg = e.as<expr::Negate>()) return expr::Negate{substitute_counts(*neg->operand, rows, matches)};
  return e;
}

Outcome<ResultSet> execute_fused_optional_match_aggregate(const executor::CypherExecutor& ex,
                                                          const fused::OptionalMatchAggregate& clause,
                                                          ResultSet input, const WhereTest* prepared_match_where,
                                                          const WhereTest* prepared_with_where) {
  const std::vector<ReturnItem>& items = clause.projection->items;
  std::vector<Item> kinds;
  // Positions of the grouping items among the projection's items. Their order is the order of the
  // key parts, and the output loop relies on it.
  std::vector<std::size_t> group_items;
  // What a group's row carries of its first incoming row besides the items: past a WITH, each grouping
  // item's node, relationship or path under the item's name and nothing else (the WITH ends the scope);
  // past a RETURN, the bindings of the variables the grouping items read.
  std::vector<std::pair<const std::string*, const std::string*>> passed_on;  // (variable, item name)
  std::set<std::string> group_variables;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Expression& e = items[i].expression;
    const auto* call = e.as<expr::FunctionCall>();
    ItemKind kind = ItemKind::Computed;
    if (!contains_aggregate(e)) {
      kind = ItemKind::Group;
      group_items.push_back(i);
      if (!clause.ends_scope) collect_variables(e, group_variables);
    } else if (call != nullptr && is_count_call(*call)) {
      kind = ItemKind::Count;
    }
    kinds.push_back(Item{kind, return_item_column_name(items[i])});
  }
  // The pairs point into the clause and into `kinds`, so this waits until `kinds` is complete: a
  // later push_back could move the column strings and leave the pointers dangling.
  if (clause.ends_scope)
    for (const std::size_t at : group_items)
      if (const auto* v = items[at].expression.as<expr::Variable>()) passed_on.emplace_back(&v->name, &kinds[at].column);
  // Columns are named before the return for empty input, so that a result without rows still has
  // them.
  ResultSet out;
  for (const Item& item : kinds) out.columns.push_back(item.column);
  // No incoming row, no group: a projection of no rows with grouping items has no rows.
  if (input.rows.empty()) return out;

  executor::aggregation::GroupIndex index;
  std::vector<Group> groups;
  std::vector<const Expression*> key_items;
  for (const std::size_t at : group_items) key_items.push_back(&items[at].expression);
  const auto bound_keys = executor::expression::bind_for_rows(ex, key_items, input.rows.size());
  for (std::size_t r = 0; r < input.rows.size(); ++r) {
    // Looks at the clock on rows 0, 2048, 4096 and so on; the check on row 0 stops a statement
    // that is already late before any match is counted.
    if (r % 2048 == 0)
      if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    // The incoming rows and the group keys hold node and edge numbers and owned values alone.
    if (ex.record_release != nullptr) ex.record_release->at_release_point();
    const ResultRow& row = input.rows[r];
    auto matches = count_matches(ex, *clause.match, prepared_match_where, row);
    if (!matches) return executor::fail(std::move(matches.error()));
    // The OPTIONAL MATCH makes one row per match, and one null row when nothing matches.
    const std::uint64_t rows = *matches >= 2 ? *matches : 1;
    executor::aggregation::GroupKey key;
    key.reserve(group_items.size());
    // Opened only after the matches are counted, so the bound reads are in force for the grouping
    // items and not while the match runs.
    const executor::expression::BoundReadScope key_scope(&bound_keys);
    for (const std::size_t at : group_items) {
      auto v = executor::expression::evaluate_expression(ex, items[at].expression, row);
      if (!v) return executor::fail(std::move(v.error()));
      key.push_back({std::move(*v)});
    }
    // The value offered is the position a new group would take: the third distinct key gets 2.
    // That holds only while a group is appended exactly when `inserted` is true. `key` has been
    // moved from here, so the group's values are copied from the index entry instead.
    auto [slot, inserted] = index.try_emplace(std::move(key), groups.size());
    if (inserted) {
      Group group;
      // std::get would throw on another alternative, but the loop above fills every part with a
      // Value.
      for (const auto& part : slot->first) group.key.push_back(std::get<Value>(part.v));
      group.first_row = r;
      groups.push_back(std::move(group));
    }
    // Taken after the push_back, which may move the whole vector and would invalidate an earlier
    // reference.
    Group& group = groups[slot->second];
    if (auto ok = add_total(group.rows, rows); !ok) return executor::fail(std::move(ok.error()));
    if (auto ok = add_total(group.matches, *matches); !ok) return executor::fail(std::move(ok.error()));
  }

  out.rows.reserve(groups.size());
  for (const Group& group : groups) {
    if (ex.record_release != nullptr) ex.record_release->at_release_point();
    const ResultRow& first = input.rows[group.first_row];
    ResultRow row;
    // At most one of these two copies does anything: `group_variables` is filled only when the
    // scope goes on, `passed_on` only when it ends.
    executor::copy_row_bindings(group_variables, first, row);
    for (const auto& [variable, name] : passed_on) executor::copy_row_binding_as(*variable, *name, first, row);
    // Advances on grouping items only. For the items a, count(*), b the key parts 0 and 1 go to
    // items 0 and 2.
    std::size_t next_key = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      switch (kinds[i].kind) {
        case ItemKind::Group:
          row.bind_value(kinds[i].column, group.key[next_key++]);
          break;
        case ItemKind::Count: {
          const auto& call = *items[i].expression.as<expr::FunctionCall>();
          row.bind_value(kinds[i].column, Value::int64(counts_rows(call) ? group.rows : group.matches));
          break;
        }
        // The counts become literals first, so the ordinary evaluator can finish the expression:
        // with 4 matches, count(b) * 10 is evaluated as 4 * 10. Whatever else the expression reads
        // comes from the group's first incoming row.
        case ItemKind::Computed: {
          const Expression computed = substitute_counts(items[i].expression, group.rows, group.matches);
          auto v = executor::expression::evaluate_expression(ex, computed, first);
          if (!v) return executor::fail(std::move(v.error()));
          row.bind_value(kinds[i].column, std::move(*v));
          break;
        }
      }
    }
    out.rows.push_back(std::move(row));
  }
  // Runs on the grouped rows, so the condition can test totals by their column names. It drops
  // whole rows and leaves the columns as they are.
  if (clause.projection->condition) {
    auto kept = executor::expression::execute_where(
        ex, executor::expression::StepWhere(*clause.projection->condition, prepared_with_where),
        std::move(out.rows));
    if (!kept) return executor::fail(std::move(kept.error()));
    out.rows = std::move(*kept);
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

// A constant that depends on neither the step nor the graph; the operator itself makes one row per
// group before its filter.
std::optional<std::uint64_t> estimate_rows(const OptionalMatchAggregate&, const dir_graph::DirGraph&) { return 1; }

// The input is moved out of the run and must not be read from it afterwards. Both prepared tests
// have the same type, so swapping the two slots would still compile.
void run_fused(const OptionalMatchAggregate& step, FusedStepRun& run) {
  run.output = statement::execute_fused_optional_match_aggregate(run.ex, step, std::move(run.input),
                                                                 run.step.prepared_where(WhereSlot::Match),
                                                                 run.step.prepared_where(WhereSlot::With));
}

}  // namespace tessel::graph::languages::cypher::fused
