#pragma once

#include <span>

#include <nlohmann/json.hpp>

#include "graph/engine/engine.hpp"

// How a statement's vector scores were served, as the Cypher tools show it: one object per decision, in the
// order the engine first made it, with the method asked for, the method used, why the index was not used and
// the store consulted (null where there is none).
namespace tessel::mcp::tools {

nlohmann::json retrieval_facts_to_json(std::span<const graph::languages::cypher::executor::RetrievalReport> facts);

}  // namespace tessel::mcp::tools
