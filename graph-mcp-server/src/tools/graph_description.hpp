#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/description.hpp"
#include "graph/engine/engine.hpp"

// The XML description of a served graph that `graph_overview` hands an agent: the engine's description (the
// overview by size tier, the detail of named node types, the listing of every relationship type or the detail of
// named ones) and, on request, the Cypher reference overview or its named topics.
namespace tessel::mcp::tools {

// Off, all, or exactly the named entries in the order given.
struct DetailSelection {
  bool on = false;
  std::vector<std::string> names;  // empty with `on` means all
};

struct DescriptionOptions {
  std::vector<std::string> types;
  DetailSelection connections;
  DetailSelection cypher;
  // The overview of a small graph in the compact layout (graph::engine::DescribeOptions::compact_overview).
  bool compact = false;
};

// Whether the options ask for the overview itself: no type, connection or Cypher drill-down.
inline bool asks_overview(const DescriptionOptions& options) {
  return options.types.empty() && !options.connections.on && !options.cypher.on;
}

inline constexpr std::size_t kSampleChars = 40;

// The options the engine's description is called with: sample texts cut at 40 characters, hints as tool calls.
graph::engine::DescribeOptions describe_options(const DescriptionOptions& options);

std::expected<std::string, std::string> describe_graph(const graph::engine::Graph& graph,
                                                       const DescriptionOptions& options);

}  // namespace tessel::mcp::tools
