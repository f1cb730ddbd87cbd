/*
 * Answers a read-only Cypher call: the arguments are decoded against a field record, turned into a
 * prepared statement, run on the active graph under a shared lock, and shaped into a tool result
 * holding text and structured content. The rows of a success travel beside that result unwritten,
 * so the deferred functions hand back a pair and their plain counterparts write the rows in.
 * Failures travel as values in std::expected until they become error results. Decoding and
 * parameter binding come before the lock, and the text is complete before it is copied into the
 * result. The argument record with a write scope and the route builder that takes any record and
 * handler are also here.
 */
#include "tools/cypher_query.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>

#include "graph/engine/valid_at_literal.hpp"
#include "json_release/json_tree_release.hpp"
#include "json_release/shared_json_tree.hpp"
#include "param/query_params.hpp"
#include "server/args/record_spec.hpp"
#include "server/core/method_server.hpp"
#include "tools/cypher_text.hpp"
#include "tools/lease_texts.hpp"
#include "tools/read_code_source_tip.hpp"
#include "tools/status_texts.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr std::string_view kCeilingAdvice =
    "Add a LIMIT clause or narrow the pattern; cypher_query has no argument that raises this ceiling.";

// The engine's refusal names other programs and says file access is on for them; this is what holds here.
constexpr std::string_view kLoadCsvOffText =
    "LOAD CSV is off on this server: statements come from the agent, so no file is readable unless the operator "
    "starts the server with --allow-csv-import <DIR>, which lets LOAD CSV read CSV files beneath DIR. Until then, "
    "pass the rows in `params` and UNWIND them.";

// Shared by both argument records, so a field added here appears in each. The figure for the
// default timeout is prose in the description; the value applied is kDefaultTimeoutMs in
// prepare_statement, and the two have to be changed together.
std::vector<ferrule::args::FieldSpec> cypher_fields() {
  return {
      {"query", ferrule::args::FieldKind::text,
       "Cypher query string. Append `FORMAT CSV` for CSV-encoded output.", std::nullopt},
      {"params", ferrule::args::FieldKind::optional_object,
       "Values for the `$name` placeholders in `query`, as a JSON object — `{\"name\": \"parse\", \"min\": 3}`. "
       "Both spellings bind from here: the inline property map (`MATCH (f:Function {name: $name})`) and the "
       "`WHERE` clause (`WHERE f.name = $name`). A parameter named in the query but absent here is an "
       "error, never an empty result. Accepts strings, numbers, booleans, null, and arrays/objects of "
       "those; a value is bound as data, so it can never be read as Cypher syntax.",
       std::nullopt},
      {"timeout_ms", ferrule::args::FieldKind::optional_uint64,
       "Deadline for this query, in milliseconds. Omit for the server default of 180000 (three minutes); "
       "pass `0` to run without a deadline. Cancelling the call (the protocol's notifications/cancelled) "
       "also stops the statement; the default stops a runaway read whose client never cancels, so a query "
       "that needs longer must say so explicitly.",
       std::nullopt},
      {"valid_at", ferrule::args::FieldKind::optional_text,
       "Run the query as of this date — an ISO date (`\"2020-06-30\"`) or datetime "
       "(`\"2020-06-30T12:00:00\"`) — or pass `\"all\"` to read every version. Same as writing the prefix "
       "`FOR VALID_TIME AS OF date('2020-06-30')` or `FOR VALID_TIME ALL` before the query. Without it a "
       "graph with validity declarations answers as of the server's default (today unless "
       "`--valid-time-default` says otherwise); a date needs a validity declaration "
       "(`db.temporal.declarations()`), `\"all\"` does not.",
       std::nullopt},
  };
}

}  // namespace

// The function-local static is built once, on first use, and the returned reference stays valid
// for the life of the program. Unknown fields are denied, so a misspelt argument such as `timeout`
// is an error instead of being dropped silently.
const ferrule::args::RecordSpec& read_cypher_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "ReadCypherArgs",
      .description = std::nullopt,
      .fields = cypher_fields(),
      .deny_unknown_fields = true,
  };
  return record;
}

