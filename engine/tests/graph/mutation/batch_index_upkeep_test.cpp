/*
 * Checks that add_nodes_batch keeps a type's indexes and labels in step with its nodes. The
 * parameterised suite writes a batch over 100 indexed items, on either the incremental or the
 * rebuild path, and compares the result with a copy of the graph whose indexes are built anew.
 * Equality and id indexes are compared through graph_state, the range index through a walk of its
 * own. Two further tests cover the id index after an update-only batch and the managed labels of
 * new nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/ontology_materialisation.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/batch_index_upkeep.hpp"
#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::frame;
using testing::Row;

// The two row counts add up to the batch size given to the planner, and incremental is the path it
// should choose. updated_rows must not exceed 100, because codes from 100 up do not exist yet and
// would create nodes.
struct UpkeepCase {
  std::string name;
  std::int64_t updated_rows;  // items 0.. get a new tag
  std::int64_t new_rows;
  bool incremental;
};

void PrintTo(const UpkeepCase& c, std::ostream* out) { *out << c.name; }

class BatchIndexUpkeep : public ::testing::TestWithParam<UpkeepCase> {
 protected:
  // 100 items with 10 tags and an equality index on "tag" and a range index on "rank".
  void SetUp() override {
    std::vector<Row> rows;
    for (std::int64_t i = 0; i < 100; ++i) {
      // Each tag is shared by ten items while each rank is unique, so the two indexes hold both
      // long and single-node entries.
      rows.push_back(Row{Value::int64(i), Value::string("t" + std::to_string(i % 10)), Value::int64(i)});
    }
    ASSERT_TRUE(add_nodes_batch(graph, frame({"code", "tag", "rank"}, rows), "Item", "code", std::nullopt,
                                std::nullopt)
                    .has_value());
    // Both indexes exist before the batch under test, so that batch has to maintain them.
    ASSERT_TRUE(dir_graph::create_single_property_index(graph, "Item", "tag").has_value());
    dir_graph::create_range_index(graph, "Item", "rank");
  }

  DirGraph graph = DirGraph::new_empty();
};

// Whichever way the batch keeps the indexes, they end as a fresh build over the written nodes would have them.
TEST_P(BatchIndexUpkeep, IndexesMatchAFreshBuild) {
  const UpkeepCase& c = GetParam();
  // The plan is asked for before the batch is written, while the type still has its 100 nodes.
  EXPECT_EQ(plan_batch_index_upkeep(graph, "Item", static_cast<std::uint64_t>(c.updated_rows + c.new_rows)).incremental,
            c.incremental);
  std::vector<Row> rows;
  for (std::int64_t i = 0; i < c.updated_rows; ++i) {
    // These codes exist, so the rows move items between index entries: item 4 goes from tag "t4"
    // and rank 4 to "renamed1" and 1004.
    rows.push_back(Row{Value::int64(i), Value::string("renamed" + std::to_string(i % 3)), Value::int64(1000 + i)});
  }
  for (std::int64_t i = 0; i < c.new_rows; ++i) {
    // Codes from 500 up are new. They join the existing "t1" entry, and the first has rank 0,
    // which it shares with item 0 when no rows are updated.
    rows.push_back(Row{Value::int64(500 + i), Value::string("t1"), Value::int64(-i)});
  }
  const auto report = add_nodes_batch(graph, frame({"code", "tag", "rank"}, rows), "Item", "code", std::nullopt,
                                      std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error();
  const std::string kept = testing::graph_state(graph);

  // The rebuild runs on a copy, so the indexes the batch left in graph are still there for the
  // checks below.
  DirGraph rebuilt(graph);
  dir_graph::build_type_indexes(rebuilt, "Item");
  EXPECT_EQ(testing::graph_state(rebuilt), kept);
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> ranks;
  // Prints the whole range index in the order the unbounded range yields its keys, so key order is
  // compared as well; the nodes under a key are sorted first.
  const auto walk = [](const DirGraph& g) {
    std::string out;
    for (const auto& [value, nodes] :
         dir_graph::graph_range_indices(g)
             .at({"Item", "rank"})
             .range(dir_graph::RangeBound::unbounded(), dir_graph::RangeBound::unbounded())) {
      std::vector<std::uint32_t> sorted(nodes->begin(), nodes->end());
      std::sort(sorted.begin(), sorted.end());
      out += datatypes::value_debug(*value) + ":";
      for (const std::uint32_t node : sorted) out += std::to_string(node) + ",";
      out += " ";
    }
    return out;
  };
  EXPECT_EQ(walk(graph), walk(rebuilt));
  if (c.updated_rows > 0) {
    const auto old_tag = dir_graph::equality_index_lookup(graph, "Item", "tag", Value::string("t0"));
    ASSERT_TRUE(old_tag.has_value());
    // Node 0 had tag "t0" and was renamed, so it must have left the old entry. Other "t0" items
    // such as 90 are never updated here, so the lookup still finds an entry.
    EXPECT_EQ(std::count(old_tag->begin(), old_tag->end(), 0u), 0);
  }
}

// Against 100 existing nodes, batches of 10 and 7 rows are expected to be incremental, and batches
// of 60 and 40 rows to rebuild.
INSTANTIATE_TEST_SUITE_P(Cases, BatchIndexUpkeep,
                         ::testing::Values(UpkeepCase{"FewNewNodesIncremental", 0, 10, true},
                                           UpkeepCase{"FewRenamesIncremental", 5, 2, true},
                                           UpkeepCase{"ManyUpdatesRebuild", 60, 0, false},
                                           UpkeepCase{"UpdatesAndNewNodesRebuild", 30, 10, false}),
                         [](const ::testing::TestParamInfo<UpkeepCase>& info) { return info.param.name; });

// A batch of updates only neither extends nor drops the type's id index.
TEST(BatchIndexUpkeepIds, UpdatesLeaveTheIdIndexInPlace) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes_batch(graph, frame({"id"}, {Row{Value::int64(1)}, Row{Value::int64(2)}}), "T", "id",
                              std::nullopt, std::nullopt)
                  .has_value());
  // Taken before the second batch, whose single row has the existing id 1 and so adds a property
  // but no node.
  const auto before = graph_id_indices(graph).get("T");
  ASSERT_TRUE(add_nodes_batch(graph, frame({"id", "x"}, {Row{Value::int64(1), Value::int64(5)}}), "T", "id",
                              std::nullopt, std::nullopt)
                  .has_value());
  EXPECT_EQ(graph_id_indices(graph).get("T"), before);
}

// After the ontology was materialised, new nodes of a class carry its managed ancestor labels; nodes the
// batch only updates are not touched.
TEST(BatchIndexUpkeepLabels, NewNodesJoinTheManagedLabels) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes_batch(graph, frame({"id"}, {Row{Value::int64(1)}}), "Dog", "id", std::nullopt, std::nullopt)
                  .has_value());
  ontology::OntologyStore store;
  // The chain Dog, Mammal, Animal gives a Dog two ancestor labels, one direct and one inherited.
  store.classes["Dog"].is_a = "Mammal";
  store.classes["Mammal"].is_a = "Animal";
  dir_graph::install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(std::move(store)));
  // Materialising before the second batch labels node 0 here, which leaves node 1 as the one the
  // batch itself must label.
  ASSERT_TRUE(dir_graph::materialize_ontology(graph, false).has_value());
  ASSERT_TRUE(add_nodes_batch(graph, frame({"id", "x"}, {Row{Value::int64(1), Value::int64(1)},
                                                       Row{Value::int64(2), Value::int64(2)}}),
                              "Dog", "id", std::nullopt, std::nullopt)
                  .has_value());
  const auto labels = [&](dir_graph::NodeIndex node) { return secondary_label_names(graph, node); };
  EXPECT_EQ(labels(0), (std::vector<std::string>{"Animal", "Mammal"}));
  EXPECT_EQ(labels(1), (std::vector<std::string>{"Animal", "Mammal"}));
  // A count of 2 also shows that updating node 0 did not enter it under the label a second time.
  EXPECT_EQ(labelled_node_count(graph, "Mammal"), 2u);
}

}  // namespace
}  // namespace tessel::graph::mutation
