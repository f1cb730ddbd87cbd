#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/cypher_error_class.hpp"
#include "param/query_params.hpp"
#include "server/args/record_spec.hpp"
#include "server/core/tool_router.hpp"
#include "tools/cypher_envelope.hpp"
#include "tools/state.hpp"
#include "tools/statement_cancel.hpp"

// `cypher_query` on a read-only server, and the read road both servers share: one read statement against the
// served graph, answered with the text presentation and the structured envelope; a statement that writes is
// refused before it runs.
namespace tessel::mcp::tools {

inline constexpr std::uint64_t kDefaultTimeoutMs = 180'000;

inline constexpr const char* kReadOnlyRefusalText =
    "mutation Cypher (CREATE/SET/DELETE/REMOVE/MERGE, and schema DDL such as CREATE INDEX / DROP INDEX / CREATE "
    "CONSTRAINT / DROP CONSTRAINT) is not allowed through the MCP cypher_query tool. This server is read-only: an "
    "operator enables writes with the --writable flag or extensions.writable: true in the manifest "
    "(builtins.save_graph alone does not), and until then graph edits go through the tessel CLI. SHOW INDEXES and "
    "SHOW CONSTRAINTS are reads and are accepted.";

using Clock = std::chrono::steady_clock;

// A failed call's answer text, with the class of the statement's mistake when the engine refused the statement
// (a syntax, semantic, type, argument or procedure error, an entity not found, a refused deletion); other
// failures (no graph, a bad argument, a lease) carry none.
using CypherFailure = error::ClassedText;

// The key of a failed statement's class in the error result's `_meta`: {"class": "SyntaxError"}.
inline constexpr const char* kCypherErrorMetaKey = "tessel/cypher_error";

// The argument record of a read-only server's `cypher_query`.
const ferrule::args::RecordSpec& read_cypher_args();
// The same with `write_scope`, on a write-enabled server.
const ferrule::args::RecordSpec& write_cypher_args();

struct ReadCypherRequest {
  std::string query;
  std::optional<nlohmann::json> params;  // an object when present
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> valid_at;
};

// "\n\n— active graph: {path} · loaded {time} ({age} ago){saved} · load {n} · {save state}", then " · stale" (or
// " · freshness unverified") when the freshness check found something.
std::string active_graph_footer(const ActiveGraph& active, const std::optional<std::string>& source_finding);

// An error text with "Cypher error: " in front, unless it already begins with "Cypher ".
std::string with_cypher_prefix(std::string text);

// The statement as it runs: the valid-time prefix applied, the parameters decoded, the deadline settled. The
// request's own text is parsed through `engine` to learn whether it sets its own context.
struct PreparedStatement {
  std::string text;
  param::QueryParams params;
  std::uint64_t timeout_ms = kDefaultTimeoutMs;  // 0: no deadline
  CancelFlag cancel;  // raised when the client cancels the call; none: the statement cannot be cancelled
};
std::expected<PreparedStatement, std::string> prepare_statement(graph::engine::Engine& engine,
                                                             const ReadCypherRequest& request);

// The engine options of a statement started at `started`; they point into `prepared`.
graph::engine::QueryOptions statement_options(const PreparedStatement& prepared, Clock::time_point started);
ExecutionFacts execution_facts(const PreparedStatement& prepared, Clock::time_point started);

// The read road under a lock of the active graph the caller holds: the envelope, or the error text with its
// "Cypher error: " prefix where it needs one.
std::expected<CypherEnvelope, CypherFailure> run_read_locked(ServedGraphState& state, const ActiveGraph& active,
                                                           const PreparedStatement& prepared);

// The read road, taking the shared lock itself.
std::expected<CypherEnvelope, CypherFailure> run_read_cypher(ServedGraphState& state, const ReadCypherRequest& request,
                                                           CancelFlag cancel = nullptr);

// The request decoded from the call's arguments, or "Invalid arguments: ..." text.
std::expected<ReadCypherRequest, std::string> decode_cypher_request(const std::optional<nlohmann::json>& arguments,
                                                                   const ferrule::args::RecordSpec& record);

// The tool result of an envelope or of an error text, with the source-reading tip applied to a code graph's
// rows and the served graph's warning appended; the rows are left unwritten, for the response budget to write
// those it shows.
ferrule::core::DeferredResult cypher_tool_answer_deferred(ServedGraphState& state,
                                                          std::expected<CypherEnvelope, CypherFailure> envelope);

// The same without the source-reading tip, for tools that run a fixed statement. A failure's class goes into
// the result's `_meta` under kCypherErrorMetaKey, since the structured content of the tool is the envelope of
// a result and the text of a failure stays as it reads.
nlohmann::json cypher_envelope_answer(ServedGraphState& state, std::expected<CypherEnvelope, CypherFailure> envelope);
ferrule::core::DeferredResult cypher_envelope_answer_deferred(ServedGraphState& state,
                                                              std::expected<CypherEnvelope, CypherFailure> envelope);

// The tool result of a whole call, refreshing the served graph first; the statement stops when `cancelled`
// is requested.
nlohmann::json cypher_query_call(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                 const std::stop_token& cancelled = {});
// The same with the rows left unwritten.
ferrule::core::DeferredResult cypher_query_answer(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                                  const std::stop_token& cancelled = {});

using CypherCall = ferrule::core::DeferredResult (*)(ServedGraphState&, const std::optional<nlohmann::json>&,
                                                     const std::stop_token&);

// A `cypher_query` route answering through `call`, with the envelope as its output schema.
ferrule::core::ToolRoute cypher_query_route_with(std::shared_ptr<ServedGraphState> state, std::string description,
                                                 const ferrule::args::RecordSpec& record, CypherCall call);

// The read-only route: declaration (input and output schema, description) and handler.
ferrule::core::ToolRoute cypher_query_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
