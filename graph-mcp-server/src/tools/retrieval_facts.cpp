/*
 * Turns retrieval reports into JSON objects, one each, in the order given.
 */
#include "tools/retrieval_facts.hpp"

namespace tessel::mcp::tools {

namespace {

// Absent text becomes null, so its key stays in the object.
nlohmann::json text_or_null(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(); }

}  // namespace

nlohmann::json retrieval_facts_to_json(std::span<const graph::languages::cypher::executor::RetrievalReport> facts) {
  // Made an array up front, so no reports yield [] rather than null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& fact : facts) {
    out.push_back({{"actual_mode", fact.chosen},
                   {"fallback_reason", text_or_null(fact.reason)},
                   {"requested_policy", fact.requested},
                   {"store", text_or_null(fact.store)}});
  }
  return out;
}

}  // namespace tessel::mcp::tools
