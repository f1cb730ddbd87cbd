#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/engine.hpp"

// The XML description of a served graph that `graph_overview` hands an agent: the inventory of node and
// connection types, and on request the detail of named types, the connection map and the Cypher reference.
// Everything is read through the statement road, the graph's one narrow interface.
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
};

inline constexpr std::size_t kSampleChars = 40;
inline constexpr std::size_t kPairsPerConnection = 50;
inline constexpr std::uint64_t kPropertySampleNodes = 1000;

// Every statement of the description runs under the deadline and cancel flag of `bounds`.
std::expected<std::string, std::string> describe_graph(graph::engine::Engine& engine,
                                                       const graph::engine::Graph& graph,
                                                       const DescriptionOptions& options,
                                                       const graph::engine::QueryOptions& bounds = {});

// A sample of at most 40 characters: a longer one is its first 37 followed by "...".
std::string shortened_sample(const std::string& text);

}  // namespace tessel::mcp::tools
