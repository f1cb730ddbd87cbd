/*
 * Checks that deleting a set of nodes keeps all the graph's node lists in step. A fixture builds a
 * small graph with type lists, equality, range, composite, unique and id indexes and labels, and
 * each case deletes one set from it. One test compares the result with indexes built anew from
 * storage, the other rolls the deletion back and expects the former state. Both turn the lists
 * into one text and compare the texts. Two further tests cover the empty set and a large type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/graph_picture.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using storage::EdgeRecord;
using testing::add_node;

constexpr InternedKey kCalls = InternedKey::from_name("CALLS");

// Every node list the container keeps, as text: the type lists, each equality, range and composite entry,
// the owner of each unique key and the label member lists. `canonical` sorts each list and leaves out empty ones, which is what a build
// from scratch gives; otherwise lists print in stored order, empty ones included.
std::string index_picture(const DirGraph& g, bool canonical) {
  // Sorted by name, so the order in which the containers are walked does not affect the text. The
  // prefix of each name keeps the index kinds apart.
  std::map<std::string, NodeList> lists;
  const auto put = [&](std::string name, NodeList nodes) {
    if (canonical) {
      if (nodes.empty()) return;
      std::sort(nodes.begin(), nodes.end());
    }
    lists.emplace(std::move(name), std::move(nodes));
  };
  // Only these two types are pictured; a fixture with another type would need it added here.
  for (const char* type : {"T", "U"}) {
    if (auto view = storage::disk::type_indices_get(graph_type_indices(g), type)) {
      put(std::string("type ") + type, storage::disk::type_indices_view_to_vec(*view));
    }
  }
  for (const auto& [key, index] : DirGraphBuilder::indexes(g).property_indices) {
    index.for_each_entry([&](const Value& value, const NodeList& nodes) {
      put("eq " + key.node_type + "." + key.property + "=" + datatypes::value_debug(value), nodes);
    });
  }
  for (const auto& [key, index] : DirGraphBuilder::indexes(g).range_indices) {
    for (const auto& [value, nodes] : index.range(RangeBound::unbounded(), RangeBound::unbounded())) {
      put("range " + key.node_type + "." + key.property + "=" + datatypes::value_debug(*value), *nodes);
    }
  }
  for (const auto& [key, index] : DirGraphBuilder::indexes(g).composite_indices) {
    index.for_each_entry([&](const ValueList& values, const NodeList& nodes) {
      std::string name = "composite " + key.node_type;
      for (const Value& value : values) name += "," + datatypes::value_debug(value);
      put(std::move(name), nodes);
    });
  }
  for (const auto& [key, index] : DirGraphBuilder::indexes(g).unique_indices) {
    // A unique key has one owner instead of a list, so the owner is wrapped in a list of one.
    for (const auto& [values, node] : index) {
      std::string name = "unique " + key.node_type;
      for (const Value& value : values) name += "," + datatypes::value_debug(value);
      put(std::move(name), NodeList{node});
    }
  }
  for (const auto& [label, members] : graph_secondary_labels(g))
    put("label " + std::string(graph_interner(g).resolve(label)), members);
  std::string out;
  for (const auto& [name, nodes] : lists) {
    out += name + ":";
    for (NodeIndex node : nodes) out += " " + std::to_string(node);
    out += "\n";
  }
  // The flag is printed apart from the lists, so the text also differs when only the flag changes,
  // as it may when the last label member goes.
  return out + (graph_has_secondary_labels(g) ? "labelled" : "unlabelled");
}

struct DeletionCase {
  std::string name;
  // May hold an index that no node has, but no duplicates: the test compares this length with the
  // count for a set.
  std::vector<NodeIndex> nodes;
  // Edges expected to go, each counted once even if both its ends are deleted or are the same
  // node.
  std::uint64_t relationships;
};

void PrintTo(const DeletionCase& c, std::ostream* out) { *out << c.name; }

// Twelve T nodes (p = i % 3, q alternating, k = 10 i unique) and three U nodes; T nodes 0 to 3 carry the label Hot, T node 5
// alone carries Cold. Edges: 0->1, 1->2, 2->2 (self-loop), 4->12 (T to U), 12->13.
void index_unique_k(DirGraph& graph) {
  // The index is built from the nodes the graph holds at the time, so the fixture calls this after
  // adding them and the rebuild calls it after the deletion.
  const std::vector<std::string> properties{"k"};
  DirGraphBuilder::indexes(graph).unique_indices.insert_or_assign(CompositeIndexKey{"T", properties},
                                                build_unique_index(graph, "T", properties));
}

class NodeDeletion : public ::testing::TestWithParam<DeletionCase> {
 protected:
  // The order matters. Nodes come first and get indexes 0 to 11 for T and 12 to 14 for U, which
  // the edges, labels and cases rely on; the indexes are built once the nodes exist.
  void SetUp() override {
    for (std::int64_t i = 0; i < 12; ++i) {
      // Node 7, for example, gets p = 1, q = "x" and k = 70. Each p value is shared by four nodes,
      // so its list outlives the loss of one, while each k has a single owner.
      add_node(g(), "T", Value::int64(i), Value::null(),
               {{"p", Value::int64(i % 3)}, {"q", Value::string(i % 2 ? "x" : "y")}, {"k", Value::int64(10 * i)}});
    }
    for (std::int64_t i = 0; i < 3; ++i) add_node(g(), "U", Value::string("u" + std::to_string(i)), Value::null());
    for (auto [source, target] : std::vector<std::pair<NodeIndex, NodeIndex>>{{0, 1}, {1, 2}, {2, 2}, {4, 12}, {12, 13}}) {
      storage::storage_add_edge(graph_backend_for_write(g()), source, target, EdgeRecord{{}, kCalls});
    }
    build_equality_index(g(), "T", "p");
    g().build_range_index("T", "p");
    build_composite_index(g(), "T", std::vector<std::string>{"q", "p"});
    index_unique_k(g());
    g().ensure_id_index("T", nullptr);
    const InternedKey hot = graph_intern(g(), "Hot");
    const InternedKey cold = graph_intern(g(), "Cold");
    for (NodeIndex node = 0; node < 4; ++node) g().add_node_labels(node, hot);
    g().add_node_labels(5, cold);
  }

  DirGraph& g() { return *graph; }
  // Builds a new set on each call, so callers can use it freely after the deletion.
  hashing::FlatHashSet<NodeIndex> deleted() const {
    return hashing::FlatHashSet<NodeIndex>(GetParam().nodes.begin(), GetParam().nodes.end());
  }

  SharedGraph graph = testing::shared(DirGraph::new_empty());
};

TEST_P(NodeDeletion, IndexesMatchAFullRebuild) {
  const auto counts = delete_with_index_upkeep(g(), deleted());
  // The first count is the size of the requested set: for {6, 40} it is 2, although there is no
  // node 40.
  EXPECT_EQ(counts.first, GetParam().nodes.size());
  EXPECT_EQ(counts.second, GetParam().relationships);
  for (NodeIndex node : GetParam().nodes) EXPECT_FALSE(storage::storage_node_view(graph_backend(g()), node));

  // The same graph with every index built anew from what the storage holds now.
  DirGraph rebuilt(g());
  // The copy brought along the indexes that the deletion maintained. They are emptied so that what
  // is compared later comes from storage alone.
  DirGraphBuilder::indexes(rebuilt).property_indices.clear();
  DirGraphBuilder::indexes(rebuilt).range_indices.clear();
  DirGraphBuilder::indexes(rebuilt).composite_indices.clear();
  DirGraphBuilder::indexes(rebuilt).unique_indices.clear();
  storage::disk::TypeIndices fresh;
  storage::NodeIndices live = storage::storage_node_indices(graph_backend(rebuilt));
  // Walks only nodes still in storage and files each under its type name, which gives type lists
  // that owe nothing to the deletion code.
  while (auto node = live.next()) {
    storage::disk::type_indices_push(
        fresh, graph_interner(rebuilt).resolve(storage::storage_node_record(graph_backend(rebuilt), *node)->node_type),
        *node);
  }
  graph_install_type_indices(rebuilt, std::move(fresh));
  // The same definitions as in SetUp; a different property list would change the names in the
  // picture and fail the comparison.
  build_equality_index(rebuilt, "T", "p");
  rebuilt.build_range_index("T", "p");
  build_composite_index(rebuilt, "T", std::vector<std::string>{"q", "p"});
  index_unique_k(rebuilt);
  std::map<InternedKey, NodeList> labels;
  // The rebuilt graph has its label lists by copying, so comparing pictures says nothing about
  // their members. The loop after the comparison checks those directly.
  for (const auto& [label, members] : graph_secondary_labels(g())) labels[label] = members;
  // Canonical form, because the maintained indexes may keep empty lists or another order that a
  // new build would not have.
  EXPECT_EQ(index_picture(g(), true), index_picture(rebuilt, true));
  for (const auto& [label, members] : labels) {
    for (NodeIndex node : members) EXPECT_FALSE(deleted().contains(node));
  }
  // The id index answers only for the nodes that are left.
  g().ensure_id_index("T", nullptr);
  const auto ids = DirGraphBuilder::indexes(g()).id_indices.get("T");
  ASSERT_NE(ids, nullptr);
  ids->for_each([&](const datatypes::Value& id, storage::NodeIndex node) {
    EXPECT_FALSE(deleted().contains(node)) << datatypes::value_debug(id);
  });
}

TEST_P(NodeDeletion, RollbackPutsEveryListBackInOrder) {
  const std::string storage_before = storage::testing::graph_picture(graph_backend(g()));
  // Stored order and empty lists count here: rollback has to return each node to its old position,
  // not merely to its list.
  const std::string lists_before = index_picture(g(), false);
  // Recording has to start before the deletion, since rollback can undo only changes that were
  // recorded.
  testing::attach_change_records(g());
  delete_with_index_upkeep(g(), deleted());
  // Proves that the deletion changed something; otherwise the equality after rollback would hold
  // without any work.
  ASSERT_NE(index_picture(g(), false), lists_before);
  rollback_change_records(g());
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(g())), storage_before);
  EXPECT_EQ(index_picture(g(), false), lists_before);
}

// Counts follow from the fixture's edges. Deleting 2 removes 1->2 and its self-loop, so 2.
// Deleting 3, 0, 12 and 9 removes 0->1, 4->12 and 12->13, so 3. Deleting all T nodes removes every
// edge but 12->13, so 4.
INSTANTIATE_TEST_SUITE_P(
    Sets, NodeDeletion,
    ::testing::Values(DeletionCase{"OneUnconnectedNode", {7}, 0}, DeletionCase{"SelfLoopCountsOnce", {2}, 2},
                      DeletionCase{"EdgeBetweenTwoDeletedCountsOnce", {0, 1}, 2},
                      DeletionCase{"LastMemberOfALabel", {5}, 0},
                      DeletionCase{"AcrossTypesAndLabels", {3, 0, 12, 9}, 3},
                      DeletionCase{"IndexNamingNoNode", {6, 40}, 0},
                      DeletionCase{"WholeTypeLeavesEmptyLists", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 4}),
    [](const ::testing::TestParamInfo<DeletionCase>& info) { return info.param.name; });

TEST(NodeDeletionEdges, EmptySetTouchesNothing) {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "T", Value::int64(1), Value::null());
  g.collect_connection_types();
  const auto counts = delete_with_index_upkeep(g, {});
  EXPECT_EQ(counts, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  EXPECT_EQ(storage::storage_node_count(graph_backend(g)), 1u);
}

TEST(NodeDeletionEdges, LargeShareOfALargeTypeIsFilteredInOnePass) {
  // 2,000 nodes losing 63 (32 x 63 > 2,000) take the filtering road; the list must come out the same as
  // the position road would leave it, and rollback must still restore it exactly.
  SharedGraph graph = testing::shared(DirGraph::new_empty());
  DirGraph& g = *graph;
  for (std::int64_t i = 0; i < 2000; ++i) add_node(g, "T", Value::int64(i), Value::null());
  hashing::FlatHashSet<NodeIndex> doomed;
  // Takes 5, 36, 67 and so on up to 5 + 62 x 31 = 1927, so all 63 exist among the 2,000 and lie
  // spread over the list.
  for (NodeIndex node = 5; doomed.size() < 63; node += 31) doomed.insert(node);
  const std::string before = index_picture(g, false);
  testing::attach_change_records(g);
  delete_with_index_upkeep(g, doomed);
  const NodeList left =
      storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(g), "T"));
  EXPECT_EQ(left.size(), 2000u - 63u);
  // Nodes were added in rising order, so a list that is still sorted shows that filtering kept the
  // survivors' relative order.
  EXPECT_TRUE(std::is_sorted(left.begin(), left.end()));
  for (NodeIndex node : left) EXPECT_FALSE(doomed.contains(node));
  rollback_change_records(g);
  EXPECT_EQ(index_picture(g, false), before);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
