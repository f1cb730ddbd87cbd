/*
 * Projects rows and ranks them through a heap bounded by the limit, for steps ordered by general
 * keys, by a vector score or by a text score. Each step's entry point reports on or narrows its
 * rows where that applies, then makes a single offer to a RankedProjection and finishes it;
 * rank_slices makes one offer per slice to the same object. Between offers the heap entries hold
 * positions in the vector of held rows, so the two must change together. The opening-match entry
 * points pass the match itself on to a retrieval instead.
 */
#include "graph/languages/cypher/executor/operators/fused/fused_ranking.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <set>
#include <span>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/fused/retrieval_match.hpp"
#include "graph/languages/cypher/executor/operators/fused/text_bm25_short_road.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/retrieval_report.hpp"
#include "graph/languages/cypher/parser/literal_constant.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// What the RETURN keeps for the ORDER BY it was followed by: the names its keys read. A key that names an
// aliased column was written as that alias. The same names as for the replaced RETURN, so that the projected
// rows, and the memory ceiling they are held to, are the same too.
std::vector<std::string> names_carried_for_keys(const StepProjection& ret, std::span<const FusedSortKey> keys) {
  // The set drops duplicates and gives the names a fixed order. ORDER BY a after RETURN n.age AS a
  // carries "a"; a key on an item without an alias falls through to its own variables, so ORDER BY
  // n.age carries "n".
  std::set<std::string> names;
  for (const FusedSortKey& key : keys) {
    if (key.return_item && *key.return_item < ret.items.size() && ret.items[*key.return_item].alias) {
      names.insert(*ret.items[*key.return_item].alias);
      continue;
    }
    collect_variables(*key.expression, names);
  }
  return {names.begin(), names.end()};
}

// One spec per key, in key order: the heap compares the values that offer() gathers with these
// specs position by position.
std::vector<executor::ordering::SortKeySpec> sort_specs(std::span<const FusedSortKey> keys) {
  std::vector<executor::ordering::SortKeySpec> specs;
  specs.reserve(keys.size());
  for (const FusedSortKey& key : keys) specs.push_back({key.ascending, key.nulls == NullsOrder::Last});
  return specs;
}

// The whole input as a single part. An empty input is offered too, because the output's columns
// are taken from the first offer.
Outcome<ResultSet> ranked_projection(const executor::CypherExecutor& ex, const StepProjection& ret,
                                     std::span<const FusedSortKey> keys, std::uint64_t limit, ResultSet input) {
  RankedProjection ranked(ex, ret, keys, limit);
  if (auto ok = ranked.offer(std::move(input)); !ok) return executor::fail(std::move(ok.error()));
  return ranked.finish();
}

}  // namespace

// The executor, the projection and the keys are referred to, not copied, so they must outlive this
// object.
RankedProjection::RankedProjection(const executor::CypherExecutor& ex, const StepProjection& ret,
                                   std::span<const FusedSortKey> keys, std::uint64_t limit)
    : ex_(ex), ret_(ret), keys_(keys), carried_(names_carried_for_keys(ret, keys)), heap_(sort_specs(keys), limit) {}

