#include "graph/languages/cypher/executor/operators/procedure/streamed_call.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/executor/operators/procedure/call_clause.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"
#include "graph/languages/cypher/executor/operators/rows/node_bindings_stand.hpp"
#include "graph/languages/cypher/plan/literal_row_limit.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// A clause that makes each output row from one input row alone, so that running it slice by slice gives the
// rows running it once would: WHERE, and WITH without DISTINCT, aggregates or window functions.
bool is_row_local(const PlanStep& clause) {
  if (clause.keeps<WhereClause>()) return true;
  if (!clause.keeps<WithClause>()) return false;
  const ProjectionParts with = *clause.kept_projection();
  if (with.distinct || clause.group_limit) return false;
  return std::none_of(with.items.begin(), with.items.end(), [](const ReturnItem& item) {
    return contains_aggregate(item.expression) || item.expression.as<expr::WindowFunction>() != nullptr;
  });
}

// A RETURN that makes each output row from one input row alone: no DISTINCT, aggregate, window function or
// group filter. Run slice by slice, it gives the rows running it once gives, in the same order.
bool is_row_local_return(const PlanStep& clause) {
  if (!clause.keeps<ReturnClause>()) return false;
  const ProjectionParts ret = *clause.kept_projection();
  if (ret.distinct || ret.having != nullptr || clause.group_limit) return false;
  return std::none_of(ret.items.begin(), ret.items.end(), [](const ReturnItem& item) {
    return contains_aggregate(item.expression) || item.expression.as<expr::WindowFunction>() != nullptr;
  });
}

// Whether a WITH after the CALL may pass a node on as its binding alone: every clause after the CALL reads
// nodes through bindings.
bool node_bindings_may_stand(std::span<const PlanStep> after) {
  return std::all_of(after.begin(), after.end(), reads_nodes_through_bindings);
}

// The CALL's rows a slice at a time, each run through the row-local clauses [1, local_end).
class SlicePump {
 public:
  SlicePump(const executor::CypherExecutor& ex, const std::vector<PlanStep>& clauses, std::size_t local_end,
            procedures::ProcedureRowStream stream, StepRangeRun run)
      : ex_(ex),
        run_(run),
        clauses_(clauses),
        local_end_(local_end),
        node_bindings_stand_(node_bindings_may_stand(std::span<const PlanStep>(clauses).subspan(1))),
        stream_(std::move(stream)) {}

  // The next slice after the row-local clauses, or none at the end. The first call always gives a slice, if
  // need be an empty one, so that the clauses after the CALL see their columns even when no row comes.
  Outcome<std::optional<ResultSet>> next() {
    if (started_ && stream_.done()) return std::optional<ResultSet>();
    started_ = true;
    ResultSet slice;
    slice.rows = std::move(spare_);
    spare_.clear();
    if (auto ok = stream_.next_into(ex_, procedures::kProcedureSliceRows, slice.rows); !ok)
      return executor::fail(std::move(ok.error()));
    if (local_end_ <= 1) return std::optional<ResultSet>(std::move(slice));
    auto kept = run_(ex_, clauses_, 1, local_end_, std::move(slice), nullptr, false, node_bindings_stand_);
    if (!kept) return executor::fail(std::move(kept.error()));
    return std::optional<ResultSet>(std::move(*kept));
  }

  // Takes back the rows of a slice its consumer only read, for the next slice to be made in place. Only the
  // stream's own rows qualify: rows that went through the clauses after the CALL bind other names.
  void recycle(std::vector<ResultRow> rows) {
    if (local_end_ <= 1) spare_ = std::move(rows);
  }

 private:
  const executor::CypherExecutor& ex_;
  StepRangeRun run_;
  const std::vector<PlanStep>& clauses_;
  std::size_t local_end_;
  bool node_bindings_stand_;
  procedures::ProcedureRowStream stream_;
  std::vector<ResultRow> spare_;
  bool started_ = false;
};

Outcome<ResultSet> aggregate_slices(const executor::CypherExecutor& ex, SlicePump& pump,
                                    executor::stream::StreamingAggregateRun plan, std::uint64_t& clauses_done) {
  ResultSet slice;
  std::size_t at = 0;
  const executor::stream::RowSource source = [&]() -> Outcome<const ResultRow*> {
    while (at == slice.rows.size()) {
      auto next = pump.next();
      if (!next) return executor::fail(std::move(next.error()));
      if (!*next) return nullptr;
      pump.recycle(std::move(slice.rows));
      slice = std::move(**next);
      at = 0;
    }
    return &slice.rows[at++];
  };
  auto output = executor::stream::execute_streaming_aggregate(ex, std::move(plan), source);
  if (!output) return executor::fail(std::move(output.error()));
  clauses_done = output->clauses_done;
  return std::move(output->result);
}

