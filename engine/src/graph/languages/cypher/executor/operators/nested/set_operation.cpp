#include "graph/languages/cypher/executor/operators/nested/set_operation.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>

#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/plan/pipeline_decisions.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::aggregation::GroupKey;

namespace {

std::size_t default_row_hash(const GroupKey& key) noexcept { return executor::aggregation::GroupKeyHash{}(key); }

struct HashBy {
  RowKeyHash hash;
  std::size_t operator()(const GroupKey& key) const noexcept { return hash(key); }
};

// Whole row keys, compared value by value: a hash collision costs a comparison, never a lost row.
using RowKeySet = hashing::FlatHashSet<GroupKey, HashBy, std::equal_to<GroupKey>>;

// The rows of the left side whose keys are new to `seen` and whose presence in `right` is `want_in_right`.
Outcome<std::vector<ResultRow>> filter_left(const executor::CypherExecutor& ex, std::vector<ResultRow>& left,
                                            const std::vector<std::string>& columns, const RowKeySet& right,
                                            bool want_in_right, RowKeySet seen) {
  std::vector<ResultRow> kept;
  std::uint64_t step = 0;
  for (ResultRow& row : left) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    GroupKey key = executor::aggregation::projected_row_key(row, columns);
    if (right.contains(key) != want_in_right) continue;
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace

Outcome<ResultSet> combine_set_operation(const executor::CypherExecutor& ex, SetOperationKind kind, bool all,
                                         ResultSet left, CypherResult right, RowKeyHash hash) {
  if (!left.columns.empty() && left.columns != right.columns)
    return executor::fail(executor::CypherErrorClass::Semantic,
                          set_operation_column_mismatch(kind, left.columns, right.columns));
  const HashBy hasher{hash != nullptr ? hash : default_row_hash};
  ResultSet out;
  out.columns = right.columns;
  std::uint64_t step = 0;
  if (kind == SetOperationKind::Union) {
    if (auto ok = executor::check_row_budget(ex.budget, left.rows.size(), right.rows.size(), "rows", "UNION"); !ok)
      return executor::fail(std::move(ok.error()));
    out.rows = std::move(left.rows);
    out.rows.reserve(out.rows.size() + right.rows.size());
    for (std::vector<datatypes::Value>& values : right.rows) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      ResultRow row;
      const std::size_t width = std::min(values.size(), out.columns.size());
      row.projected.reserve(width);
      for (std::size_t i = 0; i < width; ++i) row.bind_value(out.columns[i], std::move(values[i]));
      out.rows.push_back(std::move(row));
    }
    if (all) return out;
    RowKeySet seen(0, hasher);
    std::vector<ResultRow> kept;
    kept.reserve(out.rows.size());
    step = 0;
    for (ResultRow& row : out.rows) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (seen.insert(executor::aggregation::projected_row_key(row, out.columns)).second) kept.push_back(std::move(row));
    }
    out.rows = std::move(kept);
    return out;
  }

  const bool intersect = kind == SetOperationKind::Intersect;
  // The charge comes before the right side's keys are built, so an oversized right side fails before it
  // costs memory.
  if (auto ok = executor::charge_work_units(
          ex.budget, right.rows.size(), intersect ? "INTERSECT right-side hash set" : "EXCEPT right-side hash set");
      !ok)
    return executor::fail(std::move(ok.error()));
  if (intersect && right.rows.empty()) return out;
  RowKeySet right_keys(right.rows.size(), hasher);
  for (const std::vector<datatypes::Value>& values : right.rows) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    GroupKey key;
    key.reserve(out.columns.size());
    for (std::size_t i = 0; i < out.columns.size(); ++i)
      key.push_back(executor::aggregation::GroupKeyPart{i < values.size() ? values[i] : datatypes::Value::null()});
    right_keys.insert(std::move(key));
  }
  auto kept = filter_left(ex, left.rows, out.columns, right_keys, intersect, RowKeySet(0, hasher));
  if (!kept) return executor::fail(std::move(kept.error()));
  out.rows = std::move(*kept);
  return out;
}

Outcome<ResultSet> execute_set_operation(const executor::CypherExecutor& ex, const UnionClause& clause,
                                         const PlannedBodies* planned, ResultSet left, StepRangeRun run,
                                         const SubqueryScope* scope) {
  // A chain of set operations reaches here nested to the right (each arm holds the rest of the statement), but
  // combines from the left: A EXCEPT B EXCEPT C is (A EXCEPT B) EXCEPT C. So only the arm's own clauses, up to
  // its next set operation, form the right side; that next operation then runs on the combined rows.
  // A planned arm runs its own planned steps, a statement of their own; an arm the planner left runs as the plan
  // that keeps each of its clauses, up to the next set operation.
  std::size_t index = 0;
  for (const UnionClause* arm_clause = &clause;; ++index) {
    std::vector<PlanStep> unplanned;
    const std::vector<PlanStep>* own = planned_body(planned, index);
    if (own == nullptr) {
      unplanned = steps_as_written(arm_clause->query->clauses);
      own = &unplanned;
    }
    const std::vector<PlanStep>& arm = *own;
    const auto end = std::find_if(arm.begin(), arm.end(), [](const PlanStep& c) { return c.as<UnionClause>(); });
    ResultSet start;
    if (scope != nullptr && scope->seed != nullptr) start.rows.push_back(*scope->seed);
    auto rows = run(ex, arm, 0, static_cast<std::size_t>(end - arm.begin()), std::move(start), scope, true, false);
    if (!rows) return executor::fail(std::move(rows.error()));
    auto right = rows_to_table_checked(ex, std::move(*rows));
    if (!right) return executor::fail(std::move(right.error()));
    auto combined = combine_set_operation(ex, arm_clause->kind, arm_clause->all, std::move(left), std::move(*right));
    const UnionClause* next = next_set_operation(*arm_clause);
    if (!combined || next == nullptr) return combined;
    left = std::move(*combined);
    arm_clause = next;
  }
}

}  // namespace tessel::graph::languages::cypher::statement
