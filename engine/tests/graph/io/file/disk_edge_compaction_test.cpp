// A whole save of a disk graph that gained edges since its arrays were built renumbers its edges densely:
// every relationship comes back with its endpoints, properties and vectors, and no removed slot is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/disk/edge_compaction.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk_graph.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/sorted_rows.hpp"
#include "support/scoped_env.hpp"

namespace tessel::graph::io {
namespace {

using languages::cypher::statement::ExecuteOptions;

constexpr const char* kEveryRelationship =
    "MATCH (a)-[r]->(b) RETURN a.name AS a, type(r) AS t, r.k AS k, r.w AS w, b.name AS b";

// 20 nodes and `edges` relationships R {k}, several between the same pair and some loops.
dir_graph::DirGraph ring(int edges) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  tessel::testing::run_writes(
      graph, {"UNWIND range(0, 19) AS i CREATE (:N {name: 'n' + toString(i), i: i})",
              "UNWIND range(0, " + std::to_string(edges - 1) +
                  ") AS k MATCH (a:N {i: k % 20}), (b:N {i: (k * 7 + 3) % 20}) CREATE (a)-[:R {k: k}]->(b)"});
  return graph;
}

using tessel::testing::sorted_rows;

const storage::DiskGraph& disk_of(const dir_graph::DirGraph& graph) { return *graph_backend(graph).disk(); }

std::filesystem::path root_of(const tessel::testing::DiskModeGraph& disk) { return disk.dir->path() / "graph"; }

std::shared_ptr<dir_graph::DirGraph> reopen(const tessel::testing::DiskModeGraph& disk) {
  auto opened = load_disk_graph_dir(root_of(disk));
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

struct CompactionCase {
  const char* name;
  std::vector<std::string> changes;
  std::uint64_t edge_slots_after;  // of the saved arrays
  std::size_t segments_after;
};
void PrintTo(const CompactionCase& c, std::ostream* os) { *os << c.name; }

class DiskEdgeCompaction : public ::testing::TestWithParam<CompactionCase> {};

// The changes made on the saved disk graph and on the in-memory graph it was saved from: after the save,
// and after the root is opened again, the disk graph holds the in-memory graph's relationships.
TEST_P(DiskEdgeCompaction, KeepsEveryRelationshipAndOnlyTheLiveSlots) {
  dir_graph::DirGraph memory = ring(100);
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  tessel::testing::run_writes(memory, GetParam().changes);
  tessel::testing::run_writes(*disk.graph, GetParam().changes);
  const std::vector<std::string> expected = sorted_rows(memory, kEveryRelationship);

  auto saved = save_disk_dir_graph(*disk.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(disk_of(*disk.graph).topology.edge_slot_count(), GetParam().edge_slots_after);
  EXPECT_EQ(sorted_rows(*disk.graph, kEveryRelationship), expected);

  auto reopened = reopen(disk);
  EXPECT_EQ(disk_of(*reopened).topology.edge_slot_count(), GetParam().edge_slots_after);
  EXPECT_EQ(disk_of(*reopened).topology.segments.size(), GetParam().segments_after);
  EXPECT_EQ(sorted_rows(*reopened, kEveryRelationship), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, DiskEdgeCompaction,
    ::testing::Values(
        // 10 of 100 removed, 5 added between nodes already saved, one kept relationship changed: 95 live.
        CompactionCase{"RemovedAddedAndChanged",
                       {"MATCH ()-[r:R]->() WHERE r.k % 10 = 3 DELETE r",
                        "UNWIND range(100, 104) AS k MATCH (a:N {i: k % 20}), (b:N {i: (k + 1) % 20}) "
                        "CREATE (a)-[:R {k: k}]->(b)",
                        "MATCH ()-[r:R {k: 51}]->() SET r.w = 'changed'"},
                       95, 1},
        // A node removed with its relationships, and one added elsewhere.
        CompactionCase{"NodeRemovedAndAdded",
                       {"MATCH (n:N {i: 4}) DETACH DELETE n",
                        "MATCH (a:N {i: 1}), (b:N {i: 2}) CREATE (a)-[:S {k: 500, w: 'new'}]->(b)"},
                       100 - 10 + 1, 1},
        // Only additions between nodes already saved: every number stays, the added edge joins the CSR.
        CompactionCase{"AddedOnly", {"MATCH (a:N {i: 0}), (b:N {i: 0}) CREATE (a)-[:R {k: 900}]->(b)"}, 101, 1},
        // Nothing added: no compaction, the removed slots stay in the arrays.
        CompactionCase{"RemovedOnly", {"MATCH ()-[r:R]->() WHERE r.k < 10 DELETE r"}, 100, 1},
        // New nodes with their edges are sealed beside the saved segment, numbers unchanged.
        CompactionCase{"SealedAdditions",
                       {"MATCH (a:N {i: 3}) CREATE (a)-[:R {k: 700}]->(:N {name: 'extra', i: 20})"}, 101, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy of the graph taken before the save (a reader's snapshot) keeps reading the relationships under
// the numbers it knew, while the saved graph reads them renumbered.
TEST(DiskEdgeCompactionSnapshot, KeepsReadingWhatItHeld) {
  auto disk = tessel::testing::reopened_disk_mode_graph(ring(60));
  tessel::testing::run_writes(*disk.graph, {"MATCH ()-[r:R]->() WHERE r.k % 3 = 0 DELETE r",
                                            "MATCH (a:N {i: 5}), (b:N {i: 6}) CREATE (a)-[:R {k: 61}]->(b)"});
  const std::string numbered = "MATCH (a)-[r]->(b) RETURN id(r), a.name, r.k, b.name";
  const std::vector<std::string> held = sorted_rows(*disk.graph, numbered);
  const std::vector<std::string> relationships = sorted_rows(*disk.graph, kEveryRelationship);
  dir_graph::DirGraph snapshot(*disk.graph);

  auto saved = save_disk_dir_graph(*disk.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(disk_of(*disk.graph).topology.edge_slot_count(), 41u);
  EXPECT_EQ(sorted_rows(snapshot, numbered), held);
  EXPECT_EQ(sorted_rows(*disk.graph, kEveryRelationship), relationships);
  EXPECT_NE(sorted_rows(*disk.graph, numbered), held);
}

// The two lines a compaction prints with TESSEL_BUILD_DEBUG set: 100 slots, of which 10 were removed and 5
// were added since the arrays were built.
TEST(DiskEdgeCompactionDebug, ReportsTheCountsBeforeAndAfter) {
  auto disk = tessel::testing::reopened_disk_mode_graph(ring(95));
  tessel::testing::run_writes(*disk.graph, {"MATCH ()-[r:R]->() WHERE r.k % 10 = 4 DELETE r",
                                            "UNWIND range(95, 99) AS k MATCH (a:N {i: k % 20}), (b:N {i: 0}) "
                                            "CREATE (a)-[:R {k: k}]->(b)"});
  const tessel::testing::ScopedEnv debug("TESSEL_BUILD_DEBUG", "1");
  ::testing::internal::CaptureStderr();
  auto saved = save_disk_dir_graph(*disk.graph);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_NE(printed.find("Compacting: 85 CSR edges + 5 overflow edges\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Compaction done: 90 live edges (removed 10 tombstoned)\n"), std::string::npos) << printed;
  EXPECT_EQ(disk_of(*disk.graph).topology.edge_slot_count(), 90u);
}

// Each kept relationship's vector follows it to its new number; a removed one's is gone.
TEST(DiskEdgeCompactionEmbeddings, FollowTheirRelationships) {
  auto disk = tessel::testing::reopened_disk_mode_graph(ring(30));
  {
    auto numbered = languages::cypher::write::execute_mut(*disk.graph, "MATCH ()-[r:R]->() RETURN id(r), r.k", ExecuteOptions{});
    ASSERT_TRUE(numbered.has_value()) << numbered.error().message();
    embeddings::EmbeddingStore store(2);
    for (const auto& row : numbered->rows) {
      const float vector[] = {static_cast<float>(row[1].as_int64()), 1.0f};
      ASSERT_TRUE(store.set_embedding(static_cast<std::uint64_t>(row[0].as_int64()), vector).has_value());
    }
    graph_embedding_stores_mut(*disk.graph).relationships.emplace(embeddings::StoreKey{"R", "k_emb"}, std::move(store));
  }
  tessel::testing::run_writes(*disk.graph, {"MATCH ()-[r:R]->() WHERE r.k < 5 DELETE r",
                                            "MATCH (a:N {i: 7}), (b:N {i: 8}) CREATE (a)-[:R {k: 30}]->(b)"});
  auto saved = save_disk_dir_graph(*disk.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  auto reopened = reopen(disk);
  ASSERT_EQ(disk_of(*reopened).topology.edge_slot_count(), 26u);
  ASSERT_NE(graph_embedding_stores(*reopened), nullptr);
  const embeddings::EmbeddingStore* store = graph_embedding_stores(*reopened)->relationship_store("R", "k_emb");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->slot_count(), 25u);
  auto result = languages::cypher::write::execute_mut(*reopened, "MATCH ()-[r:R]->() RETURN id(r), r.k", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->rows.size(), 26u);
  for (const auto& row : result->rows) {
    const std::int64_t k = row[1].as_int64();
    const auto vector = store->vector_of(static_cast<std::uint64_t>(row[0].as_int64()));
    if (k == 30) {
      EXPECT_FALSE(vector.has_value()) << "the added relationship has no vector";
      continue;
    }
    ASSERT_TRUE(vector.has_value()) << "relationship k=" << k;
    EXPECT_EQ((*vector)[0], static_cast<float>(k));
  }
}

// A compaction that fails leaves the published generation as it was and the graph as it was: the next
// save, once the obstacle is gone, saves the changes.
TEST(DiskEdgeCompactionFailure, LeavesThePublishedGenerationAndTheGraph) {
  dir_graph::DirGraph memory = ring(40);
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  const std::vector<std::string> before = sorted_rows(memory, kEveryRelationship);
  const std::vector<std::string> changes = {"MATCH ()-[r:R]->() WHERE r.k % 4 = 0 DELETE r",
                                            "MATCH (a:N {i: 2}), (b:N {i: 9}) CREATE (a)-[:R {k: 77, w: 'x'}]->(b)"};
  tessel::testing::run_writes(memory, changes);
  tessel::testing::run_writes(*disk.graph, changes);
  const std::vector<std::string> after = sorted_rows(memory, kEveryRelationship);

  storage::DiskGraph* writer = graph_backend_for_write(*disk.graph).disk_for_write();
  ASSERT_TRUE(storage::disk::disk_prepare_write(writer->write_state).has_value());
  // A directory where the pending table goes, with something in it so that it cannot be removed.
  const auto pending = writer->write_state.working_dir->path() / storage::disk::kCompactPendingFile;
  std::filesystem::create_directories(pending / "held");
  const auto published = storage::disk::read_current_generation(root_of(disk));
  ASSERT_TRUE(published.has_value());

  auto failed = save_disk_dir_graph(*disk.graph);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().rfind("disk compaction failed: ", 0), 0u) << failed.error();
  const auto current = storage::disk::read_current_generation(root_of(disk));
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->directory, published->directory);
  EXPECT_EQ(sorted_rows(*reopen(disk), kEveryRelationship), before);
  EXPECT_EQ(sorted_rows(*disk.graph, kEveryRelationship), after);

  std::filesystem::remove_all(pending);
  auto saved = save_disk_dir_graph(*disk.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(disk_of(*disk.graph).topology.edge_slot_count(), 31u);
  EXPECT_EQ(sorted_rows(*reopen(disk), kEveryRelationship), after);
}

}  // namespace
}  // namespace tessel::graph::io
