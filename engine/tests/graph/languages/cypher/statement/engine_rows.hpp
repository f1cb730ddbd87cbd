#pragma once

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/engine/engine.hpp"

namespace tessel::graph::languages::cypher::statement::testing {

// The rows of `text` run through the engine's query entry, so a second run is served from its plan cache; an
// error is the one row "<error: ...>".
inline std::vector<std::string> rows_through(engine::Engine& engine, const DirGraph& graph, const std::string& text,
                                             const param::QueryParams& params = kNoParams) {
  engine::QueryOptions options;
  options.params = &params;
  const auto result = engine.query(graph, text, options);
  if (!result) return {"<error: " + result.error().message() + ">"};
  return shown_rows(*result);
}

}  // namespace tessel::graph::languages::cypher::statement::testing
