/*
 * Answers cypher_query calls that may change the graph. The write scope and the arguments are
 * checked before the lock is taken, then the statement is prepared and, under the exclusive lock,
 * inspected: a reading statement goes down the shared read road, a writing one to
 * run_write_locked, which takes the writer lease, runs the statement and builds the envelope.
 * Failures before and under the lock both end as an error answer, and the answer itself is built
 * after the lock is gone. The lease stays held after a successful write.
 */
#include "tools/cypher_write.hpp"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "graph/engine/graph_writes.hpp"
#include "json_release/json_tree_release.hpp"
#include "text/join.hpp"
#include "tools/cypher_query.hpp"
#include "tools/cypher_text.hpp"
#include "tools/lease_texts.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr const char* kWriteEnabledDescription =
    "Query, explore, and change the active knowledge graph with Cypher — the primary tool for structural "
    "questions (how things relate, where an entity/function/type is defined, what references or calls what, "
    "counts, multi-hop paths) and, on this write-enabled server, for mutations (CREATE/SET/DELETE/REMOVE/MERGE). "
    "Bind values with `params` ({\"name\": value}) and write `$name` in the query; a `$name` without a value is "
    "an error. The first write takes the graph file's writer lock; call save_graph to write the changes to disk "
    "(which releases it) or reload_graph(discard_unsaved=true) to drop them. Returns up to 15 rows inline; append "
    "FORMAT CSV for a CSV body capped at 200 rows.";

constexpr const char* kWriteScopeShape = "write_scope must be a list of node type names; nothing was run";

// The scope a write runs under: the call's `write_scope` (a list of node type names), narrowed to the server's
// pinned scope when it has one, so a call can restrict its writes but never widen them. None: unrestricted.
std::expected<std::optional<graph::engine::WriteScope>, std::string> write_scope_of(
    const std::optional<nlohmann::json>& arguments, const std::optional<graph::engine::WriteScope>& pinned) {
  // A null write_scope counts as not given, so the pinned scope, if there is one, applies as it
  // stands.
  const bool given = arguments && arguments->is_object() && arguments->contains("write_scope") &&
                     !(*arguments)["write_scope"].is_null();
  if (!given) return pinned;
  const nlohmann::json& names = (*arguments)["write_scope"];
  if (!names.is_array()) return std::unexpected(std::string(kWriteScopeShape));
  graph::engine::WriteScope scope;
  for (const auto& name : names) {
    if (!name.is_string()) return std::unexpected(std::string(kWriteScopeShape));
    const auto& text = name.get_ref<const std::string&>();
    // Names outside the pin are dropped without an error: with Person and City pinned, ["Person",
    // "Film"] gives just Person. If nothing is left, or the list was empty, the result is an empty
    // set, which is a different value from no scope.
    if (!pinned || pinned->contains(text)) scope.insert(text);
  }
  return scope;
}

// Needs the caller to hold the exclusive lock, since it changes the graph and the lease fields of
// `active`.
std::expected<CypherEnvelope, CypherFailure> run_write_locked(ServedGraphState& state, ActiveGraph& active,
                                                              const PreparedStatement& prepared,
                                                              const graph::engine::QueryInspection& inspection,
                                                              const std::optional<graph::engine::WriteScope>& scope) {
  const bool csv_output = inspection.csv_output;
  bool took_lease = false;
  if (active.lease) {
    auto acquired = active.lease->acquire(active.graph);
    if (!acquired) return std::unexpected(with_cypher_prefix(write_refusal_text(acquired.error())));
    // True is taken to mean that this call obtained the lease. Otherwise it was held already, so
    // its start time must stay and a failure here must not release it.
    if (*acquired) {
      took_lease = true;
      active.lease_held_since = std::chrono::system_clock::now();
    }
  }
  // The clock starts once the lease is settled, so time spent acquiring it does not count against
  // the statement.
  const auto started = Clock::now();
  const graph::engine::ValueCodecSet* codecs = state.value_codecs();
  // With codecs the engine runs coded.text in place of the prepared text, and `coded` has to be
  // kept because show takes it together with the result afterwards.
  const auto coded = codecs != nullptr ? codecs->code(state.engine(), prepared.text)
                                        : graph::engine::ValueCodecSet::CodedStatement{};
  graph::engine::QueryOptions options = statement_options(prepared, started);
  options.max_write_bytes = state.max_write_bytes();
  options.max_materialised_bytes = state.max_intermediate_bytes();
  options.load_csv.access = state.load_csv_access();
  auto result = graph::engine::execute_write(state.engine(), active.graph, codecs != nullptr ? coded.text : prepared.text,
                                             options, scope);
  const ExecutionFacts facts = execution_facts(prepared, started);
  // Comes before the rendering below, so the text and the envelope carry the same shown values.
  if (result && codecs != nullptr) graph::engine::ValueCodecSet::show(coded, *result);
  if (!result) {
    // Unsaved changes of earlier writes may depend on a lease held before this call, so just one
    // taken here is given back.
    if (took_lease) {
      active.lease->release(active.graph);
      active.lease_held_since.reset();
    }
    return std::unexpected(CypherFailure(
        result.error().cypher_class(),
        with_cypher_prefix(write_failure_text(result.error().message()))));
  }
  const std::string footer = active_graph_footer(active, state.source_finding());
  // A write that returns no rows is answered with its counters instead of "No results."; with
  // FORMAT CSV the CSV form is kept even when it is empty.
  const bool as_rows = csv_output || !result->rows.empty();
  // The text has to be rendered before the result is moved into the envelope below.
  std::string body = as_rows ? render_cypher_text(*result, state.csv_export()) : write_summary_text(*result);
  return build_cypher_envelope(std::move(*result), inspection.literal_limits, std::move(body) + footer, footer, facts);
}

