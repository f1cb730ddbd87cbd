#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "support/cypher_write.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {
// Named apart from the other tests of this folder, which a unity build compiles with these.
namespace opened_types {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;

using TypeLists = std::map<std::string, std::vector<std::uint32_t>>;

// Each type's nodes as the type index lists them.
TypeLists indexed(const DirGraph& g) {
  TypeLists lists;
  const storage::disk::TypeIndices& index = graph_type_indices(g);
  for (const std::string_view type : storage::disk::type_indices_type_names(index)) {
    std::vector<std::uint32_t> nodes = storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(index, type));
    if (!nodes.empty()) lists.emplace(type, std::move(nodes));
  }
  return lists;
}

// As above, each list in ascending order: a write appends its node to its type's list wherever its slot lies.
TypeLists indexed_sorted(const DirGraph& g) {
  TypeLists lists = indexed(g);
  for (auto& [type, nodes] : lists) std::sort(nodes.begin(), nodes.end());
  return lists;
}

// Each type's live nodes in slot order, read from the node records themselves.
TypeLists walked(const DirGraph& g) {
  TypeLists lists;
  storage::NodeIndices nodes = storage::storage_node_indices(graph_backend(g));
  while (const auto node = nodes.next()) {
    const storage::NodeRecord* record = storage::storage_node_record(graph_backend(g), *node);
    lists[std::string(graph_interner(g).resolve(record->node_type))].push_back(*node);
  }
  return lists;
}

SharedGraph saved_and_opened(SharedGraph graph, const tessel::testing::TempDir& dir, const std::string& name) {
  const auto path = dir / name;
  if (auto saved = save_graph_locked(graph, path); !saved) throw std::runtime_error(saved.error().message);
  auto loaded = load_graph_path(path, LoadOptions{});
  if (!loaded) throw std::runtime_error(loaded.error().message);
  return *loaded;
}

void add_nodes(DirGraph& g, const std::string& type, int count, int& next_id) {
  for (int i = 0; i < count; ++i, ++next_id) {
    testing::add_node(g, type, Value::string("n" + std::to_string(next_id)), Value::null(), {{"w", Value::int64(next_id)}});
  }
}

void remove_nodes(DirGraph& g, std::initializer_list<storage::NodeIndex> nodes) {
  for (const storage::NodeIndex node : nodes) storage::storage_remove_node(graph_backend_for_write(g), node);
}

