#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/engine/engine.hpp"
#include "server/core/deferred_rows.hpp"

// The structured result of a Cypher tool: every row, the limit facts, the served graph's identity and a
// directory of where the rest lies, beside the text an agent reads first. Members of every object built
// here are sorted by name (nlohmann's ordered map keeps them so).
namespace tessel::mcp::tools {

struct CypherEnvelope {
  nlohmann::json object;  // the JSON form: the tool result's structured content
  std::string text;       // the text presentation: the tool result's text content
  // The engine's rows, which `object` holds as an empty array under "rows" until they are written.
  std::shared_ptr<const ferrule::core::DeferredRows> rows;

  // The member of `object` the rows stand for.
  ferrule::core::DeferredMember deferred_member() const { return {"rows", rows}; }
  // `object` with its rows written.
  nlohmann::json whole_object() const;
};

struct ExecutionFacts {
  double elapsed_ms = 0;
  std::optional<std::uint64_t> timeout_ms;
};

// `literal_limits` are the integer-literal LIMIT counts of the statement as executed, in walk order (what the
// engine's inspection of it holds; none for a text it refuses); `footer` ends `text` already.
// The rows move into the envelope unwritten.
CypherEnvelope build_cypher_envelope(graph::engine::QueryResult result,
                                     const std::vector<std::int64_t>& literal_limits, std::string text,
                                     const std::string& footer, const ExecutionFacts& facts);

// The statement's diagnostics as the answers of `cypher_query` and of the recipe tools carry them: the retrieval
// decisions, the elapsed and timeout milliseconds, the warnings and the engine's row limit.
nlohmann::json query_diagnostics_to_json(const graph::engine::QueryResult& result, const ExecutionFacts& facts);

// The navigation directory: sections, targets and observed value targets of the first two rows.
nlohmann::json build_navigation_directory(const std::vector<std::string>& columns, const nlohmann::json& rows,
                                          std::uint64_t row_count, std::uint64_t text_rows);

// Appends a target per scalar (or too deep) value under `pointer` while `targets` holds fewer than 16.
void collect_value_targets(const nlohmann::json& value, const std::string& pointer, int depth,
                           nlohmann::json& targets);

// The output schema of `cypher_query`: the envelope record described for clients.
nlohmann::json cypher_envelope_schema();

}  // namespace tessel::mcp::tools
