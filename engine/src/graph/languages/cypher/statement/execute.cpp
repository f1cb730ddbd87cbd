#include "graph/languages/cypher/statement/execute.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/read_columns_ahead.hpp"
#include "graph/dir_graph/read_fault.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/languages/cypher/executor/deadline_clock.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"
#include "graph/languages/cypher/executor/expression/regex_cache.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/pattern/valid_time_diagnostics.hpp"
#include "graph/languages/cypher/executor/operators/procedure/call_clause.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/explain_plan.hpp"
#include "graph/languages/cypher/statement/plain_route.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"
#include "graph/languages/cypher/executor/operators/match/row_patterns.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/statement/query_text_embedding.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t whole_ms(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

error::EngineError statement_failure(const ExecuteOptions& options, executor::Failure message) {
  if (options.cancel && options.cancel->load(std::memory_order_relaxed) != 0) return error::variant::Cancelled{};
  const Clock::time_point now = executor::deadline_clock_now();
  if (options.deadline && now > *options.deadline) {
    const Clock::time_point start = options.started_at.value_or(now);
    // The executor's short texts are the matcher's, so the user sees the statement's timeout text; a procedure's
    // own timeout text is kept, since it names the options that make that procedure finish sooner.
    const bool procedure_timeout = std::string_view(message).starts_with(algorithms::kProcedureTimeoutText);
    return error::variant::CypherTimeout{
        whole_ms(now - start), whole_ms(*options.deadline - start),
        procedure_timeout ? std::string(std::move(message)) : std::string(executor::kQueryTimedOutText)};
  }
  const error::CypherErrorClass error_class = message.error_class();
  return error::variant::CypherExecution{std::move(message), std::nullopt, error_class};
}

namespace {

std::string row_limit_warning(std::uint64_t limit, std::uint64_t total) {
  return "Result truncated by row_limit: showing " + std::to_string(limit) + " of " + std::to_string(total) +
         " rows. Raise row_limit, or add ORDER BY/LIMIT so the rows you keep are the ones you meant to keep.";
}

// The arms of a set operation must agree on their columns before any arm runs: a mismatch is the statement's
// error, whatever the arms would have produced.
executor::Status check_set_operation_columns(const Plan& query) {
  // The planner compared them before it planned the arms apart.
  if (query.arms_planned) return {};
  const bool has_set_operation =
      std::any_of(query.steps.begin(), query.steps.end(), [](const PlanStep& c) { return c.as<UnionClause>(); });
  if (!has_set_operation) return {};
  auto columns = union_output_columns(syntax_clauses(query.steps), {}, {});
  if (!columns) return executor::fail(std::move(columns.error()));
  return {};
}

// Each procedure the statement calls must be in the catalogue and give the columns its YIELD names, whether or
// not a row ever reaches the call.
executor::Status check_called_procedures(const Plan& query) {
  for (const PlanStep& clause : query.steps) {
    const KeptCall call = clause.kept_call();
    if (!call) continue;
    auto items = resolve_procedure_yield_columns(procedure_lookup_name(call->procedure_name), call->procedure_name,
                                                 call->yield_items);
    if (!items) return executor::fail(std::move(items.error()));
  }
  return {};
}

// A call of a name no function answers fails on the first row that reaches it; refused here, it fails as
// well where no row does (an empty graph, a filter that keeps nothing).
executor::Status check_called_functions(const Plan& query) {
  const executor::expression::ScalarFunctionTable& functions = executor::scalar_functions::engine_scalar_functions();
  for (const std::string& name : query.called_functions) {
    if (is_aggregate_function_name(name) || functions.find(name) != nullptr) continue;
    return executor::fail(error::CypherErrorClass::Semantic, "Unknown function: " + name);
  }
  return {};
}

executor::Outcome<executor::ResultSet> run_statement_clauses(const executor::CypherExecutor& ex,
                                                             const Plan& query, const ExecuteOptions& options) {
  if (!opens_with_load_csv(query.steps)) return run_clause_pipeline(ex, query.steps, executor::ResultSet{});
  const std::vector<PlanStep> rest(query.steps.begin() + 1, query.steps.end());
  return run_load_csv_batches(ex, options.load_csv, query.steps, [&](executor::ResultSet& batch) {
    return run_clause_pipeline(ex, rest, std::move(batch), nullptr, false);
  });
}

executor::Outcome<CypherResult> execute_query(const executor::CypherExecutor& ex, const Plan& query,
                                              const ExecuteOptions& options) {
  auto rows = run_statement_clauses(ex, query, options);
  if (!rows) return executor::fail(std::move(rows.error()));
  return result_from_rows(ex, query, std::move(*rows), options.row_limit);
}

}  // namespace

