/*
 * Hands batches of document edges, keyed by source label, target label and edge type, to
 * add_doc_edges and checks both the returned count and the edges left in the graph.
 */
#include "docs/doc_edges.hpp"

#include <gtest/gtest.h>

#include "docs/doc_graph_fixture.hpp"

namespace vantrel::ingest::docs {
namespace {

using testing::add_labelled;
using testing::DirGraph;
using testing::edge_lines;

TEST(AddDocEdges, EmptyBatchLoadsNothing) {
  DirGraph graph = DirGraph::new_empty();
  auto added = add_doc_edges(graph, {});
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, 0u);
  EXPECT_TRUE(edge_lines(graph).empty());
}

TEST(AddDocEdges, CountsPairsHandedOverAcrossKeys) {
  DirGraph graph = DirGraph::new_empty();
  add_labelled(graph, "Doc", {{"d", "d"}});
  add_labelled(graph, "Function", {{"f", "f"}, {"g", "g"}});
  add_labelled(graph, "Class", {{"C", "C"}});
  DocEdgeBatch batch;
  // Both keys start at Doc node d and differ in target label, so the result has to add up across
  // keys: 2 pairs + 1 pair = 3.
  batch[{"Doc", "Function", "MENTIONS"}] = {{"d", "f"}, {"d", "g"}};
  batch[{"Doc", "Class", "MENTIONS"}] = {{"d", "C"}};
  auto added = add_doc_edges(graph, std::move(batch));
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ(*added, 3u);
  EXPECT_EQ(edge_lines(graph), (std::vector<std::string>{"MENTIONS d -> C", "MENTIONS d -> f", "MENTIONS d -> g"}));
}

}  // namespace
}  // namespace vantrel::ingest::docs
