#include "graph/languages/cypher/write/write_statement.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "graph/cdc/cdc_capture_events.hpp"
#include "graph/cdc/cdc_statement.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/read_columns_ahead.hpp"
#include "graph/dir_graph/read_fault.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/pattern/valid_time_diagnostics.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/worker_team.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/growth/storage_growth_meter.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/statement_capture.hpp"
#include "graph/languages/cypher/executor/operators/write/bulk_node_creation.hpp"
#include "graph/languages/cypher/executor/operators/write/bulk_relationship_creation.hpp"
#include "graph/languages/cypher/executor/operators/write/mutation_budget.hpp"
#include "graph/languages/cypher/executor/operators/procedure/write_procedure_call.hpp"
#include "graph/languages/cypher/write/recorded_violation.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_match.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_pairs.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_record_properties.hpp"
#include "graph/languages/cypher/write/statement_undo.hpp"
#include "graph/languages/cypher/executor/operators/write/unwind_create_stream.hpp"
#include "graph/languages/cypher/executor/operators/write/valid_time_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/languages/cypher/executor/operators/write/write_clauses.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// Write clauses one at a time; each run of read clauses between them as one read pipeline, so that the
// read side keeps its own fusions (MATCH with WHERE, streamed aggregation) inside the run.
// `input`: the rows a LOAD CSV batch hands in; a statement that opens with its clauses starts from none.
Outcome<ResultSet> run_mutation_pipeline(const WriteClauseContext& ctx, const std::vector<PlanStep>& clauses,
                                         ResultSet input = {}, bool opens_statement = true) {
  ResultSet current = std::move(input);
  std::size_t i = 0;
  while (i < clauses.size()) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    const bool calls_write_procedure = is_write_procedure_call(clauses[i].kept_call());
    if (calls_write_procedure || has_write_handler(clauses[i])) {
      // A statement that opens with a write clause writes once.
      if (i == 0 && opens_statement) current.rows.emplace_back();
      auto next = calls_write_procedure
                      ? execute_write_procedure_call(ctx, *clauses[i].kept_call(), std::move(current))
                      : execute_write_clause(ctx, *clauses[i].clause(), std::move(current));
      if (!next) return executor::fail(std::move(next.error()));
      current = std::move(*next);
      if (auto ok = executor::check_row_budget(ctx.ex.budget, current.rows.size(), 0, "rows",
                                               statement::clause_display_label(clauses[i]));
          !ok)
        return executor::fail(std::move(ok.error()));
      if (auto ok = check_mutation_work(ctx.ex.budget, ctx.stats); !ok) return executor::fail(std::move(ok.error()));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < clauses.size() && !has_write_handler(clauses[end]) && !is_write_procedure_call(clauses[end].kept_call())) ++end;
    if (end > i && streams_unwind_into_create(clauses, end - 1)) {
      // The reads before the UNWIND run as usual; the UNWIND's rows go straight into the closing CREATE.
      const std::size_t unwind_at = end - 1;
      if (unwind_at > i) {
        const std::vector<PlanStep> reads(clauses.begin() + static_cast<std::ptrdiff_t>(i),
                                        clauses.begin() + static_cast<std::ptrdiff_t>(unwind_at));
        auto next = statement::run_clause_pipeline(ctx.ex, reads, std::move(current), nullptr, i == 0 && opens_statement);
        if (!next) return executor::fail(std::move(next.error()));
        current = std::move(*next);
      } else if (i == 0 && opens_statement && current.rows.empty()) {
        current.rows.emplace_back();
      }
      return stream_unwind_into_create(ctx, clauses, unwind_at, std::move(current));
    }
    const std::vector<PlanStep> reads(clauses.begin() + static_cast<std::ptrdiff_t>(i),
                                    clauses.begin() + static_cast<std::ptrdiff_t>(end));
    auto next = statement::run_clause_pipeline(ctx.ex, reads, std::move(current), nullptr, i == 0 && opens_statement);
    if (!next) return executor::fail(std::move(next.error()));
    current = std::move(*next);
    i = end;
  }
  // A statement that ends in a write clause returns nothing; its counters say what it did.
  if (!clauses.empty() && has_write_handler(clauses.back())) return ResultSet{};
  return current;
}