Outcome<ResultSet> rank_slices(const executor::CypherExecutor& ex, SlicePump& pump, const PlanStep& ranking) {
  FusedSliceRun run{ex, [&pump] { return pump.next(); }};
  run_over_slices(ranking, run);
  return std::move(run.output);
}

// The rows the row-local clauses keep, gathered for the next clause and held to the bounds the pipeline holds
// the last of those clauses' output to, the CALL's arrays counted beside them. With `wanted`, no slice is made
// once that many rows are kept: the SKIP and LIMIT after them never keep more.
Outcome<ResultSet> gather_slices(const executor::CypherExecutor& ex, SlicePump& pump, const PlanStep& last_local,
                                 std::uint64_t held_bytes, std::optional<std::uint64_t> wanted) {
  const std::string label = clause_display_label(last_local);
  ResultSet out;
  for (bool first = true; !wanted || out.rows.size() < *wanted || first; first = false) {
    auto next = pump.next();
    if (!next) return executor::fail(std::move(next.error()));
    if (!*next) break;
    ResultSet& slice = **next;
    if (first) out.columns = std::move(slice.columns);
    out.rows.insert(out.rows.end(), std::make_move_iterator(slice.rows.begin()),
                    std::make_move_iterator(slice.rows.end()));
    if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 0, "rows", label); !ok)
      return executor::fail(std::move(ok.error()));
    if (auto ok = executor::check_materialised_bytes(ex.budget, held_bytes + executor::estimated_rows_bytes(out.rows),
                                                     label);
        !ok)
      return executor::fail(std::move(ok.error()));
  }
  return out;
}

}  // namespace

std::optional<Outcome<ResultSet>> try_streamed_call(const executor::CypherExecutor& ex,
                                                    const std::vector<PlanStep>& clauses, std::vector<bool>& consumed,
                                                    StepRangeRun run) {
  const KeptCall call = clauses.front().kept_call();
  // Under a work budget every row a clause makes is charged as it is made; the clause-by-clause run does that.
  if (!call || ex.budget.max_work_units) return std::nullopt;
  std::size_t local_end = 1;
  while (local_end < clauses.size() && is_row_local(clauses[local_end])) ++local_end;
  const std::span<const PlanStep> after = std::span<const PlanStep>(clauses).subspan(local_end);
  std::optional<executor::stream::StreamingAggregateRun> aggregate;
  if (!after.empty() && after.front().streaming_aggregate != nullptr) {
    auto run = executor::stream::streaming_aggregate_run(*after.front().streaming_aggregate, after);
    if (!run) return Outcome<ResultSet>(executor::fail(std::move(run.error())));
    aggregate = std::move(*run);
  }
  const PlanStep* top_k =
      local_end < clauses.size() && runs_over_slices(clauses[local_end]) ? &clauses[local_end] : nullptr;
  // Rows kept otherwise: a plain RETURN right after the CALL runs slice by slice too, so that the CALL's own rows
  // are never held beside the RETURN's, and so does one before a LIMIT; a literal LIMIT after the clauses run
  // per slice stops the slices once enough rows are kept.
  std::size_t stream_end = local_end;
  std::optional<std::uint64_t> wanted;
  if (!aggregate && top_k == nullptr) {
    if (local_end < clauses.size() && is_row_local_return(clauses[local_end]) &&
        (local_end == 1 || literal_skip_limit_rows(clauses, local_end + 1, clauses.size())))
      stream_end = local_end + 1;
    wanted = literal_skip_limit_rows(clauses, stream_end, clauses.size());
  }
  // A CALL followed by nothing that thins its rows answers them all: the rows are made at once.
  if (!aggregate && top_k == nullptr && stream_end == 1 && !wanted) return std::nullopt;

  auto stream = stream_opening_call(ex, *call);
  if (!stream) return std::nullopt;
  if (!*stream) return Outcome<ResultSet>(executor::fail(std::move(stream->error())));
  const std::uint64_t held_bytes = (*stream)->held_bytes();
  if (auto ok = executor::check_materialised_bytes(ex.budget, held_bytes, clause_display_label(clauses.front())); !ok)
    return Outcome<ResultSet>(executor::fail(std::move(ok.error())));
  SlicePump pump(ex, clauses, stream_end, std::move(**stream), run);

  std::size_t done = stream_end;
  Outcome<ResultSet> result = executor::fail(std::string());
  if (aggregate) {
    std::uint64_t clauses_done = 1;
    result = aggregate_slices(ex, pump, std::move(*aggregate), clauses_done);
    done = std::min(clauses.size(), local_end + static_cast<std::size_t>(clauses_done));
  } else if (top_k != nullptr) {
    result = rank_slices(ex, pump, *top_k);
    done = local_end + 1;
  } else {
    result = gather_slices(ex, pump, clauses[stream_end - 1], held_bytes, wanted);
  }
  if (result)
    for (std::size_t i = 0; i < done; ++i) consumed[i] = true;
  return result;
}

}  // namespace tessel::graph::languages::cypher::statement