const ferrule::args::RecordSpec& write_cypher_args() {
  // The lambda runs once, which lets the record be extended after its common fields are filled in
  // and still end up const.
  static const ferrule::args::RecordSpec record = [] {
    ferrule::args::RecordSpec made{
        .type_name = "CypherArgs",
        .description = std::nullopt,
        .fields = cypher_fields(),
        .deny_unknown_fields = true,
    };
    made.fields.push_back(
        {"write_scope", ferrule::args::FieldKind::optional_text_list,
         "Node types this call may change, as a list of names (`[\"Note\"]`); the server's own scope, when it has "
         "one, still bounds it, so a call can narrow what it may write but never widen it. A node is written only "
         "when its type is listed; a relationship is created, changed or deleted when at least one of its two "
         "endpoints has a listed type (linking a `Note` to an existing `Function` is a change of the note). "
         "`[]` allows no write; omit it for the server's scope.",
         std::nullopt});
    return made;
  }();
  return record;
}

namespace {

// The row counts in this text are plain words that no constant here feeds, so a change to how
// results are rendered has to be repeated in it.
constexpr const char* kReadOnlyDescription =
    "Query, explore, and understand the active knowledge graph with Cypher — the primary tool for structural "
    "questions: how things relate, where an entity/function/type is defined, what references or calls what, "
    "counts, and multi-hop paths (for code graphs: call graphs, definitions, imports — navigate the codebase "
    "structure). Bind values with `params` ({\"name\": value}) and write `$name` in the query; a `$name` without a "
    "value is an error. Returns up to 15 rows inline; append FORMAT CSV for a CSV body capped at 200 rows, with a "
    "notice naming the true total — narrow the query to fit, or ask the operator to enable "
    "extensions.csv_http_server for a fetch URL carrying the complete result.";

}  // namespace

// Builds the one-line provenance that ends the text of an answer. A graph without a shown root is
// named "(in-memory)". The source finding is judged by its opening words: one starting with "graph
// is stale" gives " · stale", any other finding gives " · freshness unverified", and none adds
// nothing, so rewording that finding elsewhere changes what is printed here.
std::string active_graph_footer(const ActiveGraph& active, const std::optional<std::string>& source_finding) {
  std::string footer = "\n\n— active graph: ";
  footer += active.shown_root() ? active.shown_root()->string() : std::string("(in-memory)");
  footer += " · loaded " + format_utc_timestamp(active.loaded_at) + " (" + format_age(active.loaded_at) + " ago)";
  if (const auto saved = file_saved_at(active)) footer += " · file saved " + format_utc_timestamp(*saved);
  footer += " · load " + std::to_string(active.load_count) + " · " + save_state_phrase(active);
  // The save state says nothing of the source: an agent reading only the footer learns of a stale graph here.
  if (source_finding) footer += source_finding->starts_with("graph is stale") ? " · stale" : " · freshness unverified";
  return footer;
}

// Rewords engine messages for a client of this tool, then makes sure they open with "Cypher ". For
// example, "unknown name x" becomes "Cypher error: unknown name x".
std::string with_cypher_prefix(std::string text) {
  // The engine's ceiling advice names settings a cypher_query call cannot make.
  text = graph::engine::with_front_end_ceiling_advice(std::move(text), kCeilingAdvice);
  // Only the matching stretch is exchanged, so whatever the engine wrote before and after it is
  // kept.
  if (const auto at = text.find(graph::engine::kLoadCsvDisabledText); at != std::string::npos) {
    text.replace(at, graph::engine::kLoadCsvDisabledText.size(), kLoadCsvOffText);
  }
  // A message that already opens this way keeps its own wording, which avoids "Cypher error:
  // Cypher ...".
  if (text.starts_with("Cypher ")) return text;
  return "Cypher error: " + text;
}

// Does the work that needs no active graph, so run_read_cypher can call it before taking the lock.
// The first failure is returned as plain text: bad parameters are reported before a bad valid_at.
std::expected<PreparedStatement, std::string> prepare_statement(graph::engine::Engine& engine,
                                                             const ReadCypherRequest& request) {
  PreparedStatement prepared;
  if (request.params) {
    auto decoded = param::params_from_json_object(*request.params);
    if (!decoded) return std::unexpected(decoded.error().message());
    prepared.params = std::move(*decoded);
  }
  auto statement = graph::engine::valid_at_prefix_statement(engine, request.query, request.valid_at);
  if (!statement) return std::unexpected(std::move(statement.error()));
  prepared.text = std::move(*statement);
  // Only an omitted timeout takes the default. An explicit 0 survives value_or and later means no
  // deadline.
  prepared.timeout_ms = request.timeout_ms.value_or(kDefaultTimeoutMs);
  return prepared;
}

