#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The per-type summaries the schema procedures describe a graph with.
namespace tessel::graph::languages::cypher::procedures {

struct NodeTypeSummary {
  std::string name;
  // Property name -> recorded type name; empty when the node-type metadata has no entry for the type.
  std::map<std::string, std::string> properties;
  std::uint64_t node_count = 0;
};

struct ConnectionTypeSummary {
  std::string name;
  // Each sorted, without duplicates.
  std::vector<std::string> source_types;
  std::vector<std::string> target_types;
  std::vector<std::string> property_names;
  std::uint64_t edge_count = 0;
};

// One summary per node type of the type index (the graph's own record types included), by type name.
std::vector<NodeTypeSummary> schema_overview(const dir_graph::DirGraph& graph);

// One summary per connection type (`relationship_type_names`), by type name.
std::vector<ConnectionTypeSummary> schema_overview_connection_types(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::procedures
