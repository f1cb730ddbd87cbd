#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dir_graph/graph_builder.hpp"
#include "batch_fixture.hpp"
#include "graph/mutation/columnarize.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::frame;
using testing::node_text;
using testing::Row;

class Columnarize : public ::testing::Test {
 protected:
  // Items: two column-form nodes from a batch, then two row-form nodes with their own maps; one Doc.
  void SetUp() override {
    ASSERT_TRUE(add_nodes_batch(graph,
                                frame({"code", "name", "n"}, {Row{Value::int64(1), Value::string("one"), Value::int64(1)},
                                                              Row{Value::int64(2), Value::null(), Value::int64(2)}}),
                                "Item", "code", "name", std::nullopt)
                    .has_value());
    dir_graph::testing::add_node(graph, "Item", Value::int64(3), Value::string("three"),
                                 {{"n", Value::string("x")}, {"extra", Value::boolean(true)}});
    dir_graph::testing::add_node(graph, "Item", Value::int64(4), Value::null(), {{"n", Value::int64(4)}});
    dir_graph::testing::add_node(graph, "Doc", Value::string("d"), Value::string("doc"), {{"size", Value::int64(9)}});
  }

  std::vector<std::string> all_nodes() {
    std::vector<std::string> out;
    for (dir_graph::NodeIndex n = 0; n < 5; ++n) out.push_back(node_text(graph, n));
    return out;
  }

  DirGraph graph = DirGraph::new_empty();
};

TEST_F(Columnarize, EveryNodeMovesToItsTypesStoreUnchanged) {
  const std::vector<std::string> before = all_nodes();
  columnarize_nodes(graph);
  EXPECT_EQ(all_nodes(), before);
  for (dir_graph::NodeIndex n = 0; n < 5; ++n) {
    const storage::NodeRecord* record = storage::storage_node_record(graph.backend, n);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->column_row(), nullptr) << "node " << n;
    EXPECT_TRUE(record->id.is_null());
    EXPECT_TRUE(record->title.is_null());
  }
  // Rows follow ascending node order within each type.
  for (dir_graph::NodeIndex n = 0; n < 4; ++n) {
    EXPECT_EQ(storage::storage_node_record(graph.backend, n)->column_row()->row, n);
  }
  EXPECT_EQ(storage::storage_node_record(graph.backend, 4)->column_row()->row, 0u);
  EXPECT_EQ(storage::storage_column_store(graph.backend, storage::InternedKey::from_name("Item"))->total_rows(), 4u);
  EXPECT_EQ(graph.node_type_metadata->at("Doc").at("size"), "Int64");
  EXPECT_EQ(graph.node_type_metadata->at("Item").at("extra"), "Boolean");
}

TEST_F(Columnarize, RunningAgainChangesNothing) {
  columnarize_nodes(graph);
  const std::string once = testing::graph_state(graph);
  columnarize_nodes(graph);
  EXPECT_EQ(testing::graph_state(graph), once);
}

TEST_F(Columnarize, RemovedNodesLeaveTheTypeIndex) {
  ASSERT_TRUE(storage::storage_remove_node(graph.backend, 1));
  // The removal left the node in the type list, as a direct storage removal does.
  ASSERT_EQ(testing::node_count_of_type_list(graph, "Item"), 4u);
  columnarize_nodes(graph);
  EXPECT_EQ(testing::node_count_of_type_list(graph, "Item"), 3u);
  EXPECT_EQ(storage::storage_column_store(graph.backend, storage::InternedKey::from_name("Item"))->total_rows(), 3u);
  EXPECT_EQ(storage::storage_node_record(graph.backend, 2)->column_row()->row, 1u);
  EXPECT_EQ(node_text(graph, 2), "Int64(3)|String(\"three\")|extra=Boolean(true);n=String(\"x\");");
}

// A type gets a schema from the properties its maps hold; one whose nodes hold none and that has no schema
// is left alone.
TEST_F(Columnarize, TypeWithoutSchemaKeepsItsRecords) {
  const dir_graph::NodeIndex bare =
      dir_graph::testing::add_node(graph, "Tag", Value::string("t"), Value::string("tag"));
  graph.rebuild_type_schemas();
  dir_graph::make_private(graph.type_schemas).erase(std::string("Tag"));
  columnarize_nodes(graph);
  const storage::NodeRecord* tag = storage::storage_node_record(graph.backend, bare);
  ASSERT_NE(tag, nullptr);
  EXPECT_NE(tag->property_map(), nullptr);
  EXPECT_EQ(tag->id, Value::string("t"));
  EXPECT_EQ(storage::storage_column_store(graph.backend, storage::InternedKey::from_name("Tag")), nullptr);
  EXPECT_NE(storage::storage_node_record(graph.backend, 4)->column_row(), nullptr);
}

}  // namespace
}  // namespace tessel::graph::mutation
