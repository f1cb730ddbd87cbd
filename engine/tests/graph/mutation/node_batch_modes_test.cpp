#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::frame;
using testing::node_text;
using testing::Row;

// "id|title|name=value;..." for the expected side, in the same form `node_text` reads a node.
std::string expected_node(Value id, Value title, std::vector<std::pair<std::string, Value>> properties) {
  std::sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = datatypes::value_debug(id) + "|" + datatypes::value_debug(title) + "|";
  for (const auto& [name, value] : properties) out += name + "=" + datatypes::value_debug(value) + ";";
  return out;
}

struct ModeCase {
  std::string name;
  std::optional<std::string> mode;
  std::uint64_t updated = 0;
  // Item 2 after the batch (its title, tag and price).
  std::string title;
  std::string tag;
  std::optional<std::int64_t> price;
  // The nodes listed under tag "b" and tag "c" afterwards.
  std::vector<std::uint32_t> tag_b;
  std::vector<std::uint32_t> tag_c;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class NodeBatchModes : public ::testing::TestWithParam<ModeCase> {
 protected:
  // Items 1, 2 and 3 (nodes 0, 1, 2) keyed by "code", titled by "name", with an equality index on "tag".
  void SetUp() override {
    auto base = add_nodes_batch(graph,
                                frame({"code", "name", "price", "tag"},
                                      {Row{Value::int64(1), Value::string("one"), Value::int64(10), Value::string("a")},
                                       Row{Value::int64(2), Value::string("two"), Value::int64(20), Value::string("b")},
                                       Row{Value::int64(3), Value::string("three"), Value::int64(30),
                                           Value::string("b")}}),
                                "Item", "code", "name", std::nullopt);
    ASSERT_TRUE(base.has_value()) << base.error();
    ASSERT_EQ(base->nodes_created, 3u);
    ASSERT_TRUE(dir_graph::create_single_property_index(graph, "Item", "tag").has_value());
  }

  std::vector<std::uint32_t> tagged(const char* tag) {
    std::vector<std::uint32_t> out;
    if (const auto nodes = dir_graph::equality_index_lookup(graph, "Item", "tag", Value::string(tag))) {
      out.assign(nodes->begin(), nodes->end());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  DirGraph graph = DirGraph::new_empty();
};

// The batch carries no price: what each mode leaves of item 2's stored price shows whether it merges,
// replaces, keeps or ignores the row.
TEST_P(NodeBatchModes, ExistingAndNewRows) {
  const ModeCase& c = GetParam();
  const auto report =
      add_nodes_batch(graph,
                      frame({"code", "name", "tag"}, {Row{Value::int64(2), Value::string("TWO"), Value::string("c")},
                                                      Row{Value::int64(4), Value::string("four"), Value::string("c")}}),
                      "Item", "code", "name", c.mode);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->operation, "add_nodes");
  EXPECT_EQ(report->nodes_created, 1u);
  EXPECT_EQ(report->nodes_updated, c.updated);
  EXPECT_EQ(report->rows_skipped, 0u);
  EXPECT_TRUE(report->warnings.empty());
  EXPECT_TRUE(report->diagnostics.empty());

  std::vector<std::pair<std::string, Value>> item2{{"tag", Value::string(c.tag)}};
  if (c.price) item2.emplace_back("price", Value::int64(*c.price));
  EXPECT_EQ(node_text(graph, 1), expected_node(Value::int64(2), Value::string(c.title), item2));
  EXPECT_EQ(node_text(graph, 3), expected_node(Value::int64(4), Value::string("four"), {{"tag", Value::string("c")}}));
  EXPECT_EQ(node_text(graph, 0),
            expected_node(Value::int64(1), Value::string("one"),
                          {{"price", Value::int64(10)}, {"tag", Value::string("a")}}));

  EXPECT_EQ(tagged("b"), c.tag_b);
  EXPECT_EQ(tagged("c"), c.tag_c);
  EXPECT_EQ(testing::node_by_id(graph, "Item", Value::int64(4)), 3u);
  ASSERT_TRUE(graph_id_indices(graph).has_type("Item"));
  const auto ids = graph_id_indices(graph).get("Item");
  EXPECT_EQ(ids->size(), 4u);
  EXPECT_EQ(ids->at(Value::int64(4)), 3u);

  const std::map<std::string, std::string, std::less<>> dtypes{
      {"code", "Int64"}, {"name", "String"}, {"price", "Int64"}, {"tag", "String"}};
  EXPECT_EQ(graph_node_type_metadata(graph)->at("Item"), dtypes);
  EXPECT_EQ(graph_id_field_aliases(graph)->at("Item"), "code");
  EXPECT_EQ(graph_title_field_aliases(graph)->at("Item"), "name");
  EXPECT_TRUE(graph_secondary_labels(graph).empty());
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Item"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->total_rows(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NodeBatchModes,
    ::testing::Values(ModeCase{"DefaultIsUpdate", std::nullopt, 1, "TWO", "c", 20, {2}, {1, 3}},
                      ModeCase{"Update", "update", 1, "TWO", "c", 20, {2}, {1, 3}},
                      // Node rows never add: "sum" writes as "update" does.
                      ModeCase{"Sum", "sum", 1, "TWO", "c", 20, {2}, {1, 3}},
                      ModeCase{"Replace", "replace", 1, "TWO", "c", std::nullopt, {2}, {1, 3}},
                      ModeCase{"Preserve", "preserve", 1, "two", "b", 20, {1, 2}, {3}},
                      ModeCase{"Skip", "skip", 0, "two", "b", 20, {1, 2}, {3}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