// The options point at the parameters inside `prepared` rather than owning them, so `prepared`
// must outlive the query that uses them.
graph::engine::QueryOptions statement_options(const PreparedStatement& prepared, Clock::time_point started) {
  graph::engine::QueryOptions options;
  options.params = &prepared.params;
  options.cancel = prepared.cancel;
  // With a timeout of 0 neither the start time nor the deadline is set, and the cancel flag is
  // then the only stop set here.
  if (prepared.timeout_ms > 0) {
    options.started_at = started;
    // A timeout past the clock's range would wrap into the past and fail the statement at once; it means a
    // deadline that is never reached.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - started);
    // `room` is the whole milliseconds left between `started` and the clock's maximum. A timeout
    // of 5000 gives started + 5 s; the largest 64-bit value is at least `room`, so it gives the
    // maximum without the addition, which would overflow, being evaluated.
    options.deadline = prepared.timeout_ms >= static_cast<std::uint64_t>(room.count())
                           ? Clock::time_point::max()
                           : started + std::chrono::milliseconds(prepared.timeout_ms);
  }
  return options;
}

ExecutionFacts execution_facts(const PreparedStatement& prepared, Clock::time_point started) {
  ExecutionFacts facts;
  facts.elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // Left empty for a timeout of 0, so the diagnostics can tell "no deadline" from a deadline of
  // zero milliseconds.
  if (prepared.timeout_ms > 0) facts.timeout_ms = prepared.timeout_ms;
  return facts;
}

// The caller must hold the active-graph mutex, at least shared, for the whole call: `active` is a
// reference into the guarded state and is read again for the footer after the query ends.
std::expected<CypherEnvelope, CypherFailure> run_read_locked(ServedGraphState& state, const ActiveGraph& active,
                                                             const PreparedStatement& prepared) {
  // The statement has run by the time the envelope reads its LIMITs, so the inspection taken here serves both;
  // a text the inspector refuses reaches the engine, which words the refusal, and has no LIMITs.
  const auto inspection = state.engine().inspect(prepared.text);
  // A statement recognised as writing is refused before anything runs. If inspection itself
  // failed, the statement goes on and the engine's own refusal of mutations is handled below.
  if (inspection && inspection->writes) return std::unexpected(with_cypher_prefix(kReadOnlyRefusalText));
  // The clock starts after the lock is held and the inspection is done, so waiting for the lock
  // counts neither towards the deadline nor towards the reported elapsed time.
  const auto started = Clock::now();
  // Codecs are optional. When present, the statement is rewritten before the query, and `coded` is
  // kept because a successful result is converted for display with it afterwards; when absent, the
  // prepared text runs unchanged.
  const graph::engine::ValueCodecSet* codecs = state.value_codecs();
  const auto coded = codecs != nullptr ? codecs->code(state.engine(), prepared.text)
                                        : graph::engine::ValueCodecSet::CodedStatement{};
  graph::engine::QueryOptions options = statement_options(prepared, started);
  options.max_materialised_bytes = state.max_intermediate_bytes();
  options.load_csv.access = state.load_csv_access();
  auto result = state.engine().query(*active.graph, codecs != nullptr ? coded.text : prepared.text, std::move(options));
  // Taken directly after the query, so converting values and rendering text are not part of the
  // elapsed time.
  const ExecutionFacts facts = execution_facts(prepared, started);
  if (result && codecs != nullptr) graph::engine::ValueCodecSet::show(coded, *result);
  if (!result) {
    const std::string message = result.error().message();
    // Catches a write that the inspection did not report and gives it the same wording as the
    // early refusal. The match is on the engine's message text, not on an error code.
    if (message.find(graph::engine::kReadWithMutationText) != std::string::npos) {
      return std::unexpected(with_cypher_prefix(kReadOnlyRefusalText));
    }
    return std::unexpected(CypherFailure(
        result.error().cypher_class(),
        with_cypher_prefix(message)));
  }
  const std::string footer = active_graph_footer(active, state.source_finding());
  // Rendering has to come before the result is moved into the envelope on the next statement.
  std::string text = render_cypher_text(*result, state.csv_export()) + footer;
  return build_cypher_envelope(std::move(*result),
                               inspection ? inspection->literal_limits : std::vector<std::int64_t>{}, std::move(text),
                               footer, facts);
}