void append_count(std::vector<std::string>& parts, std::uint64_t count, const char* what) {
  if (count > 0) parts.push_back(std::to_string(count) + " " + what);
}

}  // namespace

std::string write_summary_text(const graph::engine::QueryResult& result) {
  const auto& counters = result.counters;
  std::vector<std::string> parts;
  append_count(parts, counters.nodes_created, "node(s) created");
  append_count(parts, counters.relationships_created, "relationship(s) created");
  append_count(parts, counters.properties_set, "property(ies) set");
  append_count(parts, counters.nodes_deleted, "node(s) deleted");
  append_count(parts, counters.relationships_deleted, "relationship(s) deleted");
  append_count(parts, counters.properties_removed, "property(ies) removed");
  if (parts.empty()) return "OK (no changes). [engine 0.20.0]";
  return "OK: " + tessel::text::join(parts, ", ") + ". [engine 0.20.0]";
}

ferrule::core::DeferredResult cypher_query_write_enabled_call(ServedGraphState& state,
                                                              const std::optional<nlohmann::json>& arguments,
                                                              const std::stop_token& cancelled) {
  // The scope's own refusal comes before the decoder's, which would word the same fault less plainly.
  if (auto scope = write_scope_of(arguments, state.pinned_write_scope()); !scope) {
    return cypher_tool_answer_deferred(state, std::unexpected(with_cypher_prefix(scope.error())));
  }
  auto request = decode_cypher_request(arguments, write_cypher_args());
  if (!request) return {text_result(std::move(request.error()), true), std::nullopt};
  nlohmann::json no_params;
  const vantrel::json_release::JsonTreeRelease release_params(request->params ? *request->params : no_params);
  state.refresh_before_call();
  auto prepared = prepare_statement(state.engine(), *request);
  if (!prepared) return cypher_tool_answer_deferred(state, std::unexpected(std::move(prepared.error())));
  // Declared outside the locked block so that it outlasts the statement whose flag it raises.
  const StatementCancel cancel(cancelled);
  prepared->cancel = cancel.flag();

  std::expected<CypherEnvelope, CypherFailure> envelope;
  {
    std::unique_lock lock(state.active_mutex());
    auto& active = state.active_for_write();
    // The prepared text is inspected, not the request's, so the choice between read and write is
    // made with the valid-time prefix in place.
    const auto inspection = state.engine().inspect(prepared->text);
    if (!active) {
      envelope = std::unexpected(std::string(kNoActiveGraphText));
    } else if (!inspection) {
      envelope = std::unexpected(CypherFailure(inspection.error().cypher_class(),
                                               with_cypher_prefix(inspection.error().message())));
    } else if (!inspection->writes) {
      // run_read_cypher takes the shared lock itself and must not be called here, where this
      // thread already holds the mutex exclusively.
      envelope = run_read_locked(state, *active, *prepared);
    } else if (auto scope = write_scope_of(arguments, state.pinned_write_scope()); !scope) {
      // The check at the top kept no value, so the scope is worked out again here, where the
      // statement is known to write.
      envelope = std::unexpected(with_cypher_prefix(scope.error()));
    } else {
      envelope = run_write_locked(state, *active, *prepared, *inspection, *scope);
    }
  }
  return cypher_tool_answer_deferred(state, std::move(envelope));
}

ferrule::core::ToolRoute cypher_query_write_enabled_route(std::shared_ptr<ServedGraphState> state) {
  return cypher_query_route_with(std::move(state), kWriteEnabledDescription, write_cypher_args(),
                                 cypher_query_write_enabled_call);
}

}  // namespace tessel::mcp::tools
