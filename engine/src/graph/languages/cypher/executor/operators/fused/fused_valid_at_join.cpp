#include "graph/languages/cypher/executor/operators/fused/fused_valid_at_join.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

using datatypes::Value;
using executor::CypherExecutor;
using executor::ResultRow;
using features::temporal::EndpointCounts;
using features::temporal::EndpointIndex;
using features::temporal::TemporalConfig;
using features::temporal::ValidInstant;

constexpr std::uint32_t kNotIndexed = std::numeric_limits<std::uint32_t>::max();

// Each indexed row's place in the index's two sorted lists. At an instant the index counts `started` rows
// whose from bound is at or before it and `ended` rows whose to bound lies before it; a row is valid there
// exactly when its from place is below `started` and its to place is not below `ended`: the rows the
// statement-wide validity mask admits. A row with an empty interval has no place and is never valid.
struct IndexPlaces {
  std::vector<std::uint32_t> start_place;
  std::vector<std::uint32_t> end_place;
  std::vector<bool> indexed;

  explicit IndexPlaces(const EndpointIndex& index)
      : start_place(index.id_bound, kNotIndexed), end_place(index.id_bound, kNotIndexed), indexed(index.id_bound, false) {
    for (std::size_t i = 0; i < index.start_ids.size(); ++i) {
      start_place[index.start_ids[i]] = static_cast<std::uint32_t>(i);
      indexed[index.start_ids[i]] = true;
    }
    for (std::size_t i = 0; i < index.end_ids.size(); ++i) end_place[index.end_ids[i]] = static_cast<std::uint32_t>(i);
    for (const std::uint32_t row : index.empty_ids) indexed[row] = true;
  }

  bool covers(NodeIndex node) const { return node < indexed.size() && indexed[node]; }
  bool valid(NodeIndex node, const EndpointCounts& counts) const {
    return start_place[node] != kNotIndexed && start_place[node] < counts.started && end_place[node] >= counts.ended;
  }
};

// The declaration the fused road reads, when every condition for reading it holds.
const TemporalConfig* join_declaration(const CypherExecutor& ex, const ValidAtJoin& join) {
  if (ex.valid_time->filter() != nullptr || ex.valid_time->instant()) return nullptr;
  const dir_graph::DirGraph& graph = *ex.graph;
  if (graph_has_secondary_labels(graph)) return nullptr;
  const auto& declared = graph_catalogue(graph).valid_time_registry().nodes;
  const auto it = declared.find(join.label);
  if (it == declared.end()) return nullptr;
  if (join.named_bounds &&
      (join.named_bounds->first != it->second.valid_from || join.named_bounds->second != it->second.valid_to))
    return nullptr;
  return &it->second;
}

// The row's instant; none when it does not evaluate or is no date or date-time.
std::optional<ValidInstant> evaluate_instant(const CypherExecutor& ex, const ValidAtJoin& join, const ResultRow& row) {
  auto value = executor::expression::evaluate_expression(ex, *join.instant, row);
  if (!value) return std::nullopt;
  auto instant = features::temporal::value_to_instant(*value);
  if (!instant) return std::nullopt;
  return *instant;
}

// The index counts at each row's instant, in row order; none when a row's instant cannot be counted.
std::optional<std::vector<EndpointCounts>> row_counts(const CypherExecutor& ex, const ValidAtJoin& join,
                                                      const EndpointIndex& index,
                                                      const std::vector<ResultRow>& rows) {
  std::vector<EndpointCounts> out;
  out.reserve(rows.size());
  for (const ResultRow& row : rows) {
    const auto instant = evaluate_instant(ex, join, row);
    if (!instant) return std::nullopt;
    const auto counts = features::temporal::valid_time_endpoint_counts(index, *instant);
    if (!counts) return std::nullopt;
    out.push_back(*counts);
  }
  return out;
}

bool is_bare_node_pattern(const MatchParts& match, const MatchHints& hints) {
  if (match.where != nullptr || match.patterns.size() != 1 || match.patterns.front().elements.size() != 1 ||
      !hints.element_conditions.empty())
    return false;
  const auto* node = std::get_if<NodePattern>(&match.patterns.front().elements.front().v);
  return node != nullptr && (!node->properties || node->properties->empty());
}

void bind_count(ResultRow& row, const std::string& column, std::uint64_t count) {
  row.bind_value(column, Value::int64(static_cast<std::int64_t>(count)));
}

// Copies every binding of a candidate match into the row, each name held as the candidate holds it.
void bind_candidate(ResultRow& row, const ResultRow& candidate) {
  for (const auto& [name, binding] : candidate.node_bindings.entries()) row.node_bindings.bind(name, binding);
  for (const auto& [name, binding] : candidate.edge_bindings.entries()) row.edge_bindings.bind(name, binding);
  for (const auto& [name, binding] : candidate.path_bindings.entries()) row.path_bindings.bind(name, binding);
  for (const auto& [name, value] : candidate.projected.entries()) row.projected.bind(name, value);
}

// The MATCH's own WHERE, or the join's condition for a MATCH without one, each with its prepared test.
executor::expression::StepWhere join_match_where(const ValidAtJoin& join, const PlanStep& step) {
  if (join.match->condition) return own_where(*join.match, step.prepared_where(WhereSlot::JoinMatch));
  return executor::expression::StepWhere(*join.condition, step.prepared_where(WhereSlot::JoinWhere));
}