// Node slots of several types. The open decodes node records in runs of 16,384 side by side and lists
// each type's nodes in ranges of 65,536 side by side, so the shapes put changes of type and vacant slots
// at and across those borders.
struct ShapeCase {
  std::string name;
  std::function<void(DirGraph&)> make;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

const ShapeCase kShapes[] = {
    {"NoNodes", [](DirGraph&) {}},
    {"OneNode", [](DirGraph& g) { testing::add_node(g, "Only", Value::string("only"), Value::null()); }},
    {"TypesInRunsAcrossRanges",
     [](DirGraph& g) {
       int id = 0;
       add_nodes(g, "A", 70'000, id);
       add_nodes(g, "B", 5, id);
       add_nodes(g, "C", 70'000, id);
     }},
    {"TypeChangingAtEveryNode",
     [](DirGraph& g) {
       int id = 0;
       for (int i = 0; i < 20'000; ++i) {
         for (const char* type : {"A", "B", "C"}) add_nodes(g, type, 1, id);
       }
     }},
    {"VacantSlotsAtRangeAndRunBorders",
     [](DirGraph& g) {
       int id = 0;
       for (int block = 0; block < 140; ++block) add_nodes(g, block % 3 == 0 ? "A" : "B", 1'000, id);
       remove_nodes(g, {0, 16'383, 16'384, 65'535, 65'536, 131'071, 131'072, 139'999});
     }},
    {"ATypeWhoseNodesAreAllGone",
     [](DirGraph& g) {
       int id = 0;
       add_nodes(g, "A", 100, id);
       add_nodes(g, "Gone", 3, id);
       add_nodes(g, "B", 100, id);
       remove_nodes(g, {100, 101, 102});
     }},
};

class OpenedTypeIndex : public ::testing::TestWithParam<ShapeCase> {};

// The opened graph lists each type's nodes at the slots they were saved in, ascending, and each node holds
// the record it was saved with.
TEST_P(OpenedTypeIndex, ListsEachTypesNodesAsSaved) {
  tessel::testing::TempDir dir;
  SharedGraph graph = tessel::testing::new_empty_graph();
  GetParam().make(*graph);
  const SharedGraph opened = saved_and_opened(graph, dir, "g.tsl");
  EXPECT_EQ(indexed(*opened), walked(*graph));
  EXPECT_EQ(testing::graph_picture(*opened), testing::graph_picture(*graph));
}

INSTANTIATE_TEST_SUITE_P(Shapes, OpenedTypeIndex, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.name; });

// Writes after an open, on the opened graph itself or on a copy that forks off it while the opened graph
// is still held; then the written graph saved and opened again.
struct WriteCase {
  std::string name;
  std::vector<std::string> writes;
  // Nodes by label after the writes, as a statement counts them.
  std::map<std::string, std::int64_t> counts;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

std::int64_t label_count(const DirGraph& g, const std::string& label) {
  const auto result = languages::cypher::statement::execute_read(g, "MATCH (n:" + label + ") RETURN count(n) AS n",
                                                                 languages::cypher::statement::ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  return result->rows.at(0).at(0).as_int64();
}

// 70,000 A nodes (n0 ...), then 3 B nodes, then 70,000 C nodes, saved and opened.
SharedGraph opened_graph(const tessel::testing::TempDir& dir) {
  SharedGraph graph = tessel::testing::new_empty_graph();
  int id = 0;
  add_nodes(*graph, "A", 70'000, id);
  add_nodes(*graph, "B", 3, id);
  add_nodes(*graph, "C", 70'000, id);
  return saved_and_opened(graph, dir, "opened.tsl");
}

class WritesAfterAnOpen : public ::testing::TestWithParam<std::tuple<WriteCase, bool>> {};

TEST_P(WritesAfterAnOpen, KeepTheTypeIndexInStepWithTheNodes) {
  const auto& [c, forked] = GetParam();
  tessel::testing::TempDir dir;
  SharedGraph graph = opened_graph(dir);
  const SharedGraph held = forked ? graph : nullptr;
  DirGraph& written = dir_graph::make_mut(graph);
  ASSERT_EQ(graph_backend(written).kind() == storage::BackendKind::Forked, forked);
  tessel::testing::run_writes(written, c.writes);

  EXPECT_EQ(indexed_sorted(written), walked(written));
  for (const auto& [label, count] : c.counts) EXPECT_EQ(label_count(written, label), count) << label;
  if (held) {
    EXPECT_EQ(indexed(*held), walked(*held));
    EXPECT_EQ(label_count(*held, "A"), 70'000);
    EXPECT_EQ(label_count(*held, "B"), 3);
  }
  const SharedGraph reopened = saved_and_opened(graph, dir, "written.tsl");
  EXPECT_EQ(indexed(*reopened), walked(written));
  EXPECT_EQ(testing::graph_picture(*reopened), testing::graph_picture(written));
  for (const auto& [label, count] : c.counts) EXPECT_EQ(label_count(*reopened, label), count) << label;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WritesAfterAnOpen,
    ::testing::Combine(
        ::testing::Values(
            WriteCase{"NodesAdded",
                      {"CREATE (:A {id: 'x1'})", "CREATE (:B {id: 'x2'})", "CREATE (:Fresh {id: 'x3'})"},
                      {{"A", 70'001}, {"B", 4}, {"Fresh", 1}, {"C", 70'000}}},
            WriteCase{"NodesRemovedAndAddedAgain",
                      {"MATCH (n:A {id: 'n5'}) DELETE n", "MATCH (n:C {id: 'n70003'}) DELETE n",
                       "CREATE (:A {id: 'n5'})", "CREATE (:C {id: 'again'})"},
                      {{"A", 70'000}, {"B", 3}, {"C", 70'000}}},
            WriteCase{"EveryNodeOfATypeRemovedThenOneAdded",
                      {"MATCH (n:B) DELETE n", "CREATE (:B {id: 'back'})"},
                      {{"A", 70'000}, {"B", 1}, {"C", 70'000}}},
            WriteCase{"EveryNodeOfATypeRemoved", {"MATCH (n:B) DELETE n"}, {{"A", 70'000}, {"B", 0}}},
            WriteCase{"LabelsAddedAndRemoved",
                      {"MATCH (n:A) WHERE n.w < 10 SET n:Extra", "MATCH (n:Extra {id: 'n3'}) REMOVE n:Extra",
                       "MATCH (n:B {id: 'n70001'}) SET n:Extra"},
                      {{"A", 70'000}, {"B", 3}, {"Extra", 10}}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) ? "OnAFork" : "InPlace");
    });

}  // namespace opened_types
}  // namespace
}  // namespace tessel::graph::io