// Readers share the lock, so statements can run side by side, while a holder of the exclusive lock
// waits until the query, the rendering and the envelope are finished.
std::expected<CypherEnvelope, CypherFailure> run_read_cypher(ServedGraphState& state,
                                                             const ReadCypherRequest& request, CancelFlag cancel) {
  auto prepared = prepare_statement(state.engine(), request);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  prepared->cancel = std::move(cancel);
  std::shared_lock lock(state.active_mutex());
  // Checked only once the lock is held, since the active graph could otherwise change between the
  // check and its use.
  if (!state.active()) return std::unexpected(std::string(kNoActiveGraphText));
  return run_read_locked(state, *state.active(), *prepared);
}

// The decoded arguments are taken apart leaves first, never left to the library's destructor, which
// allocates; the request's parameters move out of them.
std::expected<ReadCypherRequest, std::string> decode_cypher_request(const std::optional<nlohmann::json>& arguments,
                                                                   const ferrule::args::RecordSpec& record) {
  // Absent arguments are decoded as an empty object. Both branches of the choice below are const
  // lvalues, so picking one copies nothing.
  const nlohmann::json none = nlohmann::json::object();
  auto decoded = ferrule::args::decode_record(record, arguments ? *arguments : none);
  if (!decoded) return std::unexpected("Invalid arguments: " + decoded.error());
  // Declared after the tree it guards and therefore destroyed before it, which is what lets it
  // take the tree apart ahead of the library's destructor. Every guard in this code depends on
  // that order.
  const vantrel::json_release::JsonTreeRelease release_decoded(*decoded);
  ReadCypherRequest request;
  request.query = (*decoded)["query"].get<std::string>();
  if (decoded->contains("params")) request.params = std::move((*decoded)["params"]);
  // Gives the guard something to refer to when no parameters were passed. The guard is the
  // unwinding kind because on the ordinary path the parameters leave with the returned request;
  // the string copies below can still throw.
  nlohmann::json no_params;
  const vantrel::json_release::JsonTreeUnwindRelease release_params(request.params ? *request.params : no_params);
  if (decoded->contains("timeout_ms")) request.timeout_ms = (*decoded)["timeout_ms"].get<std::uint64_t>();
  if (decoded->contains("valid_at")) request.valid_at = (*decoded)["valid_at"].get<std::string>();
  return request;
}

ferrule::core::DeferredResult cypher_tool_answer_deferred(ServedGraphState& state,
                                                          std::expected<CypherEnvelope, CypherFailure> envelope) {
  // Must precede the conversion, which copies the text into the result. The route may take the tip
  // out again.
  if (envelope) apply_read_code_source_tip(envelope->text);
  return cypher_envelope_answer_deferred(state, std::move(envelope));
}

// Unlike cypher_tool_answer_deferred, this path adds no read_code_source tip; it writes the rows
// into the result before returning.
nlohmann::json cypher_envelope_answer(ServedGraphState& state,
                                      std::expected<CypherEnvelope, CypherFailure> envelope) {
  ferrule::core::DeferredResult answer = cypher_envelope_answer_deferred(state, std::move(envelope));
  return ferrule::core::whole_result(std::move(answer.result), answer.deferred);
}