executor::Outcome<executor::ResultSet> run_as_written(const CypherExecutor& ex, const ValidAtJoin& join,
                                                      const PlanStep& step, executor::ResultSet input) {
  auto out = execute_match(ex, *join.match, step.match_hints, std::move(input), join_match_where(join, step));
  if (!out) return out;
  // Each row is one joined row, which the rewritten RETURN sums once.
  if (join.count_alias)
    for (ResultRow& row : out->rows) bind_count(row, *join.count_alias, 1);
  return out;
}

// The fused road; none when it cannot answer exactly and the clauses must run as written.
std::optional<executor::Outcome<executor::ResultSet>> run_fused(const CypherExecutor& ex, const ValidAtJoin& join,
                                                                const PlanStep& plan_step,
                                                                const executor::ResultSet& input) {
  const MatchHints& hints = plan_step.match_hints;
  const TemporalConfig* config = join_declaration(ex, join);
  if (config == nullptr) return std::nullopt;
  const auto lookup = dir_graph::temporal_endpoint_index_get(
      *ex.graph, {features::temporal::DeclarationKind::Node, join.label, std::nullopt}, *config);
  // A declined index (an unreadable bound among them) leaves the row-by-row test, with its errors, to decide.
  if (!lookup.index || lookup.unreadable_rows > 0) return std::nullopt;
  const EndpointIndex& index = *lookup.index;
  const auto counts = row_counts(ex, join, index, input.rows);
  if (!counts) return std::nullopt;

  executor::ResultSet out;
  out.columns = input.columns;
  std::uint64_t step = 0;
  if (join.count_alias && !join.residual && is_bare_node_pattern(*join.match, hints)) {
    // Every node of the label is a candidate: the index's own count answers each row.
    for (std::size_t r = 0; r < input.rows.size(); ++r) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      const std::uint64_t valid = (*counts)[r].valid();
      if (valid == 0) continue;
      ResultRow row = input.rows[r];
      bind_count(row, *join.count_alias, valid);
      out.rows.push_back(std::move(row));
    }
    return out;
  }

  executor::ResultSet seed;
  seed.rows.emplace_back();
  auto candidates = execute_match(ex, *join.match, hints, std::move(seed),
                                  own_where(*join.match, plan_step.prepared_where(WhereSlot::JoinMatch)));
  if (!candidates) return executor::Outcome<executor::ResultSet>(executor::fail(std::move(candidates.error())));
  const IndexPlaces places(index);
  std::vector<NodeIndex> nodes;
  nodes.reserve(candidates->rows.size());
  for (const ResultRow& candidate : candidates->rows) {
    const auto node = candidate.node(join.var);
    if (!node || !places.covers(*node)) return std::nullopt;
    nodes.push_back(*node);
  }

  std::optional<EndpointCounts> counted_at;
  std::uint64_t counted = 0;
  for (std::size_t r = 0; r < input.rows.size(); ++r) {
    const EndpointCounts& at = (*counts)[r];
    if (join.count_alias) {
      // Rows grouped or sorted by instant count once.
      if (!counted_at || counted_at->started != at.started || counted_at->ended != at.ended) {
        counted = 0;
        for (const NodeIndex node : nodes) {
          if (auto ok = executor::check_deadline_periodic(ex, step++); !ok)
            return executor::fail(std::move(ok.error()));
          counted += places.valid(node, at) ? 1 : 0;
        }
        counted_at = at;
      }
      if (counted == 0) continue;
      ResultRow row = input.rows[r];
      bind_count(row, *join.count_alias, counted);
      out.rows.push_back(std::move(row));
      continue;
    }
    std::vector<ResultRow> joined;
    for (std::size_t c = 0; c < nodes.size(); ++c) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (!places.valid(nodes[c], at)) continue;
      if (auto ok = executor::check_row_budget(ex.budget, out.rows.size() + joined.size(), 1, "work units", "MATCH join"); !ok)
        return executor::fail(std::move(ok.error()));
      ResultRow row = input.rows[r];
      bind_candidate(row, candidates->rows[c]);
      joined.push_back(std::move(row));
    }
    if (join.residual && !joined.empty()) {
      auto kept = executor::expression::execute_where(
          ex, executor::expression::StepWhere(**join.residual, plan_step.prepared_where(WhereSlot::JoinResidual)),
          std::move(joined));
      if (!kept) return executor::fail(std::move(kept.error()));
      joined = std::move(*kept);
    }
    for (ResultRow& row : joined) out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace

executor::Outcome<executor::ResultSet> execute_fused_valid_at_join(const CypherExecutor& ex,
                                                                   const fused::ValidAtJoinClause& clause,
                                                                   const PlanStep& step,
                                                                   executor::ResultSet input) {
  const ValidAtJoin& join = clause.join;
  if (input.rows.empty()) return input;
  if (auto fused = run_fused(ex, join, step, input)) return std::move(*fused);
  return run_as_written(ex, join, step, std::move(input));
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

void run_fused(const ValidAtJoinClause& step, FusedStepRun& run) {
  run.output = statement::execute_fused_valid_at_join(run.ex, step, run.step, std::move(run.input));
}

}  // namespace tessel::graph::languages::cypher::fused
