/*
 * Sends node batches, connection batches and graph merges into graphs that carry relationship
 * rules, and checks what the enforcement level does to each. At Error, a broken rule fails the
 * call and the graph must equal its earlier state; at Warn, the write stays and the finding is
 * added to the report. The tests build their data first and compare text snapshots taken around
 * the call. One test runs without rules, to show that the entry points then leave the change
 * tracking untouched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "edge_fixture.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/mutation/graph_extension.hpp"
#include "graph/ontology/ontology_store.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::mutation {
namespace {

using ontology::Enforcement;
using testing::frame;
using testing::i;
using testing::Row;

// The store is moved into a shared pointer to const, so a test has to finish filling it in before
// this call.
void declare(DirGraph& g, ontology::OntologyStore store) {
  dir_graph::install_graph_ontology(g, std::make_shared<const ontology::OntologyStore>(std::move(store)));
}

ontology::OntologyStore symmetric_knows(Enforcement level) {
  ontology::OntologyStore store;
  store.relationships["KNOWS"].symmetric = true;
  store.relationships["KNOWS"].enforcement = level;
  return store;
}

// Nodes 1, 2 and 3, with KNOWS both ways between 1 and 2. The data already satisfies the symmetric
// rule, so a finding in a later call comes from what that call adds. The rule is installed last,
// which keeps it out of the setup writes.
DirGraph people(Enforcement level) {
  DirGraph g = DirGraph::new_empty();
  EXPECT_TRUE(add_nodes(g, frame({"id"}, {Row{i(1)}, Row{i(2)}, Row{i(3)}}), "P", "id"));
  EXPECT_TRUE(add_connections(g, frame({"a", "b"}, {Row{i(1), i(2)}, Row{i(2), i(1)}}), "KNOWS", "P", "a", "P", "b"));
  declare(g, symmetric_knows(level));
  return g;
}

// Names types but no node ids, so the batch test and the merge test can expect the same text.
const char* kRefusal =
    "ontology violation (symmetric): 'KNOWS' from a 'P' node to a 'P' node has no reverse 'KNOWS' back "
    "(enforcement: error)";

// An error-level rule broken by the batch refuses it, and the graph is as it was, new endpoint included.
TEST(OntologyWriteGuard, RefusedConnectionBatchLeavesTheGraphAsItWas) {
  DirGraph g = people(Enforcement::Error);
  const std::string before = testing::graph_state_with_edges(g);
  // Neither row has its reverse: 3 to 1 lacks 1 to 3, and 1 to 9 lacks 9 to 1. Id 9 is not among
  // the nodes of people().
  const auto result =
      add_connections(g, frame({"a", "b"}, {Row{i(3), i(1)}, Row{i(1), i(9)}}), "KNOWS", "P", "a", "P", "b");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kRefusal);
  EXPECT_EQ(testing::graph_state_with_edges(g), before);
  // The refusal is also kept on the graph itself, where it can be read after the call has
  // returned.
  ASSERT_TRUE(dir_graph::graph_last_violation_slot(g).has_value());
  EXPECT_EQ(dir_graph::graph_last_violation_slot(g)->message, kRefusal);
}

// Accepts any error text; what counts here is that the state is unchanged after the failure.
TEST(OntologyWriteGuard, FailedBatchUnderRulesLeavesTheGraphAsItWas) {
  DirGraph g = people(Enforcement::Error);
  const std::string before = testing::graph_state_with_edges(g);
  const auto result = add_connections(g, frame({"a", "b"}, {Row{i(3), i(2)}}), "KNOWS", "P", "a", "P", "b",
                                      std::nullopt, std::nullopt, "merge");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(testing::graph_state_with_edges(g), before);
}

TEST(OntologyWriteGuard, BatchThatKeepsTheRuleIsWritten) {
  DirGraph g = people(Enforcement::Error);
  // The first row alone would break the rule, and the second supplies its reverse. The batch
  // passes only if it is judged as a whole and not row by row.
  const auto report = add_connections(g, frame({"a", "b"}, {Row{i(3), i(1)}, Row{i(1), i(3)}}), "KNOWS", "P", "a",
                                      "P", "b");
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->connections_created, 2u);
  EXPECT_TRUE(report->diagnostics.empty());
}

TEST(OntologyWriteGuard, WarnLevelFindingsBecomeDiagnostics) {
  DirGraph g = people(Enforcement::Warn);
  const auto report =
      add_connections(g, frame({"a", "b"}, {Row{i(3), i(1)}, Row{i(3), i(2)}}), "KNOWS", "P", "a", "P", "b");
  ASSERT_TRUE(report.has_value()) << report.error();
  // Both new rows lack a reverse, and they are reported as one line with a count of 2, not one
  // line each.
  const std::string line = "ontology warning (symmetric): 2 'KNOWS' relationships without their reverse (enforcement: warn)";
  EXPECT_EQ(report->diagnostics,
            (std::vector<RecordedDiagnostic>{{DiagnosticGroup::DataQuality, "ontology_warning", line}}));
  EXPECT_EQ(report->diagnostic_messages.back(), line);
  // Two edges from people() plus the two from the batch: a warning does not hold back the write.
  EXPECT_EQ(testing::edge_lines(g).size(), 4u);
}

// The rule is declared before the graph has any Person. Adding nodes alone can break it, since
// both arrive without an outgoing HAS.
TEST(OntologyWriteGuard, NodeBatchWarnsAboutMissingRequiredRelationships) {
  DirGraph g = DirGraph::new_empty();
  ontology::OntologyStore store;
  store.relationships["HAS"].domain = "Person";
  store.relationships["HAS"].required = true;
  store.relationships["HAS"].enforcement = Enforcement::Warn;
  declare(g, std::move(store));
  const auto report = add_nodes(g, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "Person", "id");
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->diagnostics,
            (std::vector<RecordedDiagnostic>{
                {DiagnosticGroup::DataQuality, "ontology_warning",
                 "ontology warning (required_relationship): 2 nodes without the required outgoing 'HAS' relationship "
                 "(enforcement: warn)"}}));
  EXPECT_EQ(testing::node_count_of_type_list(g, "Person"), 2u);
}

// Without relationship rules the entry points leave the pending change lists alone.
TEST(OntologyWriteGuard, WithoutRulesNothingIsChecked) {
  DirGraph g = DirGraph::new_empty();
  // A marker planted in the pending list. Had add_nodes cleared the list or appended its new node,
  // the final comparison with {42} would fail.
  DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes = {42};
  const auto report = add_nodes(g, frame({"id"}, {Row{i(1)}}), "Person", "id");
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_TRUE(report->diagnostics.empty());
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes, std::vector<dir_graph::NodeIndex>{42});
}

TEST(OntologyWriteGuard, RefusedMergeLeavesTheTargetAsItWas) {
  DirGraph target = people(Enforcement::Error);
  DirGraph source = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(source, frame({"id"}, {Row{i(3)}, Row{i(4)}}), "P", "id"));
  ASSERT_TRUE(add_connections(source, frame({"a", "b"}, {Row{i(3), i(4)}}), "KNOWS", "P", "a", "P", "b"));
  const std::string before = testing::graph_state_with_edges(target);
  // The source has no rules of its own, so the target's rule decides. Its edge from 3 to 4 has no
  // way back, and node 4 must not remain in the target either.
  const auto result = extend_guarded(target, source);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kRefusal);
  EXPECT_EQ(testing::graph_state_with_edges(target), before);
}

TEST(OntologyWriteGuard, MergeWarningsFollowTheDiagnosticMessages) {
  DirGraph target = people(Enforcement::Warn);
  DirGraph source = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(source, frame({"id"}, {Row{i(3)}, Row{i(4)}}), "P", "id"));
  ASSERT_TRUE(add_connections(source, frame({"a", "b"}, {Row{i(3), i(4)}}), "KNOWS", "P", "a", "P", "b"));
  const auto report = extend_guarded(target, source);
  ASSERT_TRUE(report.has_value()) << report.error();
  ASSERT_FALSE(report->diagnostic_messages.empty());
  // The count is 1 because the target's own pair between 1 and 2 is complete. The warning must be
  // the last message, after any others the merge reports.
  EXPECT_EQ(report->diagnostic_messages.back(),
            "ontology warning (symmetric): 1 'KNOWS' relationship without their reverse (enforcement: warn)");
}

}  // namespace
}  // namespace tessel::graph::mutation