ferrule::core::DeferredResult cypher_envelope_answer_deferred(ServedGraphState& state,
                                                              std::expected<CypherEnvelope, CypherFailure> envelope) {
  if (!envelope) {
    // Read before the failure is moved into the message on the next statement.
    const std::string_view error_class = error::cypher_error_class_name(envelope.error().error_class());
    nlohmann::json result = text_result(state.append_staleness_warning(std::move(envelope.error())), true);
    const vantrel::json_release::JsonTreeUnwindRelease release_result(result);
    // The indexing creates the missing objects on the way down. A failure whose class has no name
    // gets no entry at all.
    if (!error_class.empty()) result["_meta"][kCypherErrorMetaKey]["class"] = std::string(error_class);
    return {std::move(result), std::nullopt};
  }
  // Both trees are taken apart leaves first should a refused allocation unwind through here: destroyed whole,
  // they would allocate in their destructors.
  const vantrel::json_release::JsonTreeUnwindRelease release_envelope(envelope->object);
  // The warning goes into both the text and the structured identity, and has to do so before the
  // text is copied and the object moved below.
  if (const auto warning = state.staleness_warning()) {
    envelope->text += "\n\n" + *warning;
    envelope->object["identity"]["rebuild_warning"] = *warning;
  }
  nlohmann::json result = text_result(envelope->text, false);
  const vantrel::json_release::JsonTreeUnwindRelease release_result(result);
  // The member is made before the envelope moves in: made in one expression, the envelope would wait in a
  // temporary whose destruction, should the member's allocation be refused, allocates.
  nlohmann::json& structured = result["structuredContent"];
  structured = std::move(envelope->object);
  std::optional<ferrule::core::DeferredMember> deferred;
  // Without rows nothing is deferred. With them, the structured content is incomplete until
  // whole_result, or whoever receives the deferred member, writes them.
  if (envelope->rows) deferred = envelope->deferred_member();
  return {std::move(result), std::move(deferred)};
}

nlohmann::json cypher_query_call(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                 const std::stop_token& cancelled) {
  ferrule::core::DeferredResult answer = cypher_query_answer(state, arguments, cancelled);
  return ferrule::core::whole_result(std::move(answer.result), answer.deferred);
}

ferrule::core::DeferredResult cypher_query_answer(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                                  const std::stop_token& cancelled) {
  auto request = decode_cypher_request(arguments, read_cypher_args());
  // Arguments that fail to decode are answered at once, without refreshing the graph or taking its
  // lock.
  if (!request) return {text_result(std::move(request.error()), true), std::nullopt};
  nlohmann::json no_params;
  // This guard releases on every exit, not only when unwinding: prepare_statement decodes the
  // parameters into its own form, so the JSON is finished with when this function ends.
  const vantrel::json_release::JsonTreeRelease release_params(request->params ? *request->params : no_params);
  // Runs before run_read_cypher takes its shared lock, so the statement sees whichever graph is
  // active after the refresh.
  state.refresh_before_call();
  // A named local, so the link from the client's stop token to the statement's flag lasts until
  // the run is over.
  const StatementCancel cancel(cancelled);
  return cypher_tool_answer_deferred(state, run_read_cypher(state, *request, cancel.flag()));
}

// `record` only shapes the advertised input schema here; `call` does its own decoding, so the two
// must be given as a matching pair. The handler keeps a share of `state`, which therefore lives as
// long as the route's call does.
ferrule::core::ToolRoute cypher_query_route_with(std::shared_ptr<ServedGraphState> state, std::string description,
                                                 const ferrule::args::RecordSpec& record, CypherCall call) {
  ferrule::core::ToolRoute route;
  route.definition.name = "cypher_query";
  route.definition.description = std::move(description);
  route.definition.input_schema = ferrule::args::input_schema(record);
  route.definition.output_schema = vantrel::json_release::share_json_tree(cypher_envelope_schema());
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state), call](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        ferrule::core::DeferredResult answer = call(*state, context.arguments, context.request.cancelled);
        // The tip points at a tool; where that tool is not listed (no source root, a manifest hid it) it would
        // send the agent after nothing.
        if (!context.server.tool_router_snapshot()->has_enabled("read_code_source")) {
          remove_read_code_source_tip(answer.result);
        }
        // The rows are handed over through the context, and the returned result still lacks them.
        context.deferred = std::move(answer.deferred);
        return std::move(answer.result);
      });
  return route;
}

// Pairs the read record with cypher_query_answer, which decodes against that same record.
ferrule::core::ToolRoute cypher_query_route(std::shared_ptr<ServedGraphState> state) {
  return cypher_query_route_with(std::move(state), kReadOnlyDescription, read_cypher_args(), cypher_query_answer);
}

}  // namespace tessel::mcp::tools
