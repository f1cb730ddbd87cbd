#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"
#include "tools/cypher_envelope.hpp"
#include "tools/state.hpp"

// `cypher_query` on a read-only server: one read statement against the served graph, answered with the text
// presentation and the structured envelope; a statement that writes is refused before it runs.
namespace tessel::mcp::tools {

inline constexpr std::uint64_t kDefaultTimeoutMs = 180'000;

inline constexpr const char* kReadOnlyRefusalText =
    "mutation Cypher (CREATE/SET/DELETE/REMOVE/MERGE, and schema DDL such as CREATE INDEX / DROP INDEX / CREATE "
    "CONSTRAINT / DROP CONSTRAINT) is not allowed through the MCP cypher_query tool. This server is read-only: an "
    "operator enables writes with the --writable flag or extensions.writable: true in the manifest "
    "(builtins.save_graph alone does not), and until then graph edits go through the tessel CLI. SHOW INDEXES and "
    "SHOW CONSTRAINTS are reads and are accepted.";

struct ReadCypherRequest {
  std::string query;
  std::optional<nlohmann::json> params;  // an object when present
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> valid_at;
};

// The statement with the valid-time prefix `valid_at` asks for: "all" in any case (blanks trimmed), an ISO
// date or an ISO date-time; the instant is checked to be one of these forms before it enters the text.
std::expected<std::string, std::string> resolve_valid_at(const std::string& query,
                                                         const std::optional<std::string>& valid_at);

// "\n\n— active graph: {path} · built {time} ({age} ago){saved} · load {n} · clean".
std::string active_graph_footer(const ActiveGraph& active);

// The read road: the envelope, or the error text with its "Cypher error: " prefix where it needs one.
std::expected<CypherEnvelope, std::string> run_read_cypher(ServedGraphState& state, const ReadCypherRequest& request);

// The tool result of a whole call, refreshing the served graph first.
nlohmann::json cypher_query_call(ServedGraphState& state, const std::optional<nlohmann::json>& arguments);

// The route: declaration (input and output schema, description) and handler.
ferrule::core::ToolRoute cypher_query_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