// The checks the clause pipeline makes after a write clause, for a batch written straight away: the write
// clause's rows against the row ceiling, then the statement's work; the statement returns no rows.
Outcome<ResultSet> after_bulk_write(const WriteClauseContext& ctx, std::size_t rows, const PlanStep& write_clause) {
  if (auto ok = executor::check_row_budget(ctx.ex.budget, rows, 0, "rows", statement::clause_display_label(write_clause));
      !ok)
    return executor::fail(std::move(ok.error()));
  if (auto ok = check_mutation_work(ctx.ex.budget, ctx.stats); !ok) return executor::fail(std::move(ok.error()));
  return ResultSet{};
}

// Threads that share the id lookups of a LOAD CSV batch, the calling thread among them: a batch of records
// is too small to pay for more hand-overs (every helper must take its turn before the batch goes on).
constexpr std::size_t kMaxIdLookupWorkers = 4;

// A statement that opens with LOAD CSV writes batch by batch; the counters add up over every batch, and a
// failure in any batch leaves the whole statement to the caller's rollback. Between batches the records
// the batches before read and dropped are freed (`release`): no runner below keeps a reference into a
// record from one batch to the next (the rows and looked-up ends hold node numbers and owned values, the
// values prepared from records are of the file), so a long load holds about one batch's records.
Outcome<ResultSet> run_statement_clauses(const WriteClauseContext& ctx, const executor::LoadCsvSettings& load_csv,
                                         const std::vector<PlanStep>& clauses, const executor::RecordRelease& release) {
  if (!statement::opens_with_load_csv(clauses)) return run_mutation_pipeline(ctx, clauses);
  const std::vector<PlanStep> rest(clauses.begin() + 1, clauses.end());
  // A MATCH of nodes by id that feeds a write answers each batch from the id indexes; the clauses after it
  // run as they would after the general matcher.
  std::optional<statement::IdMatchShape> by_id;
  if (load_csv.match_ends_by_id && rest.size() > 1 && has_write_handler(rest[1]))
    by_id = statement::id_match_shape(*clauses.front().kept_load_csv(), rest, ctx.ex);
  const std::vector<PlanStep> after_match = by_id ? std::vector<PlanStep>(rest.begin() + 1, rest.end()) : std::vector<PlanStep>{};
  // A CREATE of one relationship between the matched nodes writes the matched rows straight away.
  std::optional<BulkRelationshipShape> bulk;
  if (by_id && load_csv.bulk_writes) {
    std::vector<std::string> matched;
    for (const statement::IdMatchedNode& node : by_id->nodes) matched.push_back(node.variable);
    bulk = bulk_relationship_shape(after_match, matched);
  }
  // A CREATE of one node per record writes each batch as a run of nodes.
  const std::optional<BulkNodeShape> node_run = load_csv.bulk_writes ? bulk_node_shape(rest) : std::nullopt;
  parallel::WorkerTeam lookup_team;
  if (by_id)
    lookup_team.grow_to(static_cast<unsigned>(
        std::min<std::size_t>(parallel::region_width(ctx.ex.query_pool), kMaxIdLookupWorkers) - 1));
  const auto run_rows = [&](ResultSet& batch) -> Outcome<ResultSet> {
    if (by_id) {
      if (auto matched = statement::match_batch_by_id(ctx.ex, *by_id, batch, lookup_team)) {
        if (!*matched) return executor::fail(std::move(matched->error()));
        if (!bulk) return run_mutation_pipeline(ctx, after_match, std::move(**matched), false);
        // The checks the clause pipeline makes around a write clause, in its order.
        if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
        if (auto ok = create_relationships_in_bulk(ctx, *bulk, **matched); !ok) return executor::fail(std::move(ok.error()));
        const std::size_t written = (*matched)->rows.size();
        // The matched rows go back to the batch, which the driver frees beside the next read.
        batch = std::move(**matched);
        return after_bulk_write(ctx, written, after_match.front());
      }
    }
    if (node_run) {
      if (auto created = create_nodes_in_bulk(ctx, *node_run, batch)) {
        if (!*created) return executor::fail(std::move(created->error()));
        return after_bulk_write(ctx, batch.rows.size(), rest.front());
      }
    }
    return run_mutation_pipeline(ctx, rest, std::move(batch), false);
  };
  // A node whose properties are fields of the record, or conversions of fields, reads them from the records
  // as read and makes no row of them; a batch the run cannot take (a type the general CREATE must check)
  // becomes rows and takes the road above.
  const LoadCsvParts source = *clauses.front().kept_load_csv();
  std::optional<std::vector<statement::RecordPropertyReading>> node_fields;
  if (node_run) node_fields = statement::record_property_readings(ctx.ex, source, node_run->node->properties);
  if (node_fields) {
    // Read and evaluated on the reading thread, beside the batch before.
    std::optional<statement::RecordPropertyValues> values;
    const auto prepare = [&](const executor::LoadCsvRecords& records, const executor::LoadCsvReader& reader,
                             std::vector<executor::EvalResult>& out) {
      if (!values) values.emplace(ctx.ex, source, *node_fields, reader);
      values->values_of(records, out);
    };
    return statement::run_load_csv_prepared_batches(
        ctx.ex, load_csv, clauses, prepare,
        [&](statement::LoadCsvPreparedRecords& batch, const executor::LoadCsvReader& reader) -> Outcome<ResultSet> {
          if (auto created = create_nodes_from_records(ctx, *node_run, batch.records.size(), batch.values,
                                                       batch.records_ahead)) {
            if (!*created) return executor::fail(std::move(created->error()));
            return after_bulk_write(ctx, batch.records.size(), rest.front());
          }
          ResultSet rows;
          rows.rows = executor::load_csv_rows_of(reader, batch.records);
          return run_rows(rows);
        },
        &release);
  }
  // A relationship written from its ends alone, between two nodes found by two columns of the record, reads
  // those two fields of each record and makes no row of it; a batch the ids cannot answer that way becomes
  // rows and takes the road above.
  std::optional<statement::IdPairShape> pairs;
  if (bulk && written_from_ends_alone(*bulk)) pairs = statement::id_pair_shape(source, *by_id);
  if (!pairs) return statement::run_load_csv_batches(ctx.ex, load_csv, clauses, run_rows, &release);
  const auto position = [&](const std::string& variable) -> std::size_t {
    return by_id->nodes[0].variable == variable ? 0 : 1;
  };
  const std::size_t source_at = position(bulk->source);
  const std::size_t target_at = position(bulk->target);
  const std::optional<statement::IdPairIndexes> indexes = statement::id_pair_indexes(ctx.ex, *pairs, lookup_team);
  const auto look_up = [&](const executor::LoadCsvRecords& records, const executor::LoadCsvReader& reader,
                           parallel::WorkerTeam& team) -> statement::IdPairLookup {
    if (!indexes) return std::nullopt;
    return statement::match_pairs_by_id(ctx.ex, *pairs, *indexes, records, reader, team);
  };
  // Without a row filter the lookups read nothing of the graph but the indexes, which the relationships this
  // statement writes leave as they are: each batch's ids are looked up on the reading thread, beside the
  // writing of the batch before. It looks them up alone: a batch's lookups take about as long as waking
  // helpers and waiting for the last of them, a hand-over per batch that kept the writer waiting on the
  // read beside it (the writer's team serves the batches that take the road of rows meanwhile).
  const bool look_up_while_reading = indexes && ctx.ex.valid_time->filter() == nullptr;
  parallel::WorkerTeam no_helpers;
  return statement::run_load_csv_paired_batches(
      ctx.ex, load_csv, clauses,
      [&](statement::LoadCsvPairedRecords& batch, const executor::LoadCsvReader& reader) {
        if (look_up_while_reading) batch.pairs = look_up(batch.records, reader, no_helpers);
      },
      [&](statement::LoadCsvPairedRecords& batch, const executor::LoadCsvReader& reader) -> Outcome<ResultSet> {
        statement::IdPairLookup matched =
            batch.pairs ? std::move(*batch.pairs) : look_up(batch.records, reader, lookup_team);
        if (!matched) {
          ResultSet rows;
          rows.rows = executor::load_csv_rows_of(reader, batch.records);
          return run_rows(rows);
        }
        if (!*matched) return executor::fail(std::move(matched->error()));
        if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
        if (auto ok = create_relationships_between(ctx, *bulk, MatchedEnds{**matched, source_at, target_at}); !ok)
          return executor::fail(std::move(ok.error()));
        return after_bulk_write(ctx, (*matched)->size(), after_match.front());
      },
      &release);
}

