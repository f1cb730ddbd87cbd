#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/cypher_write.hpp"
#include "support/temp_dir.hpp"

// A graph opened from a file keeps one list of each type's nodes: the type index's list, which the type's
// column store also reads as the node of each row. A write that changes the nodes of a type after the open
// must leave both readers right, and a holder of the graph from before the write must see the lists it saw.
namespace tessel::graph::io {
namespace {

using dir_graph::DirGraph;
using dir_graph::SharedGraph;
using storage::column_store::ColumnStore;

// P holds properties in its store; Q holds only ids, and R is a second type with properties.
const std::vector<std::string> kBuild = {
    "CREATE (:P {id: 'p1', name: 'a'}), (:P {id: 'p2', name: 'b'}), (:Q {id: 'q1'}), (:P {id: 'p3', name: 'c'}), "
    "(:R {id: 'r1', w: 1}), (:R {id: 'r2', w: 2})",
};

SharedGraph saved_and_opened(const tessel::testing::TempDir& dir) {
  auto built = std::make_shared<DirGraph>(DirGraph::new_empty());
  tessel::testing::run_writes(*built, kBuild);
  const auto saved = save_graph_to_path(built, dir / "graph.tsl");
  EXPECT_TRUE(saved.has_value()) << saved.error().message;
  auto loaded = load_graph_path(dir / "graph.tsl", LoadOptions{});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : std::make_shared<DirGraph>(DirGraph::new_empty());
}

std::shared_ptr<ColumnStore> store_of(const DirGraph& graph, std::string_view type) {
  return storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(type));
}

std::vector<std::uint32_t> type_list(const DirGraph& graph, std::string_view type) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  return view ? storage::disk::type_indices_view_to_vec(*view) : std::vector<std::uint32_t>{};
}

// The list in node order: a node created after a deletion may take a lower slot than those before it.
std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> nodes) {
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// The live nodes of `type` in slot order, read from the node slots themselves.
std::vector<std::uint32_t> live_nodes_of(const DirGraph& graph, std::string_view type) {
  std::vector<std::uint32_t> nodes;
  const storage::MemoryGraph* memory = graph_backend(graph).memory_graph();
  if (memory == nullptr) return nodes;
  for (std::uint32_t n = 0; n < memory->graph.node_slot_count(); ++n) {
    const storage::NodeRecord* record = memory->graph.node(n);
    if (record != nullptr && record->node_type == storage::InternedKey::from_name(type)) nodes.push_back(n);
  }
  return nodes;
}

// Every present row of the store whose node list is kept names a live node of the type whose record reads
// that very row.
void expect_rows_name_their_nodes(const DirGraph& graph, std::string_view type) {
  const auto store = store_of(graph, type);
  ASSERT_NE(store, nullptr) << type;
  const std::span<const std::uint32_t> rows = store->row_node_list();
  const storage::MemoryGraph* memory = graph_backend(graph).memory_graph();
  ASSERT_NE(memory, nullptr);
  for (std::uint32_t row = 0; row < rows.size(); ++row) {
    if (store->row_is_absent(row)) continue;
    const storage::NodeRecord* record = memory->graph.node(rows[row]);
    ASSERT_NE(record, nullptr) << type << " row " << row;
    EXPECT_EQ(record->node_type, storage::InternedKey::from_name(type)) << type << " row " << row;
    ASSERT_NE(record->properties.row(), nullptr) << type << " row " << row;
    EXPECT_EQ(record->properties.row()->row, row) << type << " row " << row;
  }
}

TEST(LoadedRowList, IsTheTypeIndexListOfEachType) {
  tessel::testing::TempDir dir;
  const SharedGraph graph = saved_and_opened(dir);
  for (const std::string_view type : {"P", "Q", "R"}) {
    const auto view = storage::disk::type_indices_get(graph_type_indices(*graph), type);
    ASSERT_TRUE(view.has_value()) << type;
    ASSERT_EQ(view->kind, storage::disk::TypeIndexView::Kind::Single) << type;
    const auto store = store_of(*graph, type);
    ASSERT_NE(store, nullptr) << type;
    EXPECT_EQ(std::vector<std::uint32_t>(store->row_node_list().begin(), store->row_node_list().end()),
              live_nodes_of(*graph, type))
        << type;
    // One list, not a copy of it.
    EXPECT_EQ(store->row_node_list().data(), view->single.data()) << type;
    expect_rows_name_their_nodes(*graph, type);
  }
}

struct WriteCase {
  std::string name;
  std::string write;
};
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class AWriteAfterTheOpen : public ::testing::TestWithParam<WriteCase> {};

TEST_P(AWriteAfterTheOpen, LeavesTheTypeListAndTheRowsRightAndAnEarlierHolderUnchanged) {
  tessel::testing::TempDir dir;
  SharedGraph graph = saved_and_opened(dir);
  const SharedGraph earlier = graph;
  std::vector<std::vector<std::uint32_t>> before;
  for (const std::string_view type : {"P", "Q", "R"}) before.push_back(type_list(*earlier, type));

  tessel::testing::run_write(dir_graph::make_mut(graph), GetParam().write);
  // Written once more with the earlier holder let go, so that the graph is written in place.
  SharedGraph alone = saved_and_opened(dir);
  tessel::testing::run_write(dir_graph::make_mut(alone), GetParam().write);

  std::size_t t = 0;
  for (const std::string_view type : {"P", "Q", "R"}) {
    EXPECT_EQ(type_list(*earlier, type), before[t]) << type << ": the earlier holder's list changed";
    EXPECT_EQ(sorted(type_list(*alone, type)), live_nodes_of(*alone, type)) << type;
    expect_rows_name_their_nodes(*alone, type);
    expect_rows_name_their_nodes(*earlier, type);
    ++t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, AWriteAfterTheOpen,
    ::testing::Values(WriteCase{"create_of_a_listed_type", "CREATE (:P {id: 'p9', name: 'z'})"},
                      WriteCase{"creates_of_two_types", "CREATE (:P {id: 'p9', name: 'z'}), (:R {id: 'r9', w: 9})"},
                      WriteCase{"delete_of_the_first", "MATCH (n:P {id: 'p1'}) DELETE n"},
                      WriteCase{"delete_of_the_last", "MATCH (n:P {id: 'p3'}) DELETE n"},
                      WriteCase{"delete_then_create", "MATCH (n:R {id: 'r1'}) DELETE n CREATE (:R {id: 'r8', w: 8})"},
                      WriteCase{"property_change_only", "MATCH (n:P {id: 'p2'}) SET n.name = 'bb'"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
