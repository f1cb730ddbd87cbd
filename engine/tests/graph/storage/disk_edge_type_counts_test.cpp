#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/disk_edge_type_counts.hpp"
#include "graph/storage/disk_graph.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/shared_graphs.hpp"

// The per-node counts of one relationship type on a disk graph, from one pass over its endpoint records,
// against the counts the graph held in memory gives for the same writes.
namespace tessel::graph::storage::disk_type_counts {
namespace {

using dir_graph::DirGraph;

// a -K-> b twice, a -K-> c, c -K-> c (a self-loop), b -L-> a, and K both ways between b and an M node; then
// one of the a -K-> b is deleted again.
dir_graph::SharedGraph knows_graph() {
  dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  tessel::testing::run_write(*graph,
                             "CREATE (a:N {id: 'a'}), (b:N {id: 'b'}), (c:N {id: 'c'}), (:N {id: 'lone'}), "
                             "(m:M {id: 'm'}), (a)-[:K {n: 1}]->(b), (a)-[:K {n: 2}]->(b), (a)-[:K]->(c), "
                             "(c)-[:K]->(c), (b)-[:L]->(a), (m)-[:K]->(b), (b)-[:K]->(m)");
  return graph;
}

constexpr const char* kDeleteOne = "MATCH (:N {id: 'a'})-[r:K {n: 2}]->() DELETE r";

std::map<NodeIndex, std::uint64_t> sorted(const PeerCountMap& counts) { return {counts.begin(), counts.end()}; }

struct CountCase {
  std::string name;
  std::string type;
  Direction direction;
  // Counts only the edges whose far end (the source by target, the target by source) is of this label.
  std::optional<std::string> peer_label = std::nullopt;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class DiskEdgeTypeCounts : public ::testing::TestWithParam<CountCase> {
 protected:
  // The graph in memory and its disk copy, both after the same deletion: the deletion is in the copy's
  // overlay, also when the copy was saved and reopened first; saved after it, it is in the root's files.
  void expect_counts_of_memory(bool reopened, bool saved_after_deletion = false) {
    const dir_graph::SharedGraph memory_handle = knows_graph();
    DirGraph& memory = *memory_handle;
    tessel::testing::DiskModeGraph disk = reopened ? tessel::testing::reopened_disk_mode_graph(memory)
                                                   : tessel::testing::disk_mode_graph(memory);
    tessel::testing::run_write(memory, kDeleteOne);
    tessel::testing::run_write(*disk.graph, kDeleteOne);
    if (saved_after_deletion) {
      tessel::testing::reopen_disk_mode_graph(disk);
    }
    const InternedKey type = InternedKey::from_name(GetParam().type);
    const DiskGraph& graph = *graph_backend(*disk.graph).disk();
    const auto peer_type = GetParam().peer_label ? std::optional(InternedKey::from_name(*GetParam().peer_label))
                                                 : std::nullopt;
    if (!peer_type) {
      const auto want = storage_peer_count_map(graph_backend(memory), type, GetParam().direction, std::nullopt);
      ASSERT_TRUE(want.has_value());
      const auto got = disk_graph_edge_type_counts(graph, type, GetParam().direction, std::nullopt);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(sorted(*got), sorted(*want));
    }
    // The array the fused counting operators read holds the counts of the graph in memory, one cell per node
    // slot.
    const auto want = storage_peer_counts(graph_backend(memory), type, GetParam().direction, std::nullopt, peer_type);
    ASSERT_TRUE(want.has_value());
    ASSERT_NE(*want, nullptr);
    const auto array = storage_peer_counts(graph_backend(*disk.graph), type, GetParam().direction, std::nullopt, peer_type);
    ASSERT_TRUE(array.has_value());
    ASSERT_NE(*array, nullptr);
    EXPECT_EQ((*array)->size(), (*want)->size());
    for (NodeIndex node = 0; node < graph.topology.node_slot_count(); ++node) {
      EXPECT_EQ((*array)->count(node), (*want)->count(node)) << "node " << node;
    }
  }
};

TEST_P(DiskEdgeTypeCounts, AreThoseOfTheGraphInMemory) { expect_counts_of_memory(false); }

TEST_P(DiskEdgeTypeCounts, AreThoseOfTheGraphInMemoryOnceTheRootIsSavedAndOpenedAgain) {
  expect_counts_of_memory(true);
}

TEST_P(DiskEdgeTypeCounts, AreThoseOfTheGraphInMemoryOnceTheDeletionIsSavedAndTheRootOpenedAgain) {
  expect_counts_of_memory(false, true);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndDirections, DiskEdgeTypeCounts,
    ::testing::Values(CountCase{"ByTarget", "K", Direction::Outgoing}, CountCase{"BySource", "K", Direction::Incoming},
                      CountCase{"OtherTypeByTarget", "L", Direction::Outgoing},
                      CountCase{"TypeWithoutEdges", "ABSENT", Direction::Outgoing},
                      CountCase{"ByTargetFromSourcesOfALabel", "K", Direction::Outgoing, "N"},
                      CountCase{"ByTargetFromSourcesOfTheOtherLabel", "K", Direction::Outgoing, "M"},
                      CountCase{"BySourceToTargetsOfALabel", "K", Direction::Incoming, "N"},
                      CountCase{"BySourceToTargetsOfTheOtherLabel", "K", Direction::Incoming, "M"},
                      CountCase{"ByTargetFromALabelNoNodeHas", "K", Direction::Outgoing, "ABSENT"}),
    [](const auto& info) { return info.param.name; });

// A deadline already passed ends the count before it reads an edge, on both the map and the array road.
TEST(DiskEdgeTypeCountsDeadline, APassedDeadlineEndsTheCountWithTheTimeout) {
  const tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(*knows_graph());
  const Deadline passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const InternedKey type = InternedKey::from_name("K");
  const auto map = storage_peer_count_map(graph_backend(*disk.graph), type, Direction::Outgoing, passed);
  ASSERT_FALSE(map.has_value());
  EXPECT_EQ(map.error().text(), "Query timed out");
  const auto array = storage_peer_counts(graph_backend(*disk.graph), type, Direction::Incoming, passed);
  ASSERT_FALSE(array.has_value());
  EXPECT_EQ(array.error().text(), "Query timed out");
  // A deadline still ahead lets the count finish.
  const Deadline ahead = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const auto counted = storage_peer_count_map(graph_backend(*disk.graph), type, Direction::Outgoing, ahead);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->size(), 3u);  // b, c and m
}

// With no edge to read there is no point at which the clock is read: the count is empty, not a timeout.
TEST(DiskEdgeTypeCountsDeadline, AGraphWithoutEdgesCountsNothingWhateverTheDeadline) {
  const dir_graph::SharedGraph memory_handle = tessel::testing::new_empty_graph();
  DirGraph& memory = *memory_handle;
  tessel::testing::run_write(memory, "CREATE (:N {id: 'a'}), (:N {id: 'b'})");
  const tessel::testing::DiskModeGraph disk = tessel::testing::disk_mode_graph(memory);
  const Deadline passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto counted =
      disk_graph_edge_type_counts(*graph_backend(*disk.graph).disk(), InternedKey::from_name("K"), Direction::Outgoing, passed);
  ASSERT_TRUE(counted.has_value());
  EXPECT_TRUE(counted->empty());
}

}  // namespace
}  // namespace tessel::graph::storage::disk_type_counts
