/*
 * Saves a disk-mode graph with TESSEL_LOAD_TIMING set and compares the stage names read back from
 * stderr with a fixed list, so a missing, extra or moved line fails. Each case runs at most one
 * write between reopening the graph and saving it, and that write decides which of the two lists
 * is expected. Two plain tests cover the edges: a graph held in memory, and a save with the
 * variable given as nullptr. The environment is set before the capture starts, and the capture
 * ends before the first assertion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/scoped_env.hpp"
#include "support/timing_lines.hpp"

namespace tessel::graph::io {
namespace {

struct SaveTimingCase {
  const char* name;
  const char* change;  // a write statement run before the save, or none
  std::vector<std::string> stages;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failing case would be shown as raw bytes.
void PrintTo(const SaveTimingCase& c, std::ostream* os) { *os << c.name; }

// The stages of a save that writes the whole graph; a seal of added nodes writes no array file and no
// edge property file of its own and prints neither line.
const std::vector<std::string> kWholeSave = {
    "save_consolidate_compact", "save_consolidate_drop_dead_rows", "save_consolidate_title_index",
    "save_consolidate_nid_index",
    "save_consolidate_refresh_indexes", "save_consolidate", "save_begin",
    "save_csr_files", "save_edge_properties", "save_type_metadata", "save_interner_and_metadata",
    "save_columns_prepare", "save_columns_files", "save_column_sidecars", "save_copy_persisted_indexes",
    "save_type_indices", "save_id_indices", "save_snapshot_total", "save_publish", "save_finish_generation",
    "save_rebase", "save_prune_generations"};
// The whole-save list less save_csr_files and save_edge_properties, 20 names against 22. In both
// lists save_consolidate follows the five steps that carry its prefix.
const std::vector<std::string> kSealSave = {
    "save_consolidate_compact", "save_consolidate_drop_dead_rows", "save_consolidate_title_index",
    "save_consolidate_nid_index",
    "save_consolidate_refresh_indexes", "save_consolidate", "save_begin",
    "save_type_metadata", "save_interner_and_metadata", "save_columns_prepare", "save_columns_files",
    "save_column_sidecars", "save_copy_persisted_indexes", "save_type_indices", "save_id_indices",
    "save_snapshot_total", "save_publish", "save_finish_generation", "save_rebase", "save_prune_generations"};

class DiskSaveTiming : public ::testing::TestWithParam<SaveTimingCase> {};

TEST_P(DiskSaveTiming, PrintsALinePerStageInOrder) {
  auto disk = tessel::testing::reopened_disk_mode_graph(languages::cypher::statement::testing::build_code_graph());
  if (GetParam().change != nullptr) tessel::testing::run_write(*disk.graph, GetParam().change);
  const tessel::testing::ScopedEnv timing("TESSEL_LOAD_TIMING");
  ::testing::internal::CaptureStderr();
  auto saved = save_disk_dir_graph(*disk.graph);
  // Read back before the assertions: ASSERT_TRUE returns from the test on failure, and a capture
  // left open would abort the next CaptureStderr.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(tessel::testing::timing_stages(printed), GetParam().stages);
}

// Only the added node expects the shorter list. The added relationship joins an existing node to
// itself, so it brings no new node and still expects the whole save, as does a save with nothing
// changed.
INSTANTIATE_TEST_SUITE_P(
    Roads, DiskSaveTiming,
    ::testing::Values(SaveTimingCase{"Unchanged", nullptr, kWholeSave},
                      SaveTimingCase{"RelationshipRemoved", "MATCH ()-[r]->() WITH r LIMIT 1 DELETE r", kWholeSave},
                      SaveTimingCase{"RelationshipAdded",
                                     "MATCH (a:Function {id: 'fn:util'}) CREATE (a)-[:CALLS]->(a)", kWholeSave},
                      SaveTimingCase{"NodeAdded", "CREATE (:Extra {id: 'extra-1', name: 'extra'})", kSealSave},
                      SaveTimingCase{"NodeRemoved", "MATCH (f:Function {id: 'fn:util'}) DETACH DELETE f", kWholeSave}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskSaveTiming, AGraphInMemoryIsRefusedBeforeAnyStage) {
  auto memory = languages::cypher::statement::testing::build_code_graph();
  const tessel::testing::ScopedEnv timing("TESSEL_LOAD_TIMING");
  ::testing::internal::CaptureStderr();
  auto saved = save_disk_dir_graph(memory);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "save_disk requires disk mode");
  EXPECT_EQ(tessel::testing::timing_stages(printed), std::vector<std::string>{}) << printed;
}

TEST(DiskSaveTiming, NothingIsPrintedWithoutTheSwitch) {
  auto disk = tessel::testing::reopened_disk_mode_graph(languages::cypher::statement::testing::build_code_graph());
  const tessel::testing::ScopedEnv quiet("TESSEL_LOAD_TIMING", nullptr);
  ::testing::internal::CaptureStderr();
  auto saved = save_disk_dir_graph(*disk.graph);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // Looks for the tag, not for empty output, so other text on stderr does not fail the test.
  EXPECT_EQ(printed.find("[TIMING]"), std::string::npos) << printed;
}

}  // namespace
}  // namespace tessel::graph::io
