// Test-only: runs one storage write on a copy-on-write fork that journals it as a writing statement does, and
// prints what the writer and a reader then hold, so that a sweep refusing each allocation of the run in turn
// can check that a refused write is rolled back whole and that the writer goes on.
//
// The graph: two column-backed Items (c0 with a self-loop) and two Docs with their own maps, joined by four
// edges. A reader keeps it, so the writer's storage becomes a fork over it. The write named by the argument
// runs with the fork's journal attached; a write refused memory is rolled back from the journal (as a
// statement is), one that ran is kept. Then the reader lets go, the writer takes the graph for writing again
// (folding a fork that wrote into its base; a fold refused memory is tried once more) and adds one more node
// and an edge to it. The output is "wrote" or "rolled back", then the writer's graph, then what the reader
// held, each block ending with a line "--".
//
// usage: fork_write_runner none|remove-edge|remove-node|remove-column-node|add-node|add-column-node|add-edge|
//                          node-property|column-property|remove-property|edge-record|node-title|grow|reuse-slot
// Memory refused outside the write (building the graph, the follow-up, the printing) ends the run with
// "fork_write_runner: out of memory" and status 1; an unknown write with status 2; a rollback that could not
// undo the journal whole with its text and status 3.
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "../tests/graph/storage/graph_picture.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/fork_fold.hpp"

