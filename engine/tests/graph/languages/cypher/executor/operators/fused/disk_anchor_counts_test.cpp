/*
 * Checks AnchorCounter on a graph reopened in disk mode against the same counter on the graph in
 * memory, for six one-hop patterns anchored at x. Each pattern runs twice: once comparing the
 * counts of three anchors, once with a deadline already passed, where opening the counter must
 * fail. The expected numbers come from the in-memory counter, so a fault common to both would not
 * show here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_anchor_counts.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"

// A fused count over many anchors reads one count table; on a disk root that table is counted afresh from the
// endpoint records, under the statement's deadline.
namespace tessel::graph::languages::cypher::statement::testing::disk_anchor_counts {
namespace {

// a -K-> b twice, a -K-> c, c -K-> c, b -L-> a, and K both ways between b and an M node.
DirGraph anchor_graph() {
  // K relationships out of a, b and c number 3, 1 and 1; those coming in number 0, 3 and 2. The
  // self-loop on c counts once in each direction. With the far end limited to M, only b keeps a
  // count, 1 each way; the L relationship must never add to a.
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_write(graph,
                             "CREATE (a:N {id: 'a'}), (b:N {id: 'b'}), (c:N {id: 'c'}), (m:M {id: 'm'}), "
                             "(a)-[:K]->(b), (a)-[:K]->(b), (a)-[:K]->(c), (c)-[:K]->(c), (b)-[:L]->(a), "
                             "(m)-[:K]->(b), (b)-[:K]->(m)");
  return graph;
}

// Takes no graph, so one plan serves both the memory and the disk executor. A parse error throws
// and fails the test with the parser's message.
Plan plan_as_written(const std::string& text) {
  auto query = parse_statement(text);
  if (!query) throw std::runtime_error(query.error().message());
  return plan_of_statement(std::move(*query));
}

// The reference points into the plan, which must outlive it; the first step has to be a required
// match.
const Pattern& first_pattern(const Plan& plan) { return plan.steps.front().kept_required_match()->patterns.front(); }

// As many anchors as relationships: the table pays for itself.
constexpr std::uint64_t kManyAnchors = 1000;

struct AnchorCase {
  std::string name;
  std::string pattern;
};
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class DiskAnchorCounts : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(DiskAnchorCounts, ReadTheTableTheGraphInMemoryGives) {
  const DirGraph memory = anchor_graph();
  const tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(memory);
  const Plan plan = plan_as_written("MATCH " + GetParam().pattern + " RETURN count(*)");
  const executor::CypherExecutor in_memory = read_executor(memory, kNoParams);
  const executor::CypherExecutor on_disk = read_executor(*disk.graph, kNoParams);
  const auto want = AnchorCounter::open(in_memory, first_pattern(plan), {}, "x", std::nullopt, false, kManyAnchors);
  const auto got = AnchorCounter::open(on_disk, first_pattern(plan), {}, "x", std::nullopt, false, kManyAnchors);
  ASSERT_TRUE(want.has_value()) << want.error();
  ASSERT_TRUE(got.has_value()) << got.error();
  // Without this check the counts could agree even if no table had been built, and the comparison
  // would say nothing about the table.
  ASSERT_NE(got->table(), nullptr);
  for (const char* id : {"a", "b", "c"}) {
    // The node is looked up by id in each graph separately, so the test does not rely on both
    // giving it the same index.
    const auto counted_in_memory = want->count(node_of(memory, "N", id));
    const auto counted_on_disk = got->count(node_of(*disk.graph, "N", id));
    ASSERT_TRUE(counted_in_memory.has_value() && counted_on_disk.has_value());
    EXPECT_EQ(*counted_on_disk, *counted_in_memory) << id;
  }
}

TEST_P(DiskAnchorCounts, StopAtAPassedDeadlineWithTheTimeoutText) {
  const tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(anchor_graph());
  const Plan plan = plan_as_written("MATCH " + GetParam().pattern + " RETURN count(*)");
  executor::CypherExecutor ex = read_executor(*disk.graph, kNoParams);
  // One second in the past, so the deadline has already expired when open starts and the outcome
  // does not depend on how fast the count runs.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto opened = AnchorCounter::open(ex, first_pattern(plan), {}, "x", std::nullopt, false, kManyAnchors);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), executor::kQueryTimedOutText);
}

INSTANTIATE_TEST_SUITE_P(Directions, DiskAnchorCounts,
                         ::testing::Values(AnchorCase{"Outgoing", "(x)-[:K]->(y)"},
                                           AnchorCase{"Incoming", "(x)<-[:K]-(y)"},
                                           AnchorCase{"OutgoingToALabel", "(x)-[:K]->(y:N)"},
                                           AnchorCase{"OutgoingToTheOtherLabel", "(x)-[:K]->(y:M)"},
                                           AnchorCase{"IncomingFromALabel", "(x)<-[:K]-(y:N)"},
                                           AnchorCase{"IncomingFromTheOtherLabel", "(x)<-[:K]-(y:M)"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing::disk_anchor_counts