executor::Outcome<CypherResult> result_from_rows(const executor::CypherExecutor& ex, const Plan& query,
                                                 executor::ResultSet rows, std::optional<std::uint64_t> row_limit) {
  std::optional<RowLimitRecord> limit_record;
  if (row_limit) {
    const std::uint64_t total = rows.rows.size();
    limit_record = RowLimitRecord{*row_limit, total > *row_limit, total};
    if (total > *row_limit) rows.rows.resize(*row_limit);
  }
  auto table = rows_to_table_checked(ex, std::move(rows));
  if (!table) return executor::fail(std::move(table.error()));
  CypherResult result = std::move(*table);
  executor::rename_columns(query.column_display, result.columns);
  result.row_limit = limit_record;
  if (limit_record && limit_record->truncated)
    result.warnings.push_back(row_limit_warning(limit_record->limit, limit_record->total));
  result.output_format = query.output_format;
  return result;
}

executor::CypherExecutor statement_executor(const dir_graph::DirGraph& graph, const param::QueryParams& params,
                                            const ExecuteOptions& options) {
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  ex.row_patterns = &statement_row_patterns();
  ex.params = &params;
  ex.budget.max_work_units = options.max_work_units;
  if (options.max_materialised_bytes) ex.budget.max_materialised_bytes = *options.max_materialised_bytes;
  ex.deadline.deadline = options.deadline;
  ex.deadline.cancel_flag = options.cancel;
  ex.parallel = options.parallel;
  ex.query_pool = options.engine.query_pool;
  ex.patterns = std::make_shared<executor::expression::StatementPatterns>(options.engine.regex_cache);
  if (options.node_geometry_cache_off) ex.node_geometry_cache = nullptr;
  return ex;
}

std::expected<planner::PlannedQuery, error::EngineError> plan_statement(const dir_graph::DirGraph& graph,
                                                                       std::string_view text,
                                                                       const ExecuteOptions& options,
                                                                       dir_graph::DuplicateIdCollector* duplicate_ids) {
  planner::StatementOptions plan_options;
  plan_options.params = options.params;
  plan_options.parse_cache = options.engine.parse_cache;
  plan_options.plan_caches = options.engine.plan_caches;
  plan_options.fusions_off = options.fusions_off;
  if (!options.skip_passes.empty()) plan_options.skip_passes = options.skip_passes;
  plan_options.duplicate_ids = duplicate_ids;
  plan_options.print_warnings = !options.planner_warnings_printed;
  auto planned = planner::plan_query_cached(graph, text, plan_options, false);
  if (!planned) return planned;
  // What needs no row is checked before EXPLAIN renders the plan, so that EXPLAIN fails as the run would, and
  // a write statement is held to it as a read is.
  for (const auto check : {check_called_functions, check_set_operation_columns, check_called_procedures})
    if (auto ok = check(*planned->plan); !ok) return std::unexpected(statement_failure(options, std::move(ok.error())));
  return planned;
}

std::expected<void, error::EngineError> embed_statement_texts(const dir_graph::DirGraph& graph,
                                                              const ExecuteOptions& options,
                                                              planner::PlannedQuery& planned) {
  if (planned.plan->explain || !has_query_texts(*planned.plan)) return {};
  // The cached plan keeps its texts: each run rewrites its own copy.
  auto rewritten = std::make_shared<Plan>(*planned.plan);
  auto requests = prepare_query_texts(*rewritten, planned.params);
  if (!requests)
    return std::unexpected(error::EngineError(error::variant::CypherExecution{std::move(requests.error()), std::nullopt}));
  embeddings::EmbedderHolder* holder = options.embedder ? options.embedder.get() : graph_embedder(graph);
  if (auto ok = embed_query_texts(holder, *requests, planned.params); !ok) return std::unexpected(std::move(ok.error()));
  planned.plan = std::move(rewritten);
  return {};
}