// Names one writing statement among those that can see each other's relationship values: the graph's
// instance with the generation it is at when the statement starts (every committed write raises it).
std::uint64_t statement_nonce(const dir_graph::DirGraph& graph) {
  std::uint64_t x = dir_graph::graph_instance_id(graph) ^ (dir_graph::graph_generation(graph) * 0x9E3779B97F4A7C15ULL);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A refusal that recorded its structured violation reports that, not only its text.
error::EngineError failure_of(dir_graph::DirGraph& graph, const statement::ExecuteOptions& options,
                              executor::Failure message) {
  if (auto recorded = take_recorded_violation(graph, message)) return std::move(*recorded);
  return statement::statement_failure(options, std::move(message));
}

// The statement's failure once its changes are undone; a rollback that could not undo them all is the
// graver fault and leads, with the statement's failure as its cause.
error::EngineError rolled_back(StatementUndo& undo, error::EngineError failure) {
  auto undone = undo.rollback();
  if (!undone) return std::move(undone.error()).caused_by(std::move(failure));
  return failure;
}

}  // namespace

std::expected<statement::CypherResult, error::EngineError> execute_mut(
    dir_graph::DirGraph& graph, std::string_view text, const statement::ExecuteOptions& options,
    const std::optional<dir_graph::WriteScope>& write_scope) {
  // The guard holds the graph's arena, which its writer's copy shares: the reads of the copy the statement
  // writes, and of its undo, are covered too.
  storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(graph));
  // Planned before the statement's collector exists: an id index planning builds here warns onto standard
  // error (a read goes on as a statement of its own below, with its own collector).
  auto planned = statement::plan_statement(graph, text, options, nullptr);
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (!planned->plan->effects.writes || planned->plan->explain) {
    // The read registers as a reader of its own; this older registration, which holds nothing the plan
    // refers to, would keep its release points from freeing anything.
    reading = storage::disk::RecordReadGuard();
    // Planned again there: its warnings were printed by the planning above and are not printed twice.
    statement::ExecuteOptions read_options = options;
    read_options.planner_warnings_printed = true;
    return statement::execute_read(graph, text, read_options);
  }
  dir_graph::decode_read_columns_ahead(graph, planned->plan->node_property_reads);
  // A write reads before it writes; on a graph whose mapped files were cut short it is refused before the
  // storage is taken for writing (mapping the files again would hide the damage from the check below).
  if (auto intact = dir_graph::check_graph_reads(graph); !intact) return std::unexpected(std::move(intact.error()));
  if (auto ok = statement::embed_statement_texts(graph, options, *planned); !ok) return std::unexpected(std::move(ok.error()));
  const Plan& plan = *planned->plan;
  // Ids the statement writes twice, or writes again, warn into its result; a rolled-back statement drops them.
  dir_graph::DuplicateIdCollector duplicate_ids;
  // A write sees every version; one written under an instant would change rows the statement cannot see.
  if (plan.context && plan.context->instant.as_of)
    return std::unexpected(error::EngineError(
        error::variant::CypherExecution{std::string(pattern::kWriteUnderInstantText), std::nullopt}));

  // Recorded before the statement changes the graph, with the change counter it starts from.
  std::optional<pattern::TemporalDiagnostics> temporal =
      pattern::valid_time_diagnostics(graph, plan.context, std::nullopt, pattern::kPlainRoute);

  MutationStats stats;
  executor::expression::IdentityTracker identity(statement_nonce(graph));
  executor::CypherExecutor ex = statement::statement_executor(graph, planned->params, options);
  ex.duplicate_ids = &duplicate_ids;
  ex.identity_tracker = &identity;
  // A kept node geometry would outlive a SET of the property it was read from.
  ex.node_geometry_cache = nullptr;
  EmptyIntervalTally empty_intervals;
  // The statement's reads register anew at the release points of its batches alone: the read operators
  // inside a write run without one (a write clause may hold a record while it matches).
  const executor::RecordRelease release(reading);
  WriteAllowance allowance(options.max_write_bytes.value_or(kDefaultMaxWriteBytes), ex.deadline,
                           &options.write_charge_hook);
  WriteClauseContext ctx{graph, ex, stats, allowance, write_scope, nullptr, &identity, &empty_intervals};
  ctx.embedder = options.embedder ? options.embedder.get() : graph_embedder(graph);
  dir_graph::OntologyGateQueues ontology_gate;
  ctx.ontology_gate = &ontology_gate;
  storage::StatementCapture capture = storage::save_statement_capture(graph_backend(graph));
  cdc::CdcStatementLogs cdc_logs = cdc::cdc_statement_begin(graph, plan.effects.switches_change_capture);
  StatementUndo undo(graph);
  // The ontology's after-write rules judge what this statement adds and removes, nothing an earlier one did.
  dir_graph::clear_ontology_changes(graph);
  const auto roll_back_with = [&](error::EngineError cause) {
    error::EngineError failure = rolled_back(undo, std::move(cause));
    graph_restore_statement_capture(graph, std::move(capture));
    cdc::cdc_restore_statement_logs(std::move(cdc_logs), graph);
    return std::unexpected(std::move(failure));
  };
  const auto roll_back = [&](executor::Failure message) {
    return roll_back_with(failure_of(graph, options, std::move(message)));
  };
  // A failed allocation anywhere in the statement unwinds to here, where the journal still holds every change
  // made before it: the statement is rolled back and answers an ordinary error instead of ending the process.
  std::optional<executor::Outcome<statement::CypherResult>> result;
  bool past_ceiling = false;
  try {
    auto rows = run_statement_clauses(ctx, options.load_csv, plan.steps, release);
    if (rows) {
      result = statement::result_from_rows(ex, plan, std::move(*rows), options.row_limit);
    } else {
      result = std::unexpected(std::move(rows.error()));
    }
  } catch (const storage::GrowthPastWriteCeiling&) {
    // A structure the ceiling had no room for was not made: the statement is over its ceiling.
    past_ceiling = true;
  } catch (const std::bad_alloc&) {
    result.reset();
  } catch (const std::length_error&) {
    result.reset();
  }
  allowance.end_room();
  if (past_ceiling) return roll_back(write_ceiling_text(options.max_write_bytes.value_or(kDefaultMaxWriteBytes)));
  if (!result) return roll_back(write_out_of_memory_text());
  if (!*result) return roll_back(std::move(result->error()));
  if (auto held = allowance.check_held(); !held) return roll_back(std::move(held.error()));
  // A statement whose deadline passed, or that was cancelled, while it wrote its last rows does not commit
  // them: its caller has been told, or is about to be told, that it failed.
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return roll_back(std::move(ok.error()));
  // What the statement read from a mapped file that another process cut short was zeros, not the graph:
  // nothing decided from them is kept.
  if (auto intact = dir_graph::check_graph_reads(graph); !intact) return roll_back_with(std::move(intact.error()));
  // Every node and relationship the statement wrote is judged once, on its final state, against closed labels,
  // property contracts, domain, range and the cardinality maximum; then the relationship rules no single
  // write can judge (required relationships, minimum counts, inverses, reverses, closures) over all it
  // changed. An error-level finding of either refuses the statement, which is rolled back whole.
  ontology::OntologyFindings ontology_findings;
  if (auto refusal = dir_graph::ontology_statement_gate(graph, std::move(ontology_gate), ontology_findings))
    return roll_back(std::move(*refusal));
  if (auto refusal = dir_graph::enforce_ontology_on_changes(graph, ontology_findings))
    return roll_back(std::move(*refusal));
  undo.commit();
  cdc::cdc_commit_reconfiguration(std::move(cdc_logs), graph);
  // While capture is on, every front end's writes reach the log and the recording wrapper starts the next
  // statement empty.
  if (dir_graph::graph_cdc_log(graph)) cdc::cdc_publish_statement(graph);
  // Plans and caches keyed by the graph's state must not outlive what this statement changed.
  dir_graph::raise_graph_generation(graph);
  statement::CypherResult& answer = **result;
  answer.writes = true;
  answer.counters = stats;
  answer.temporal = std::move(temporal);
  if (auto warning = empty_interval_warning(empty_intervals)) answer.warnings.push_back(std::move(*warning));
  statement::append_new_warnings(answer.warnings, *planned->warnings);
  statement::append_new_warnings(answer.warnings, ex.warnings->texts());
  statement::append_new_warnings(answer.warnings, ontology::ontology_violation_message(ontology_findings));
  statement::attach_duplicate_id_warnings(answer.warnings, duplicate_ids);
  return std::move(answer);
}

}  // namespace tessel::graph::languages::cypher::write
