#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/mutation/node_row_writer.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::node_text;

void stage(NodeRowWriter& writer, DirGraph& graph, const std::string& type, std::int64_t id,
           PropertyPairs properties = {}) {
  NewNodeRow& row = writer.stage_new();
  row.node_type = type;
  row.properties = std::move(properties);
  row.id = Value::int64(id);
  row.title = Value::string("t" + std::to_string(id));
  writer.commit_new(graph);
}

struct FlushCase {
  std::string name;
  std::uint64_t rows;
  SizeClass size_class;
  std::uint64_t flushes;
  // Nodes in storage after the first 1,000 rows were pushed (before `finish`).
  std::uint64_t written_early;
};

void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class NodeRowWriterFlushes : public ::testing::TestWithParam<FlushCase> {};

TEST_P(NodeRowWriterFlushes, ChunksNewRows) {
  const FlushCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  NodeRowWriter writer(c.rows);
  EXPECT_EQ(writer.size_class(), c.size_class);
  EXPECT_EQ(writer.chunk_size(), std::min<std::uint64_t>(c.rows, 1000));
  std::uint64_t written_early = 0;
  for (std::uint64_t i = 0; i < c.rows; ++i) {
    stage(writer, graph, "Item", static_cast<std::int64_t>(i));
    if (i + 1 == 1000) written_early = storage::storage_node_count(graph_backend(graph));
  }
  const NodeWriteSummary summary = writer.finish(graph);
  EXPECT_EQ(summary.created, c.rows);
  EXPECT_EQ(summary.updated, 0u);
  EXPECT_EQ(summary.flush_count, c.flushes);
  EXPECT_EQ(written_early, c.written_early);
  EXPECT_EQ(storage::storage_node_count(graph_backend(graph)), c.rows);
  EXPECT_EQ(testing::node_count_of_type_list(graph, "Item"), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NodeRowWriterFlushes,
                         ::testing::Values(FlushCase{"Empty", 0, SizeClass::Small, 1, 0},
                                           FlushCase{"Medium", 150, SizeClass::Medium, 1, 0},
                                           FlushCase{"LargeFlushesEachThousand", 2500, SizeClass::Large, 3, 1000}),
                         [](const ::testing::TestParamInfo<FlushCase>& info) { return info.param.name; });

// Rows of two types alternate: each type's nodes point at consecutive rows of its own store.
TEST(NodeRowWriter, AlternatingTypesFillTheirOwnStores) {
  DirGraph graph = DirGraph::new_empty();
  NodeRowWriter writer(6);
  for (std::int64_t i = 0; i < 6; ++i) stage(writer, graph, i % 2 ? "B" : "A", i);
  const NodeWriteSummary summary = writer.finish(graph);
  ASSERT_EQ(summary.new_nodes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), summary.new_nodes[i]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->node_type, storage::InternedKey::from_name(i % 2 ? "B" : "A"));
    ASSERT_NE(record->column_row(), nullptr);
    EXPECT_EQ(record->column_row()->row, i / 2);
    EXPECT_EQ(storage::storage_node_id(graph_backend(graph), summary.new_nodes[i]),
              Value::int64(static_cast<std::int64_t>(i)));
  }
}

class NodeRowWriterUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    NodeRowWriter writer(2);
    stage(writer, graph, "Item", 1,
          {{provisional.value, Value::boolean(true)}, {price.value, Value::int64(5)}});
    stage(writer, graph, "Item", 2, {{price.value, Value::int64(6)}});
    nodes = writer.finish(graph).new_nodes;
    graph_intern(graph, "_provisional");
    graph_intern(graph, "price");
    graph_intern(graph, "size");
  }

  NodeWriteSummary update(NodeUpdateRow row, std::uint64_t rows = 1) {
    NodeRowWriter writer(rows);
    writer.push_update(std::move(row));
    return writer.finish(graph);
  }

  DirGraph graph = DirGraph::new_empty();
  InternedKey provisional = InternedKey::from_name("_provisional");
  InternedKey price = InternedKey::from_name("price");
  InternedKey size = InternedKey::from_name("size");
  std::vector<dir_graph::NodeIndex> nodes;
};

TEST_F(NodeRowWriterUpdates, UpdateAndSumClearTheProvisionalMarker) {
  for (const ConflictHandling mode : {ConflictHandling::Update, ConflictHandling::Sum}) {
    SetUp();
    EXPECT_EQ(update({{{price.value, Value::int64(7)}}, std::nullopt, nodes[0], mode}).updated, 1u);
    // The row's value replaces the stored one under both: no arithmetic on node properties.
    EXPECT_EQ(node_text(graph, nodes[0]), "Int64(1)|String(\"t1\")|price=Int64(7);");
  }
}