// By hash, since a statement naming a hundred thousand unknown labels plans as many warnings.
void append_new_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& more) {
  if (more.empty()) return;
  // Reserved first, so the views of the held strings stay valid while the vector grows.
  warnings.reserve(warnings.size() + more.size());
  hashing::FlatHashSet<std::string_view> held(warnings.begin(), warnings.end());
  for (const std::string& warning : more)
    if (held.insert(warning).second) warnings.push_back(warning);
}

void attach_duplicate_id_warnings(std::vector<std::string>& warnings, dir_graph::DuplicateIdCollector& collected) {
  std::vector<std::string> messages;
  for (auto& [node_type, message] : collected.take()) messages.push_back(std::move(message));
  append_new_warnings(warnings, messages);
}

std::expected<CypherResult, error::EngineError> execute_read(const dir_graph::DirGraph& graph, std::string_view text,
                                                             const ExecuteOptions& options) {
  // Planning reads records too (index builds, statistics), so the statement is a reader from its start.
  storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(graph));
  const executor::RecordRelease release(reading);
  // Index builds the statement causes warn into its result, not onto standard error.
  dir_graph::DuplicateIdCollector duplicate_ids;
  auto planned = plan_statement(graph, text, options, &duplicate_ids);
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (auto ok = embed_statement_texts(graph, options, *planned); !ok) return std::unexpected(std::move(ok.error()));
  const Plan& plan = *planned->plan;
  const bool writes = plan.effects.writes;
  if (writes && !plan.explain) return std::unexpected(error::EngineError(error::variant::Argument{std::string(kReadWithMutationText)}));
  if (plan.effects.loads_csv_past_the_head && !plan.explain)
    return std::unexpected(error::EngineError(error::variant::CypherExecution{std::string(kLoadCsvUnsupportedText), std::nullopt}));
  executor::CypherExecutor ex = statement_executor(graph, planned->params, options);
  ex.duplicate_ids = &duplicate_ids;
  ex.record_release = &release;
  if (plan.explain) {
    // EXPLAIN shows the plan that runs, under the filter its instant installs: the estimates read through it. A
    // context that cannot be resolved leaves the plan unfiltered: the statement itself fails on it.
    (void)pattern::resolve_valid_time_context(ex, plan.context);
    CypherResult result = render_explain_plan(plan, graph, &ex);
    result.writes = writes;
    return result;
  }
  dir_graph::decode_read_columns_ahead(graph, plan.node_property_reads);
  if (auto ok = pattern::resolve_valid_time_context(ex, plan.context); !ok)
    return std::unexpected(statement_failure(options, std::move(ok.error())));
  const std::optional<features::temporal::ValidInstant> instant = ex.valid_time->instant();
  const bool plain = instant && ex.valid_time->filter() == nullptr && plain_route_statement(plan, graph, *instant);
  std::optional<pattern::TemporalDiagnostics> temporal = pattern::valid_time_diagnostics(
      graph, plan.context, instant, plain ? pattern::kPlainRoute : pattern::kGuardedRoute);
  auto result = execute_query(ex, plan, options);
  // What the statement read from a mapped file cut short, or from a column that failed to decode, was not the graph.
  if (auto intact = dir_graph::check_graph_reads(graph); !intact) return std::unexpected(std::move(intact.error()));
  if (!result) return std::unexpected(statement_failure(options, std::move(result.error())));
  append_new_warnings(result->warnings, *planned->warnings);
  append_new_warnings(result->warnings, ex.warnings->texts());
  attach_duplicate_id_warnings(result->warnings, duplicate_ids);
  result->retrieval = ex.retrieval_diagnostics->reports();
  result->temporal = std::move(temporal);
  return std::move(*result);
}

}  // namespace tessel::graph::languages::cypher::statement
