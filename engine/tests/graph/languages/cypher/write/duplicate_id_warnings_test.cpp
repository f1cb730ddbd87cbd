#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_write_differential.hpp"
#include "write_test_support.hpp"
#include "support/shared_graphs.hpp"

// Duplicate ids found while a statement runs reach that statement's warnings, whichever driver runs it, and
// never standard error; a statement that fails drops the warnings it raised.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;

std::vector<std::string> duplicate_warnings(const std::vector<std::string>& warnings) {
  std::vector<std::string> out;
  for (const std::string& warning : warnings)
    if (warning.find("duplicate id(s)") != std::string::npos) out.push_back(warning);
  return out;
}

TEST(DuplicateIdWarnings, StatementsReportTheDuplicatesTheyMeet) {
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  testing::run(graph, "CREATE (:T {id: 'a', name: 'x'}), (:T {id: 'a', name: 'y'}), (:T {id: 'b', name: 'z'})");
  const std::vector<std::string> one_surplus{dir_graph::duplicate_id_message(1, "T")};

  ::testing::internal::CaptureStderr();
  // The first id lookup builds the type's id index and meets the duplicate.
  const auto first_read = statement::execute_read(graph, "MATCH (n:T {id: 'b'}) RETURN n.name", ExecuteOptions{});
  // The index is built once: a later read has nothing to report.
  const auto second_read = statement::execute_read(graph, "MATCH (n:T {id: 'b'}) RETURN n.name", ExecuteOptions{});
  // A node written under an id the index already holds.
  const auto rewrite = execute_mut(graph, "CREATE (:T {id: 'b', name: 'w'})", ExecuteOptions{});
  // The same, in a statement that fails after the write: rolled back, and its warning with it.
  const auto failed = execute_mut(graph, "CREATE (:T {id: 'b', name: 'v'}) WITH 1 AS one RETURN one / 0",
                                  ExecuteOptions{});
  const std::string err = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(first_read.has_value()) << first_read.error().message();
  EXPECT_EQ(duplicate_warnings(first_read->warnings), one_surplus);
  ASSERT_TRUE(second_read.has_value()) << second_read.error().message();
  EXPECT_TRUE(duplicate_warnings(second_read->warnings).empty());
  ASSERT_TRUE(rewrite.has_value()) << rewrite.error().message();
  EXPECT_EQ(duplicate_warnings(rewrite->warnings), one_surplus);
  EXPECT_FALSE(failed.has_value());
  EXPECT_EQ(err, "");
}

// The same statements on a disk-mode copy of the graph give the warnings the graph in memory gives, and the
// copy, its save and its open print nothing.
TEST(DuplicateIdWarnings, ADiskRootReportsThemAsTheGraphInMemory) {
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  testing::run(graph, "CREATE (:T {id: 'a', name: 'x'}), (:T {id: 'a', name: 'y'}), (:T {id: 'b', name: 'z'})");
  ::testing::internal::CaptureStderr();
  {
    tessel::testing::DiskWriteDifferential both(graph);
    both.run("MATCH (n:T {id: 'b'}) RETURN n.name");
    both.run("MATCH (n:T {id: 'b'}) RETURN n.name");
    both.run("CREATE (:T {id: 'b', name: 'w'})");
    both.run("CREATE (:T {id: 'b', name: 'v'}) WITH 1 AS one RETURN one / 0");
    both.reopen();
    both.run("MATCH (n:T {id: 'b'}) RETURN n.name");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