TEST_F(NodeRowWriterUpdates, PreserveKeepsValuesAndTheMarker) {
  update({{{price.value, Value::int64(7)}, {size.value, Value::int64(3)}}, Value::string("new"), nodes[0],
          ConflictHandling::Preserve});
  EXPECT_EQ(node_text(graph, nodes[0]), "Int64(1)|String(\"t1\")|_provisional=Boolean(true);price=Int64(5);size=Int64(3);");
}

TEST_F(NodeRowWriterUpdates, PreserveFillsANullTitle) {
  storage::storage_set_node_title(graph_backend_for_write(graph), nodes[1], Value::null());
  update({{}, Value::string("filled"), nodes[1], ConflictHandling::Preserve});
  EXPECT_EQ(node_text(graph, nodes[1]), "Int64(2)|String(\"filled\")|price=Int64(6);");
}

TEST_F(NodeRowWriterUpdates, ReplaceKeepsOnlyTheRowsProperties) {
  update({{{size.value, Value::int64(3)}}, std::nullopt, nodes[0], ConflictHandling::Replace});
  EXPECT_EQ(node_text(graph, nodes[0]), "Int64(1)|String(\"t1\")|size=Int64(3);");
}

TEST_F(NodeRowWriterUpdates, SkipAndMissingNodesAreNotCounted) {
  EXPECT_EQ(update({{{price.value, Value::int64(9)}}, std::nullopt, nodes[1], ConflictHandling::Skip}).updated, 0u);
  ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(graph), nodes[1]));
  EXPECT_EQ(update({{{price.value, Value::int64(9)}}, std::nullopt, nodes[1], ConflictHandling::Update}).updated, 0u);
  EXPECT_EQ(node_text(graph, nodes[0]), "Int64(1)|String(\"t1\")|_provisional=Boolean(true);price=Int64(5);");
}

// A large batch of only updates writes nothing before `finish`.
TEST_F(NodeRowWriterUpdates, LargeBatchOfUpdatesWaitsForFinish) {
  NodeRowWriter writer(5000);
  for (int i = 0; i < 1500; ++i) {
    writer.push_update({{{price.value, Value::int64(i)}}, std::nullopt, nodes[1], ConflictHandling::Update});
  }
  EXPECT_EQ(node_text(graph, nodes[1]), "Int64(2)|String(\"t2\")|price=Int64(6);");
  const NodeWriteSummary summary = writer.finish(graph);
  EXPECT_EQ(summary.updated, 1500u);
  EXPECT_EQ(summary.flush_count, 1u);
  EXPECT_EQ(node_text(graph, nodes[1]), "Int64(2)|String(\"t2\")|price=Int64(1499);");
}

// A batch that grows the stores past the graph's column memory budget leaves them spilled to files of the
// graph's spill directory; within the budget nothing is spilled. Rows read back the same either way.
struct BudgetCase {
  std::string name;
  std::uint64_t budget;
  bool spilled;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class NodeRowWriterBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(NodeRowWriterBudget, FinishSpillsStoresOverTheColumnBudget) {
  DirGraph graph = DirGraph::new_empty();
  graph_set_column_memory_budget(graph, GetParam().budget);
  NodeRowWriter writer(300);
  for (std::int64_t i = 0; i < 300; ++i) {
    stage(writer, graph, "Item", i, {{storage::InternedKey::from_name("name").value, Value::string("item " + std::to_string(i))}});
  }
  graph_intern(graph, "name");
  const NodeWriteSummary summary = writer.finish(graph);
  ASSERT_EQ(summary.created, 300u);
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Item"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(!store->dirty, GetParam().spilled);
  EXPECT_EQ(graph_spill_dir(graph).has_value(), GetParam().spilled);
  if (GetParam().spilled) {
    EXPECT_FALSE(std::filesystem::is_empty(*graph_spill_dir(graph)));
  }
  EXPECT_EQ(node_text(graph, summary.new_nodes[299]), "Int64(299)|String(\"t299\")|name=String(\"item 299\");");
}

INSTANTIATE_TEST_SUITE_P(Budgets, NodeRowWriterBudget,
                         ::testing::Values(BudgetCase{"OverTheBudget", 1, true},
                                           BudgetCase{"WithinTheBudget", std::uint64_t{1} << 30, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