// Projects one part, lets its rows compete with those already held, then moves the winners into
// `held_`. After a failure the ranking is given up: both callers return the error without calling
// finish().
executor::Status RankedProjection::offer(ResultSet input) {
  // The ranked RETURN is followed by its ORDER BY, so no LIMIT capped its groups.
  auto projected = executor::projection::execute_return(ex_, ret_, std::nullopt, std::move(input), carried_);
  if (!projected) return executor::fail(std::move(projected.error()));
  ResultSet& rows = *projected;
  // The bounds the pipeline held the replaced RETURN's output to, before an ORDER BY ran over it.
  if (auto ok = executor::check_row_budget(ex_.budget, rows.rows.size(), 0, "rows", "Return"); !ok) return ok;
  if (auto ok = executor::check_materialised_bytes(ex_.budget, executor::estimated_rows_bytes(rows.rows), "Return");
      !ok)
    return ok;
  if (auto ok = executor::check_deadline_now(ex_.deadline); !ok) return ok;
  // Done once, on the first part: later parts reuse these columns and key sources, so each part
  // must project to the same columns. Folding here also spares evaluating the constant pieces of a
  // key again for every row.
  if (!offered_) {
    offered_ = true;
    columns_ = rows.columns;
    row_keys_.resize(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      const FusedSortKey& key = keys_[i];
      // The planner resolves a key to a RETURN item only among the items, whose columns follow them in order.
      if (key.return_item && *key.return_item < columns_.size()) row_keys_[i].column = *key.return_item;
      else row_keys_[i].folded = executor::expression::fold_constants(ex_, *key.expression);
    }
  }

  // A payload below the rows already held names one of them; above, a row of this part.
  const std::size_t base = held_.size();
  // One buffer serves all the rows; each pass of the key loop writes every position, so no value
  // of an earlier row is left in it.
  std::vector<Value> values(keys_.size());
  // Keys that take a projected column need no evaluation, so only the folded expressions are bound
  // for the rows.
  std::vector<const Expression*> evaluated;
  for (const RowKey& key : row_keys_)
    if (!key.column) evaluated.push_back(&key.folded);
  const auto bound = executor::expression::bind_for_rows(ex_, evaluated, rows.rows.size());
  const executor::expression::BoundReadScope scope(&bound);
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    if (auto ok = executor::check_deadline_periodic(ex_, r); !ok) return ok;
    // The projected rows, the keys and the heap hold node and edge numbers and owned values alone.
    if (ex_.record_release != nullptr) ex_.record_release->at_release_point();
    const ResultRow& row = rows.rows[r];
    for (std::size_t i = 0; i < row_keys_.size(); ++i) {
      if (row_keys_[i].column) {
        const Value* cell = row.value(columns_[*row_keys_[i].column]);
        values[i] = cell != nullptr ? *cell : Value::null();
        continue;
      }
      auto value = executor::expression::evaluate_expression(ex_, row_keys_[i].folded, row);
      values[i] = value ? std::move(*value) : Value::null();
    }
    // Arrival number and payload differ, since `seen_` counts every row ever offered and `base`
    // only those still held. With 100 rows seen and 10 held, row 4 of this part arrives as 104,
    // which settles ties, and has payload 14, which finds the row.
    executor::ordering::top_k_heap_insert(heap_, values, seen_ + r, base + r);
  }
  // Raised only after the loop, which numbers its rows from the old value.
  seen_ += rows.rows.size();
  // Moves this part's winners out before `rows` goes away. With base 10, payload 14 means row 4 of
  // the part; if it is the first one moved it lands in held_[10] and its payload becomes 10.
  // Afterwards every payload is below held_.size(), as the next offer expects.
  for (executor::ordering::TopKEntry& entry : heap_.entries) {
    if (entry.payload < base) continue;
    held_.push_back(std::move(rows.rows[entry.payload - base]));
    entry.payload = held_.size() - 1;
  }
  // Rows pushed out of the heap by later ones are dropped once they outnumber the kept ones, so the rows
  // held stay within twice the limit whatever the number of parts, and each row is moved a bounded number
  // of times on average.
  if (held_.size() > 2 * heap_.entries.size()) {
    std::vector<ResultRow> kept;
    kept.reserve(heap_.entries.size());
    for (executor::ordering::TopKEntry& entry : heap_.entries) {
      kept.push_back(std::move(held_[entry.payload]));
      entry.payload = kept.size() - 1;
    }
    held_ = std::move(kept);
  }
  // The earlier check measured this part's projection; this one measures what has built up over
  // all parts.
  return executor::check_materialised_bytes(ex_.budget, executor::estimated_rows_bytes(held_), "Return");
}

// The entries are sorted first and the rows then moved out in that order, so rows are never
// swapped among themselves. Held rows that no entry names any more are dropped by the clear.
ResultSet RankedProjection::finish() {
  const std::vector<executor::ordering::TopKEntry> kept =
      executor::ordering::top_k_sorted_output(std::move(heap_.entries), heap_.specs);
  ResultSet out;
  out.columns = std::move(columns_);
  out.rows.reserve(kept.size());
  for (const executor::ordering::TopKEntry& entry : kept) out.rows.push_back(std::move(held_[entry.payload]));
  held_.clear();
  return out;
}

