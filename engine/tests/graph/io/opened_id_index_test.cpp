#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/id_walk.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "support/cypher_write.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::SharedGraph;

using testing::first_node_of_each_id;
const auto keyed = testing::keyed_id;

struct OpenCase {
  std::string name;
  // The id of the i-th node of the type (null for none).
  std::function<Value(int)> id;
  // Whether some id (the null one included) is held by two nodes: the lookup that builds the index reports it.
  bool repeats;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class OpenedIdIndex : public ::testing::TestWithParam<OpenCase> {};

// Nodes of other types and vacant slots lie before and among the type's nodes, so a row of its store is not
// its node's index; 70,000 nodes are read in several ranges side by side.
TEST_P(OpenedIdIndex, LookupsAfterAnOpenEqualAWalkOfTheType) {
  tessel::testing::TempDir dir;
  SharedGraph graph = testing::sample_graph();
  for (int i = 0; i < 70'000; ++i) {
    testing::add_node(*graph, "Bulk", GetParam().id(i), Value::null(), {{"w", Value::int64(i)}});
    if (i % 9'000 == 0) testing::add_node(*graph, "Other", Value::string("o" + std::to_string(i)), Value::null());
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;

  const auto expected = first_node_of_each_id(*graph, "Bulk");
  dir_graph::DuplicateIdCollector repeated;
  const auto index = dir_graph::current_id_index(**loaded, "Bulk", &repeated);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), expected.size());
  for (const auto& [key, entry] : expected) {
    const auto found = index->find(entry.first);
    ASSERT_TRUE(found.has_value()) << key;
    EXPECT_EQ(*found, entry.second) << key;
  }
  EXPECT_FALSE(index->find(Value::string("absent")).has_value());
  EXPECT_FALSE(index->find(Value::int64(-1)).has_value());
  // The repeats are reported once, by the lookup that built the index.
  EXPECT_EQ(repeated.take().size(), GetParam().repeats ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, OpenedIdIndex,
    ::testing::Values(
        OpenCase{"Texts", [](int i) { return Value::string("b" + std::to_string(i)); }, false},
        OpenCase{"Integers", [](int i) { return Value::int64(3 * i - 50'000); }, false},
        OpenCase{"TextsAndIntegersSomeNodesWithout",
                 [](int i) {
                   return i % 11 == 0  ? Value::null()
                          : i % 2 == 0 ? Value::int64(i)
                                       : Value::string(std::to_string(i));
                 },
                 true},
        OpenCase{"RepeatedTexts", [](int i) { return Value::string("b" + std::to_string(i % 45'000)); }, true},
        OpenCase{"NoneHasAnId", [](int) { return Value::null(); }, true}),
    [](const auto& info) { return info.param.name; });

// The index the first lookup after an open builds is the type's one index: writes after it reach it, and
// lookups see them.
TEST(OpenedIdIndex, WritesAfterTheFirstLookupAreFoundAndRemovalsGone) {
  tessel::testing::TempDir dir;
  SharedGraph graph = testing::sample_graph();
  for (int i = 0; i < 5'000; ++i) testing::add_node(*graph, "Bulk", Value::string("b" + std::to_string(i)), Value::null());
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  dir_graph::DirGraph& opened = dir_graph::make_mut(*loaded);
  ASSERT_NE(dir_graph::current_id_index(opened, "Bulk", nullptr), nullptr);
  ASSERT_TRUE(graph_id_indices(opened).has_type("Bulk"));
  const std::vector<Value> asked{Value::string("fresh"), Value::string("b17"), Value::string("b4999")};
  // The nodes of the asked ids a walk of the type finds, and the lookups' answer.
  const auto walked = [&] {
    const auto first = first_node_of_each_id(opened, "Bulk");
    hashing::FlatHashSet<storage::NodeIndex> nodes;
    for (const Value& id : asked) {
      if (const auto found = first.find(keyed(id)); found != first.end()) nodes.insert(found->second.second);
    }
    return nodes;
  };
  const auto looked_up = [&] { return dir_graph::collect_node_ids_by_id_values(opened, "Bulk", asked, nullptr); };

  tessel::testing::run_write(opened, "CREATE (:Bulk {id: 'fresh'})");
  EXPECT_EQ(walked().size(), 3u);
  EXPECT_EQ(looked_up(), walked());
  tessel::testing::run_write(opened, "MATCH (n:Bulk {id: 'b17'}) DETACH DELETE n");
  EXPECT_EQ(walked().size(), 2u);
  EXPECT_EQ(looked_up(), walked());
  EXPECT_EQ(dir_graph::current_id_index(opened, "Bulk", nullptr)->size(), first_node_of_each_id(opened, "Bulk").size());
}

}  // namespace
}  // namespace tessel::graph::io
