/*
 * Checks that a refused Cypher statement leaves the storage's capture log and its settings
 * untouched. An empty graph is wrapped for capture, one statement commits, a second is refused,
 * and a third commits; the log's event kinds are compared after each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;

// The capture log as its event kinds, in order.
std::vector<std::size_t> event_kinds(const dir_graph::DirGraph& graph) {
  std::vector<std::size_t> kinds;
  for (const storage::CaptureEvent& event : graph_backend(graph).recording()->capture_log)
    kinds.push_back(event.index());
  return kinds;
}

TEST(StatementCapture, ARolledBackStatementLeavesTheCaptureLogAsItFoundIt) {
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  // Wrapping comes before the first event_kinds call, which dereferences recording() without a
  // null check.
  storage::wrap_for_capture(graph_backend_for_write(graph));
  graph_backend_for_write(graph).recording_for_write()->enrich_images = true;
  ASSERT_TRUE(execute_mut(graph, "CREATE (:P {id: 1})-[:R]->(:P {id: 2})", ExecuteOptions{}).has_value());
  const std::vector<std::size_t> committed = event_kinds(graph);
  ASSERT_GE(committed.size(), 3u) << "each created node and relationship is logged";

  // The CREATE logs its node before the SET refuses the statement.
  const auto refused = execute_mut(graph, "CREATE (q:Q) SET q.id = 5", ExecuteOptions{});
  ASSERT_FALSE(refused.has_value());
  // Rollback must keep the recording wrapper in place; the fatal assertion stops the test before
  // the lines below dereference it.
  ASSERT_NE(graph_backend(graph).recording(), nullptr);
  // Compares kinds and their order, not the events' contents.
  EXPECT_EQ(event_kinds(graph), committed);
  EXPECT_TRUE(graph_backend(graph).recording()->enrich_images);

  // A later statement logs after what the committed one left.
  ASSERT_TRUE(execute_mut(graph, "CREATE (:P {id: 3})", ExecuteOptions{}).has_value());
  // One created node adds one event, so a log of 3 becomes 4; a leftover from the refused CREATE
  // would make it larger.
  EXPECT_EQ(event_kinds(graph).size(), committed.size() + 1);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