std::string requested_vector_method(const executor::CypherExecutor& ex, const expr::FunctionCall& call) {
  // Every argument is checked before one is evaluated: the evaluation below uses an empty row,
  // which has nothing to offer an expression that reads variables.
  for (std::size_t i = 3; i < call.args.size(); ++i) {
    if (!literal_value_of(call.args[i])) return "per_row";
  }
  for (std::size_t i = 3; i < call.args.size(); ++i) {
    auto value = executor::expression::evaluate_expression(ex, call.args[i], ResultRow{});
    // An argument that fails to evaluate or is not a map is passed over, and an "exact" that is
    // false or not a boolean changes nothing, so all of these end in "auto".
    if (!value || !value->is(datatypes::ValueKind::Map)) continue;
    const Value* exact = value->as_map().get("exact");
    if (exact != nullptr && exact->is(datatypes::ValueKind::Boolean) && exact->as_boolean()) return "exact";
  }
  return "auto";
}

Outcome<ResultSet> execute_fused_order_by_top_k(const executor::CypherExecutor& ex, const fused::OrderByTopK& clause,
                                                ResultSet input) {
  // An ORDER BY of several keys is answered by sorting every row: each vector score among them is exact.
  if (clause.limit != 0 && !input.rows.empty()) {
    // One report for each key that is itself a vector_score call with three to five arguments, so
    // two such keys give two reports. A limit of 0 or an empty input reports nothing.
    for (const FusedSortKey& key : clause.sort_keys) {
      const auto* call = key.expression->as<expr::FunctionCall>();
      if (call == nullptr || call->name != "vector_score" || call->args.size() < 3 || call->args.size() > 5) continue;
      executor::RetrievalReport report = executor::exact_retrieval_report("ordering_requires_exact");
      report.requested = requested_vector_method(ex, *call);
      ex.retrieval_diagnostics->push(std::move(report));
    }
  }
  return ranked_projection(ex, *clause.projection, clause.sort_keys, clause.limit, std::move(input));
}

Outcome<ResultSet> execute_fused_vector_score_top_k(const executor::CypherExecutor& ex,
                                                    const fused::VectorScoreTopK& clause, ResultSet input) {
  if (clause.limit != 0 && !input.rows.empty()) {
    // Folded first, so that an argument written as a constant expression can count as a literal in
    // the tests below.
    const Expression folded = executor::expression::fold_constants(ex, *clause.score_call);
    executor::RetrievalReport report = executor::exact_retrieval_report("unsupported_shape");
    if (const auto* call = folded.as<expr::FunctionCall>()) {
      report.requested = requested_vector_method(ex, *call);
      bool constant = true;
      // Starts at argument 1, while the requested method looks only from argument 3 on. A query in
      // argument 2 that is read from the row, with constant options setting exact to true, is
      // therefore reported as requested "exact" with the reason "row_dependent_selectors":
      // dependence on the row is tested before a forced method.
      for (std::size_t i = 1; i < call->args.size(); ++i) constant = constant && literal_value_of(call->args[i]);
      if (!constant) report.reason = "row_dependent_selectors";
      else if (report.requested == "exact") report.reason = "forced_exact";
    }
    ex.retrieval_diagnostics->push(std::move(report));
  }
  return rank_vector_score_rows(ex, clause, std::move(input));
}

Outcome<ResultSet> rank_vector_score_rows(const executor::CypherExecutor& ex, const fused::VectorScoreTopK& clause,
                                          ResultSet input) {
  // Has to happen before the ranking: in a descending order nulls sort first, so rows without a
  // score would otherwise take up the limit.
  if (clause.non_null_only) {
    const Predicate scored{pred::IsNotNull{*clause.score_call}};
    auto kept = executor::expression::execute_where(ex, scored, std::move(input.rows));
    if (!kept) return executor::fail(std::move(kept.error()));
    input.rows = std::move(*kept);
  }
  // An index past the items means that the score is not a returned column; the key then stays
  // without an item and is evaluated on each projected row.
  std::optional<std::uint64_t> item;
  if (clause.score_item_index < clause.projection->items.size()) item = clause.score_item_index;
  // Null counts as the largest value: first when descending, last when ascending. The key is a
  // local that the span below points to, which works because the ranking is finished before this
  // function returns.
  const FusedSortKey key{*clause.score_call, !clause.descending,
                         clause.descending ? NullsOrder::First : NullsOrder::Last, item};
  return ranked_projection(ex, *clause.projection, std::span<const FusedSortKey>(&key, 1), clause.limit,
                           std::move(input));
}

