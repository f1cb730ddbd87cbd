/*
 * Applies one write to a small graph with a change journal attached, rolls the journal back and
 * requires the backend's picture to equal the one taken beforehand. The case table supplies the
 * writes together with the record kinds they must leave, and the fixture builds the same four
 * nodes and four edges for them. The suite runs the table twice, once with the graph held alone
 * and once with a second holder that makes the write go to a fork. The order matters: fork,
 * picture, journal, write, rollback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph/storage/graph_picture.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::PropMap;
using datatypes::Value;
using storage::EdgeRecord;
using storage::NodeRecord;

constexpr InternedKey kCalls = InternedKey::from_name("CALLS");
constexpr InternedKey kUses = InternedKey::from_name("USES");

// Two column-backed Items (c0 with a self-loop) and two Docs with their own maps, joined by four edges.
struct Nodes {
  NodeIndex c0 = 0;
  NodeIndex c1 = 0;
  NodeIndex m0 = 0;
  NodeIndex m1 = 0;
};

// One write and what it must leave in the journal; the name becomes part of the test name. The
// write receives the graph and the node indexes as arguments because the table is built before a
// fixture exists. It returns void, which the ASSERT macros inside the lambdas need.
struct RollbackCase {
  std::string name;
  std::function<void(DirGraph&, const Nodes&)> write;
  // Kinds the write must journal for rollback to restore it.
  std::vector<std::uint8_t> kinds;
};

InternedKey key(DirGraph& g, const char* name) { return graph_intern(g, name); }

const std::vector<RollbackCase>& rollback_cases() {
  static const std::vector<RollbackCase> cases{
      {"RemoveEdge",
       [](DirGraph& g, const Nodes&) { ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(g), 0)); },
       {5}},
      {"RemoveNodeWithOwnMap",
       [](DirGraph& g, const Nodes& n) { ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(g), n.m0)); },
       {5, 2}},
      {"RemoveColumnNodeWithSelfLoop",
       [](DirGraph& g, const Nodes& n) { ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(g), n.c0)); },
       {5, 2, 25}},
      {"TitleOfNodeWithOwnMap",
       [](DirGraph& g, const Nodes& n) {
         storage::storage_set_node_title(graph_backend_for_write(g), n.m0, Value::string("renamed"));
       },
       {1}},
      {"TitleOfColumnNode",
       [](DirGraph& g, const Nodes& n) {
         storage::storage_set_node_title(graph_backend_for_write(g), n.c1, Value::string("renamed"));
       },
       {24}},
      {"PropertyOfNodeWithOwnMap",
       [](DirGraph& g, const Nodes& n) {
         // One overwrite and one new entry on the same map: p goes from 2 to 99 and q appears, and
         // the rollback must undo both.
         storage::storage_set_node_property(graph_backend_for_write(g), n.m1, key(g, "p"), Value::int64(99));
         storage::storage_set_node_property(graph_backend_for_write(g), n.m1, key(g, "q"), Value::boolean(true));
       },
       {1}},
      {"NewColumnOfColumnNode",
       [](DirGraph& g, const Nodes& n) {
         storage::storage_set_node_property(graph_backend_for_write(g), n.c1, key(g, "c"), Value::string("new"));
       },
       {22, 21}},
      {"RemovedColumnProperty",
       [](DirGraph& g, const Nodes& n) {
         ASSERT_EQ(storage::storage_remove_node_property(graph_backend_for_write(g), n.c0, key(g, "b")), Value::string("x"));
       },
       {22, 21}},
      {"RecordChangedInPlace",
       [](DirGraph& g, const Nodes& n) {
         storage::storage_node_record_mut(graph_backend_for_write(g), n.m1)->set_id(Value::int64(5));
       },
       {1}},
      {"EdgeChangedInPlace",
       [](DirGraph& g, const Nodes&) {
         // Edge 3 joins m0 to m1 as CALLS with w = 4. Its type and its property both change
         // through the reference, so restoring only one of them would fail the picture comparison.
         EdgeRecord& edge = *storage::storage_edge_weight_mut(graph_backend_for_write(g), 3);
         edge.connection_type = kUses;
         edge.properties.clear();
       },
       {4}},
      {"RemovedSlotReused",
       [](DirGraph& g, const Nodes& n) {
         ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(g), n.m1));
         const NodeIndex fresh = testing::add_node(g, "Doc", Value::string("d9"), Value::null());
         // The new node must land in the freed slot, or the case would not test reuse. That index
         // has then held d1 and d9, and the rollback must end with d1 and its edges back in it.
         ASSERT_EQ(fresh, n.m1);
         storage::storage_add_edge(graph_backend_for_write(g), fresh, n.c0, EdgeRecord{{}, kUses});
         storage::storage_set_node_title(graph_backend_for_write(g), n.c0, Value::string("retitled"));
       },
       {5, 2, 0, 3, 24}},
  };
  return cases;
}

enum class Holder { Alone, SharedForked };

// gtest finds these overloads by argument-dependent lookup and prints the short name in failure
// messages, since a std::function has no readable form.
void PrintTo(const RollbackCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Holder holder, std::ostream* out) { *out << (holder == Holder::Alone ? "alone" : "shared, forked"); }

using Param = std::tuple<RollbackCase, Holder>;

class WriteRollback : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    DirGraph g = DirGraph::new_empty();
    nodes.c0 = graph_add_node(g, Value::int64(1), Value::string("alpha"), "Item",
                              PropMap::from_entries({{"a", Value::int64(1)}, {"b", Value::string("x")}}));
    nodes.c1 = graph_add_node(g, Value::int64(2), Value::string("beta"), "Item",
                              PropMap::from_entries({{"a", Value::int64(2)}}));
    nodes.m0 = testing::add_node(g, "Doc", Value::string("d0"), Value::string("doc zero"), {{"p", Value::int64(1)}});
    nodes.m1 = testing::add_node(g, "Doc", Value::string("d1"), Value::null(), {{"p", Value::int64(2)}});
    const InternedKey weight = graph_intern(g, "w");
    // The order of these four calls gives the edges the indexes 0 to 3, which the cases use as
    // literals: 0 is c0 to m0 and 3 is m0 to m1. Reordering them would change what the cases test.
    storage::storage_add_edge(graph_backend_for_write(g), nodes.c0, nodes.m0, EdgeRecord{{{weight, Value::int64(1)}}, kCalls});
    storage::storage_add_edge(graph_backend_for_write(g), nodes.c0, nodes.c0, EdgeRecord{{}, kCalls});
    storage::storage_add_edge(graph_backend_for_write(g), nodes.m1, nodes.c1, EdgeRecord{{}, kUses});
    storage::storage_add_edge(graph_backend_for_write(g), nodes.m0, nodes.m1, EdgeRecord{{{weight, Value::int64(4)}}, kCalls});
    graph = testing::shared(std::move(g));
    // The second handle has to exist before make_mut, because sharing is what makes make_mut fork.
    // When the graph is held alone, other stays null and the checks guarded by it are skipped.
    if (std::get<1>(GetParam()) == Holder::SharedForked) other = graph;
    make_mut(graph);
  }

  std::vector<std::uint8_t> kinds() {
    std::vector<std::uint8_t> out;
    for (const auto& record : testing::change_records(*graph)) out.push_back(storage::change_record_kind(record));
    return out;
  }

  Nodes nodes;
  SharedGraph graph;
  SharedGraph other;
};

TEST_P(WriteRollback, RollbackRestoresTheBeforeImage) {
  const RollbackCase& c = std::get<0>(GetParam());
  DirGraph& g = *graph;
  if (other) {
    ASSERT_EQ(graph_backend(g).kind(), storage::BackendKind::Forked);
  }
  const std::string before = storage::testing::graph_picture(graph_backend(g));
  // Attached only now, so the journal holds the records of the case's write and none from building
  // the fixture.
  testing::attach_change_records(g);
  c.write(g, nodes);
  // Guards against an empty pass: a write that changed nothing would also match the picture after
  // the rollback.
  ASSERT_NE(storage::testing::graph_picture(graph_backend(g)), before);
  const std::vector<std::uint8_t> written = kinds();
  // Checks only that the listed kinds occur. Order, repeats and further kinds are accepted, so a
  // journal of 5, 5, 2 satisfies the list {5, 2}.
  for (std::uint8_t kind : c.kinds) {
    // The braces turn the uint8_t into an int; streamed as it is, it would print as a character.
    EXPECT_NE(std::find(written.begin(), written.end(), kind), written.end()) << "kind " << int{kind};
  }
  rollback_change_records(g);
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(g)), before);
  EXPECT_TRUE(testing::change_records(g).empty());
  if (other) {
    // The other holder shares the state from before the fork, so neither the write nor the
    // rollback may show up in its picture.
    EXPECT_EQ(storage::testing::graph_picture(graph_backend(*other)), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WriteRollback, ::testing::Combine(::testing::ValuesIn(rollback_cases()),
                                             ::testing::Values(Holder::Alone, Holder::SharedForked)),
    [](const ::testing::TestParamInfo<Param>& info) {
      // Test names may hold only letters, digits and underscores and must be unique, so the holder
      // is a plain suffix, as in RemoveEdge_Forked. Eleven cases with two holders give 22 tests.
      return std::get<0>(info.param).name + (std::get<1>(info.param) == Holder::Alone ? "_Alone" : "_Forked");
    });

}  // namespace
}  // namespace tessel::graph::dir_graph
