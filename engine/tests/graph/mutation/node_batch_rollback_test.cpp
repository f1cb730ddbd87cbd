#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../dir_graph/graph_builder.hpp"
#include "batch_fixture.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/single_property_index.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::frame;
using testing::Row;

struct RollbackCase {
  std::string name;
  std::optional<std::string> mode;
  std::size_t new_rows = 1;  // new items after the two rows that update items 2 and 3
};

void PrintTo(const RollbackCase& c, std::ostream* out) { *out << c.name; }

enum class Holder { Alone, SharedForked };
void PrintTo(Holder holder, std::ostream* out) { *out << (holder == Holder::Alone ? "alone" : "shared_forked"); }
using Param = std::tuple<RollbackCase, Holder>;

class NodeBatchRollback : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    DirGraph g = DirGraph::new_empty();
    auto base = add_nodes_batch(g,
                                frame({"code", "name", "price", "tag"},
                                      {Row{Value::int64(1), Value::string("one"), Value::int64(10), Value::string("a")},
                                       Row{Value::int64(2), Value::string("two"), Value::int64(20), Value::string("b")},
                                       Row{Value::int64(3), Value::string("three"), Value::null(),
                                           Value::string("b")}}),
                                "Item", "code", "name", std::nullopt);
    ASSERT_TRUE(base.has_value()) << base.error();
    ASSERT_TRUE(dir_graph::create_single_property_index(g, "Item", "tag").has_value());
    ASSERT_TRUE(dir_graph::create_single_property_index(g, "Item", "price").has_value());
    graph = dir_graph::testing::shared(std::move(g));
    if (std::get<1>(GetParam()) == Holder::SharedForked) other = graph;
    dir_graph::make_mut(graph);
  }

  dir_graph::SharedGraph graph;
  dir_graph::SharedGraph other;
};

// A statement that ran a node batch and then failed takes every trace of the batch back: new nodes, their
// column rows, changed cells and titles, index entries and the type list; the id index is rebuilt from the
// restored nodes on its next use.
TEST_P(NodeBatchRollback, RestoresTheGraphExactly) {
  const RollbackCase& c = std::get<0>(GetParam());
  DirGraph& g = *graph;
  const std::string before = testing::graph_state(g);
  const std::string other_before = other ? testing::graph_state(*other) : std::string();
  dir_graph::testing::attach_change_records(g);

  std::vector<Row> rows{Row{Value::int64(2), Value::string("TWO"), Value::int64(21), Value::string("c")},
                        Row{Value::int64(3), Value::string("THREE"), Value::int64(31), Value::null()}};
  for (std::size_t i = 0; i < c.new_rows; ++i) {
    rows.push_back(Row{Value::int64(100 + static_cast<std::int64_t>(i)), Value::string("new"),
                       Value::int64(static_cast<std::int64_t>(i % 7)), Value::string(i % 2 ? "c" : "d")});
  }
  const auto report = add_nodes_batch(g, frame({"code", "name", "price", "tag"}, std::move(rows)), "Item", "code",
                                      "name", c.mode);
  ASSERT_TRUE(report.has_value()) << report.error();
  ASSERT_EQ(report->nodes_created, c.new_rows);
  ASSERT_NE(testing::graph_state(g), before);

  dir_graph::rollback_change_records(g);
  dir_graph::ensure_graph_id_index(g, "Item", nullptr);
  EXPECT_EQ(testing::graph_state(g), before);
  if (other) {
    EXPECT_EQ(testing::graph_state(*other), other_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NodeBatchRollback,
    ::testing::Combine(::testing::Values(RollbackCase{"Update", "update"}, RollbackCase{"Replace", "replace"},
                                         RollbackCase{"Preserve", "preserve"}, RollbackCase{"Skip", "skip"},
                                         RollbackCase{"Sum", "sum"},
                                         // Three flushes of new rows, each journalled on its own.
                                         RollbackCase{"LargeBatch", "update", 2500}),
                       ::testing::Values(Holder::Alone, Holder::SharedForked)),
    [](const ::testing::TestParamInfo<Param>& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) == Holder::Alone ? "_Alone" : "_Forked");
    });

}  // namespace
}  // namespace tessel::graph::mutation