Outcome<ResultSet> execute_fused_text_bm25_top_k(const executor::CypherExecutor& ex,
                                                 const fused::TextBm25TopK& clause, ResultSet input) {
  // Where the index names the kept rows, only those are projected and ranked; they are offered in their row
  // order, so that ties fall as they fall among all the rows.
  if (const auto ranking = indexed_bm25_ranking(ex, clause)) {
    std::vector<executor::NodeIndex> nodes;
    nodes.reserve(input.rows.size());
    // Builds a list parallel to the rows. One row without a node under the ranked variable, or
    // with a stamped one, ends the loop early; the lengths then differ and the whole input takes
    // the ordinary ranking.
    for (const ResultRow& row : input.rows) {
      const executor::NodeBinding* binding = row.node_binding(ranking->variable);
      if (binding == nullptr || binding->stamped()) break;
      nodes.push_back(binding->node);
    }
    if (nodes.size() == input.rows.size()) {
      // An error ends the statement, and an empty optional leaves the input whole for the ordinary
      // ranking.
      auto kept = indexed_bm25_kept_positions(ex, *ranking, nodes, clause.limit);
      if (!kept) return executor::fail(std::move(kept.error()));
      if (*kept) {
        std::vector<ResultRow> rows;
        rows.reserve((*kept)->size());
        // Rows are moved out by position, so each position may appear only once: a second use
        // would pick up a row already emptied.
        for (const std::size_t position : **kept) rows.push_back(std::move(input.rows[position]));
        input.rows = std::move(rows);
      }
    }
  }
  // Needed after the short way as well, which only cuts the input down; projection and final order
  // are made here.
  return rank_text_bm25_rows(ex, clause, std::move(input));
}

Outcome<ResultSet> rank_text_bm25_rows(const executor::CypherExecutor& ex, const fused::TextBm25TopK& clause,
                                       ResultSet rows) {
  return ranked_projection(ex, *clause.projection, clause.sort_keys, clause.limit, std::move(rows));
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

// The heap keeps no more than the limit, so this is an upper bound whatever the graph holds.
std::optional<std::uint64_t> estimate_rows(const VectorScoreTopK& step, const dir_graph::DirGraph&) { return step.limit; }

void run_fused(const VectorScoreTopK& step, FusedStepRun& run) {
  run.output = statement::execute_fused_vector_score_top_k(run.ex, step, std::move(run.input));
}

// No rows arrive here: the retrieval receives the opening match together with the step and
// produces the ranked output itself.
void rank_opening_match(const VectorScoreTopK& step, FusedOpeningMatchRun& run) {
  run.output = statement::execute_vector_retrieval_match(run.ex, run.match, step);
}

std::optional<std::uint64_t> estimate_rows(const TextBm25TopK& step, const dir_graph::DirGraph&) { return step.limit; }

void run_fused(const TextBm25TopK& step, FusedStepRun& run) {
  run.output = statement::execute_fused_text_bm25_top_k(run.ex, step, std::move(run.input));
}

void rank_opening_match(const TextBm25TopK& step, FusedOpeningMatchRun& run) {
  run.output = statement::execute_retrieval_match(run.ex, run.match, step);
}

std::optional<std::uint64_t> estimate_rows(const OrderByTopK& step, const dir_graph::DirGraph&) { return step.limit; }

void run_fused(const OrderByTopK& step, FusedStepRun& run) {
  run.output = statement::execute_fused_order_by_top_k(run.ex, step, std::move(run.input));
}

// Pulls slices until an empty optional marks the end, so the full input need not be held at once.
// A failing slice or offer replaces the output with its error and nothing ranked so far leaves.
// The columns come from the first slice, so at least one has to arrive, even if it has no rows.
void rank_slices(const OrderByTopK& step, FusedSliceRun& run) {
  statement::RankedProjection ranked(run.ex, *step.projection, step.sort_keys, step.limit);
  for (;;) {
    auto next = run.next_slice();
    if (!next) {
      run.output = executor::fail(std::move(next.error()));
      return;
    }
    if (!*next) break;
    if (auto ok = ranked.offer(std::move(**next)); !ok) {
      run.output = executor::fail(std::move(ok.error()));
      return;
    }
  }
  run.output = ranked.finish();
}

}  // namespace tessel::graph::languages::cypher::fused
