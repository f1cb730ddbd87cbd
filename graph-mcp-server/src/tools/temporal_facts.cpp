/*
 * Lays the temporal facts of one statement out as a single JSON object whose keys are the same for
 * every statement, with null standing where a fact has no value.
 */
#include "tools/temporal_facts.hpp"

namespace tessel::mcp::tools {

nlohmann::json temporal_facts_to_json(const graph::languages::cypher::pattern::TemporalDiagnostics& facts) {
  // Created as an object so that no hidden rows give {} and not null.
  nlohmann::json hidden = nlohmann::json::object();
  for (const auto& [target, count] : facts.hidden) hidden[target] = count;
  return {{"axis", facts.axis},
          {"source", facts.source},
          {"instant", facts.instant},
          {"targets", facts.targets},
          {"hidden", std::move(hidden)},
          {"endpoint_invalid", facts.endpoint_invalid ? nlohmann::json(*facts.endpoint_invalid) : nlohmann::json()},
          {"route", facts.route},
          {"retrieval", nullptr},
          {"slice", facts.slice},
          {"session_version", facts.session_version}};
}

}  // namespace tessel::mcp::tools
