// Test-only: writes a small saved graph to the path given as the only argument, so that readers outside
// the engine (the Python stand-in package) are checked against files this writer really makes. The graph
// has two node types, a removed node, removed and kept edges, and filled edge-type counts.
#include <cstdio>
#include <memory>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace storage = tessel::graph::storage;

storage::NodeIndex add(DirGraph& graph, const char* type, int id) {
  PropMap properties;
  properties.insert("name", Value::string(std::string(type) + std::to_string(id)));
  properties.insert("line", Value::int64(id * 10));
  const auto node = tessel::graph::dir_graph::graph_add_node(
      graph, Value::int64(id), Value::string("n" + std::to_string(id)), type, std::move(properties));
  storage::disk::type_indices_push(graph_type_indices_for_write(graph), type, node);
  return node;
}

void link(DirGraph& graph, storage::NodeIndex from, storage::NodeIndex to, const char* type) {
  storage::EdgeRecord record;
  record.connection_type = graph_intern(graph, type);
  storage::storage_add_edge(graph_backend_for_write(graph), from, to, std::move(record));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsl_write_sample <path>\n");
    return 2;
  }
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  const auto a = add(*graph, "Function", 1);
  const auto b = add(*graph, "Function", 2);
  const auto c = add(*graph, "File", 3);
  const auto d = add(*graph, "Function", 4);
  const auto e = add(*graph, "File", 5);
  link(*graph, a, b, "CALLS");
  link(*graph, b, d, "CALLS");
  link(*graph, c, a, "DEFINES");
  link(*graph, e, b, "DEFINES");
  storage::storage_remove_node(graph_backend_for_write(*graph), d);
  tessel::graph::dir_graph::edge_type_counts(*graph);
  if (auto saved = tessel::graph::io::save_graph_locked(graph, argv[1]); !saved) {
    std::fprintf(stderr, "%s\n", saved.error().message.c_str());
    return 1;
  }
  return 0;
}