namespace {

using namespace tessel::graph;
using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::graph::storage::NodeIndex;

struct Nodes {
  NodeIndex c0 = 0;
  NodeIndex c1 = 0;
  NodeIndex m0 = 0;
  NodeIndex m1 = 0;
};

NodeIndex add_doc(dir_graph::DirGraph& g, const char* id, const char* title, std::int64_t p) {
  storage::NodeRecord record;
  record.set_id(Value::string(id));
  record.set_title(Value::string(title));
  record.node_type = graph_intern(g, "Doc");
  storage::PropertyMap map;
  map[graph_intern(g, "p")] = Value::int64(p);
  record.properties = std::move(map);
  return storage::storage_add_node(graph_backend_for_write(g), std::move(record));
}

void add_edge(dir_graph::DirGraph& g, NodeIndex from, NodeIndex to, const char* type) {
  storage::EdgeRecord record;
  record.connection_type = graph_intern(g, type);
  storage::storage_add_edge(graph_backend_for_write(g), from, to, std::move(record));
}

Nodes build(dir_graph::DirGraph& g) {
  Nodes n;
  n.c0 = dir_graph::graph_add_node(g, Value::int64(1), Value::string("alpha"), "Item",
                                   PropMap::from_entries({{"a", Value::int64(1)}, {"b", Value::string("x")}}));
  n.c1 = dir_graph::graph_add_node(g, Value::int64(2), Value::string("beta"), "Item",
                                   PropMap::from_entries({{"a", Value::int64(2)}}));
  n.m0 = add_doc(g, "d0", "doc zero", 1);
  n.m1 = add_doc(g, "d1", "doc one", 2);
  storage::storage_add_edge(graph_backend_for_write(g), n.c0, n.m0,
                            storage::EdgeRecord{{{graph_intern(g, "w"), Value::int64(1)}}, graph_intern(g, "CALLS")});
  add_edge(g, n.c0, n.c0, "CALLS");
  add_edge(g, n.m1, n.c1, "USES");
  add_edge(g, n.m0, n.m1, "CALLS");
  return n;
}

using Write = std::function<void(dir_graph::DirGraph&, const Nodes&)>;

const std::map<std::string, Write>& writes() {
  static const std::map<std::string, Write> table{
      {"none", [](dir_graph::DirGraph&, const Nodes&) {}},
      {"remove-edge",
       [](dir_graph::DirGraph& g, const Nodes&) { storage::storage_remove_edge(graph_backend_for_write(g), 0); }},
      {"remove-node",
       [](dir_graph::DirGraph& g, const Nodes& n) { storage::storage_remove_node(graph_backend_for_write(g), n.m0); }},
      {"remove-column-node",
       [](dir_graph::DirGraph& g, const Nodes& n) { storage::storage_remove_node(graph_backend_for_write(g), n.c0); }},
      {"add-node", [](dir_graph::DirGraph& g, const Nodes&) { add_doc(g, "d9", "doc nine", 9); }},
      {"add-column-node",
       [](dir_graph::DirGraph& g, const Nodes&) {
         dir_graph::graph_add_node(g, Value::int64(3), Value::string("gamma"), "Item",
                                   PropMap::from_entries({{"a", Value::int64(3)}}));
       }},
      {"add-edge", [](dir_graph::DirGraph& g, const Nodes& n) { add_edge(g, n.c1, n.m0, "USES"); }},
      {"node-property",
       [](dir_graph::DirGraph& g, const Nodes& n) {
         storage::storage_set_node_property(graph_backend_for_write(g), n.m1, graph_intern(g, "q"),
                                            Value::boolean(true));
       }},
      {"column-property",
       [](dir_graph::DirGraph& g, const Nodes& n) {
         storage::storage_set_node_property(graph_backend_for_write(g), n.c1, graph_intern(g, "c"),
                                            Value::string("new"));
       }},
      {"remove-property",
       [](dir_graph::DirGraph& g, const Nodes& n) {
         storage::storage_remove_node_property(graph_backend_for_write(g), n.c0, graph_intern(g, "b"));
       }},
      {"edge-record",
       [](dir_graph::DirGraph& g, const Nodes&) {
         storage::storage_edge_weight_mut(graph_backend_for_write(g), 3)
             ->properties.push_back({graph_intern(g, "w"), Value::int64(4)});
       }},
      {"node-title",
       [](dir_graph::DirGraph& g, const Nodes& n) {
         storage::storage_set_node_title(graph_backend_for_write(g), n.m0, Value::string("renamed"));
       }},
      // Past the first block of node and edge slots (16 each), so that folding the fork into its base must
      // allocate the next block half way through the replay.
      {"grow",
       [](dir_graph::DirGraph& g, const Nodes& n) {
         std::vector<NodeIndex> added;
         for (int i = 0; i < 13; ++i) added.push_back(add_doc(g, "g", "grown", i));
         for (const NodeIndex node : added) add_edge(g, node, n.m0, "USES");
       }},
      {"reuse-slot",
       [](dir_graph::DirGraph& g, const Nodes& n) {
         storage::storage_remove_node(graph_backend_for_write(g), n.m1);
         const NodeIndex fresh = add_doc(g, "d8", "doc eight", 8);
         add_edge(g, fresh, n.c0, "USES");
       }},
  };
  return table;
}

void print(const char* verdict, const dir_graph::DirGraph& writer, const std::string& reader) {
  std::cout << verdict << "\n" << storage::testing::graph_picture(graph_backend(writer)) << "\n--\n" << reader << "\n--\n";
}

int run(const std::string& name) {
  const auto found = writes().find(name);
  if (found == writes().end()) {
    std::cerr << "fork_write_runner: unknown write " << name << "\n";
    return 2;
  }
  dir_graph::SharedGraph graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
  const Nodes nodes = build(*graph);
  dir_graph::SharedGraph reader = graph;
  dir_graph::DirGraph& writer = dir_graph::make_mut(graph);
  storage::ForkOverlay* fork = storage::storage_fork_for_write(graph_backend_for_write(writer));
  if (fork == nullptr) {
    std::cerr << "fork_write_runner: the writer's storage is not a fork\n";
    return 1;
  }
  fork->change_records.emplace();
  bool refused = false;
  try {
    found->second(writer, nodes);
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  if (refused) {
    if (auto undone = dir_graph::rollback_change_records(writer); !undone) {
      std::cerr << "fork_write_runner: " << undone.error().message() << "\n";
      return 3;
    }
  }
  // The statement has settled: its journal goes (the rollback leaves the storage a plain in-memory graph).
  if (storage::ForkOverlay* still = storage::storage_fork_for_write(graph_backend_for_write(writer))) {
    still->change_records.reset();
  } else {
    storage::memory_graph_for_write_or_fault(graph_backend_for_write(writer)).change_records.reset();
  }
  const std::string held = storage::testing::graph_picture(graph_backend(*reader));
  // The reader lets go, so taking the graph for writing folds a fork that wrote into its base in place: a
  // fold refused memory must leave the fork as it was, for the next taking to fold.
  reader.reset();
  try {
    dir_graph::make_mut(graph);
  } catch (const std::bad_alloc&) {
    dir_graph::make_mut(graph);
  }
  add_edge(writer, add_doc(writer, "d7", "doc seven", 7), nodes.c1, "USES");
  print(refused ? "rolled back" : "wrote", writer, held);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fork_write_runner WRITE\n";
    return 2;
  }
  try {
    return run(argv[1]);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::fputs("fork_write_runner: out of memory\n", stderr);
  return 1;
}
