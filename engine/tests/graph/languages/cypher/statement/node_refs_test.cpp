/*
 * Builds small graphs whose node titles may themselves be references to other nodes, and checks
 * that resolve_node_refs replaces such references with the titles they lead to. A reference is a
 * node number, so each graph relies on its nodes being numbered in the order their titles are
 * given. Most tests call the resolver directly through a NodeRefContext made over the graph's
 * backend, covering lists, maps, paths, cycles, removed nodes and very long chains. The last one
 * runs a whole statement and reads the resolved titles from its rows.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/parallel/thread_start.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using datatypes::PropMap;

// Function nodes numbered in order, titled by `titles`: the first through the node batch road (its title
// kept in the type's column store), the others as plain storage records, whose titles may be any value.
dir_graph::SharedGraph graph_titled(std::vector<Value> titles) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // `titles` must hold at least one value, since front() is read unchecked. This node has to be
  // added first to be number 0, the number that references in the other titles use for it.
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{Value::string("n0"), titles.front()}}),
                                         "Function", "id", "name", std::nullopt);
  // GoogleTest's ASSERT macros need a void function, so this helper, which returns a graph,
  // reports a failed setup by throwing.
  if (!added) throw std::runtime_error(added.error());
  // Position i in `titles` becomes both the id "n<i>" and the node number that a reference must
  // name, so the order of the adds matters.
  for (std::size_t i = 1; i < titles.size(); ++i) {
    storage::NodeRecord record;
    record.set_id(Value::string("n" + std::to_string(i)));
    record.set_title(std::move(titles[i]));
    record.node_type = graph_intern(graph, "Function");
    const NodeIndex node = storage::storage_add_node(graph_backend_for_write(graph), std::move(record));
    // The storage call receives only the record, so the node is entered under its type in a step
    // of its own, with the index that call returned.
    storage::disk::type_indices_push(graph_type_indices_for_write(graph), "Function", node);
  }
  return graph_handle;
}

// An empty optional means the value held nothing to replace. It is shown differently from "Null",
// which is a real result: the reference led nowhere or back into itself.
std::string shown(const std::optional<Value>& v) { return v ? datatypes::value_debug(*v) : "<unchanged>"; }

// Nodes: 0 "Bee", 1 a reference to node 0, 2 a list holding a reference to itself, 3 a reference to node 1.
dir_graph::SharedGraph small_graph() {
  return graph_titled({Value::string("Bee"), Value::node_ref(0), Value::list({Value::int64(7), Value::node_ref(2)}),
                       Value::node_ref(1)});
}

struct RefCase {
  std::string label;
  Value input;
  std::string want;
};

void PrintTo(const RefCase& c, std::ostream* out) { *out << c.label; }

class NodeRefResolution : public ::testing::TestWithParam<RefCase> {};

TEST_P(NodeRefResolution, ReplacesEveryReferenceAndKeepsTheRest) {
  const dir_graph::SharedGraph graph_handle = small_graph();
  const DirGraph& graph = *graph_handle;
  NodeRefContext context(graph_backend(graph));
  EXPECT_EQ(shown(resolve_node_refs(context, GetParam().input)), GetParam().want);
  // The path must be unwound when the call ends: a node left on it would make a later resolution
  // through the same context take that node for a cycle and give Null.
  EXPECT_TRUE(context.path.empty());
}

// Entry k3 refers to node 0 directly and k7 through 3 -> 1 -> 0, so both become "Bee", while the
// other eight integers must come back untouched and in their places.
PropMap ten_entries() {
  PropMap::Entries entries;
  for (int i = 0; i < 10; ++i) {
    const Value v = i == 3 ? Value::node_ref(0) : i == 7 ? Value::node_ref(3) : Value::int64(i);
    entries.emplace_back("k" + std::to_string(i), v);
  }
  return PropMap::from_entries(std::move(entries));
}

// The only reference sits in the relationship's `to` property; neither node holds one, so a
// resolver has reason to rebuild the relationship but not the nodes.
datatypes::PathValue path_with_rel_ref() {
  datatypes::PathValue p;
  p.nodes.push_back(datatypes::NodeValue{0, {"Function"}, PropMap::from_entries({{"x", Value::int64(1)}})});
  p.nodes.push_back(datatypes::NodeValue{1, {"Function"}, PropMap()});
  datatypes::RelValue r;
  r.start_id = 0;
  r.end_id = 1;
  r.rel_type = "CALLS";
  r.properties = PropMap::from_entries({{"to", Value::node_ref(0)}});
  p.rels.push_back(r);
  return p;
}

// Node 2 shows the cycle rule: reference 2 opens the list [7, reference 2], and the inner
// reference meets node 2 while it is still being resolved, giving [7, Null]. Number 99 is past the
// four nodes of the graph and gives Null as well.
const std::vector<RefCase> kRefs = {
    {"list of integers", Value::list({Value::int64(1), Value::int64(2)}), "<unchanged>"},
    {"text", Value::string("x"), "<unchanged>"},
    {"reference to a titled node", Value::node_ref(0), "String(\"Bee\")"},
    {"reference through a reference", Value::node_ref(3), "String(\"Bee\")"},
    {"reference to a missing node", Value::node_ref(99), "Null"},
    {"title leading back to itself", Value::node_ref(2), "List([Int64(7), Null])"},
    {"references inside a list", Value::list({Value::int64(5), Value::node_ref(1)}), "List([Int64(5), String(\"Bee\")])"},
    {"map keeps every key in order", Value::map(ten_entries()),
     "Map(PropMap([(\"k0\", Int64(0)), (\"k1\", Int64(1)), (\"k2\", Int64(2)), (\"k3\", String(\"Bee\")), (\"k4\", "
     "Int64(4)), (\"k5\", Int64(5)), (\"k6\", Int64(6)), (\"k7\", String(\"Bee\")), (\"k8\", Int64(8)), (\"k9\", "
     "Int64(9))]))"},
    {"node without references", Value::node(datatypes::NodeValue{0, {"Function"}, PropMap::from_entries({{"a", Value::int64(1)}})}),
     "<unchanged>"},
};

INSTANTIATE_TEST_SUITE_P(Values, NodeRefResolution,
                         ::testing::ValuesIn(kRefs),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(NodeRefResolution, APathKeepsItsNodesAndGetsNewRelationships) {
  const dir_graph::SharedGraph graph_handle = small_graph();
  const DirGraph& graph = *graph_handle;
  NodeRefContext context(graph_backend(graph));
  const Value input = Value::path(path_with_rel_ref());
  const auto resolved = resolve_node_refs(context, input);
  ASSERT_TRUE(resolved.has_value());
  const datatypes::PathValue& p = resolved->as_path();
  ASSERT_EQ(p.nodes.size(), 2u);
  // This asks for the very same entries, not equal ones, so a copy of the node's properties would
  // fail here.
  EXPECT_TRUE(p.nodes[0].properties.shares_entries_with(input.as_path().nodes[0].properties));
  ASSERT_EQ(p.rels.size(), 1u);
  EXPECT_EQ(datatypes::value_debug(*p.rels[0].properties.get("to")), "String(\"Bee\")");
}

TEST(NodeRefResolution, AReferenceToARemovedNodeIsNull) {
  const dir_graph::SharedGraph graph_handle = small_graph();
  DirGraph& graph = *graph_handle;
  ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(graph), 0).has_value());
  NodeRefContext context(graph_backend(graph));
  EXPECT_EQ(shown(resolve_node_refs(context, Value::node_ref(0))), "Null");
  // Node 1 still exists, but its title refers to the removed node 0, so the Null comes from the
  // end of the chain.
  EXPECT_EQ(shown(resolve_node_refs(context, Value::node_ref(1))), "Null");
}

TEST(NodeRefResolution, AChainTensOfThousandsDeepResolvesWithoutExhaustingTheStack) {
  constexpr std::uint32_t kDepth = 30'000;
  // Node 0 comes through the batch road; the chain runs 1 -> 2 -> ... -> kDepth, whose title is "end".
  std::vector<Value> titles{Value::string("start")};
  // The last pass, i = 29,999, refers to node 30,000, which is where the push after the loop puts
  // "end".
  for (std::uint32_t i = 1; i < kDepth; ++i) titles.push_back(Value::node_ref(i + 1));
  titles.push_back(Value::string("end"));
  const dir_graph::SharedGraph graph_handle = graph_titled(std::move(titles));
  const DirGraph& graph = *graph_handle;
  NodeRefContext context(graph_backend(graph));
  EXPECT_EQ(shown(resolve_node_refs(context, Value::node_ref(1))), "String(\"end\")");
}

// The same chain on a stack too small for it, with no fresh segment to be had: the resolution fails as an
// exhausted allocation instead of overflowing the stack.
TEST(NodeRefResolution, AChainOnAShortStackWithNoSegmentToBeHadFailsAsAnAllocation) {
  std::vector<Value> titles{Value::string("start")};
  for (std::uint32_t i = 1; i < 2000; ++i) titles.push_back(Value::node_ref(i + 1));
  titles.push_back(Value::string("end"));
  const dir_graph::SharedGraph graph_handle = graph_titled(std::move(titles));
  const DirGraph& graph = *graph_handle;
  // The small thread is the one start allowed; the segments it asks for are refused.
  parallel::ThreadStartRefusal refusal(1);
  // Written by the thread and read only after join(), so the flag needs no lock.
  bool out_of_memory = false;
  parallel::Thread thread = parallel::Thread::start(
      [&] {
        NodeRefContext context(graph_backend(graph));
        try {
          (void)resolve_node_refs(context, Value::node_ref(1));
        } catch (const std::bad_alloc&) {
          out_of_memory = true;
        }
      },
      64 * 1024);
  ASSERT_TRUE(thread.started());
  thread.join();
  EXPECT_TRUE(out_of_memory);
}

// A cell is resolved from an empty path: node 2's title is its own list, whose inner reference then leads
// back into node 2 and reads as Null.
TEST(NodeRefResolution, StatementResultsCarryTitlesNotNodeNumbers) {
  const dir_graph::SharedGraph graph_handle = small_graph();
  const DirGraph& graph = *graph_handle;
  // Ids are text, and "n0" to "n3" sort in node order; with more than ten nodes "n10" would come
  // before "n2" and the expected rows would no longer line up.
  const auto result = execute_read(graph, "MATCH (f:Function) RETURN f.name AS t ORDER BY f.id", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result),
            (std::vector<std::string>{S("Bee"), S("Bee"), "List([Int64(7), List([Int64(7), Null])])", S("Bee")}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
