#pragma once

#include <nlohmann/json.hpp>

#include "graph/engine/engine.hpp"

// The valid-time context a statement ran under, as the Cypher tools show it: the axis, where the context came
// from, the instant ("all" for every version), the declared targets, the rows each target hid, the
// relationships hidden only by an end node, and whether the rows were filtered ("guarded") or not ("plain").
namespace tessel::mcp::tools {

nlohmann::json temporal_facts_to_json(const graph::languages::cypher::pattern::TemporalDiagnostics& facts);

}  // namespace tessel::mcp::tools
