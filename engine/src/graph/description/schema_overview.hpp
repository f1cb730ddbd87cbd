#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graph/description/connections.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// A graph's shape in one record: its node types with their counts and recorded property dtypes, its connection
// types, one line per index, and the node and edge counts the servers print. Reads the graph only.
namespace tessel::graph::description {

struct NodeTypeOverview {
  std::string name;
  std::map<std::string, std::string, std::less<>> properties;  // property -> recorded dtype
  std::uint64_t count = 0;

  friend bool operator==(const NodeTypeOverview&, const NodeTypeOverview&) = default;
};

struct SchemaOverview {
  std::vector<NodeTypeOverview> node_types;  // by name, recipe and skill records left out
  std::vector<ConnectionTypeSummary> connection_types;
  std::vector<std::string> indexes;  // "Person.age", "Person.(first, last)", "Person.age [range]", ...
  std::uint64_t node_count = 0;      // visible nodes
  std::uint64_t edge_count = 0;
};

SchemaOverview schema_overview(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::description
