/*
 * Checks that relationship_write_constraint_type names an edge's connection type only while a
 * relationship constraint exists for that type. One graph goes through the whole test: constraints
 * are added and cleared step by step, and the same two edges, a CALLS and an IMPORTS, are asked
 * again after each step.
 */
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/relationship_write_constraint.hpp"
#include "graph/dir_graph/store_reads.hpp"

#include <gtest/gtest.h>

#include "../languages/cypher/statement/code_graph_fixture.hpp"
#include "../languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::dir_graph {
namespace {

using languages::cypher::statement::testing::build_code_graph;

// Walks the edges until a resolved type name matches. It throws when none does, so a test cannot
// go on with an index that belongs to no such edge.
std::uint32_t first_edge_of(const DirGraph& graph, std::string_view type) {
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next())
    if (graph_interner(graph).resolve(edge->connection_type) == type) return edge->index;
  throw std::runtime_error("no edge");
}

TEST(RelationshipWriteConstraint, NamesTheConnectionTypeOnlyWhenItIsConstrained) {
  DirGraph graph = build_code_graph();
  const std::uint32_t calls = first_edge_of(graph, "CALLS");
  const std::uint32_t imports = first_edge_of(graph, "IMPORTS");
  EXPECT_EQ(relationship_write_constraint_type(graph, calls), std::nullopt);
  // A node constraint under the same name is not the relationship's.
  graph_catalogue_for_write(graph).declare_not_null_constraint("CALLS", "line");
  graph_catalogue_for_write(graph).declare_property_type_constraint("CALLS", "line", schema::PropertyType::Integer);
  EXPECT_EQ(relationship_write_constraint_type(graph, calls), std::nullopt);

  graph_catalogue_for_write(graph).declare_rel_not_null_constraint("CALLS", "line");
  EXPECT_EQ(relationship_write_constraint_type(graph, calls), "CALLS");
  EXPECT_EQ(relationship_write_constraint_type(graph, imports), std::nullopt);

  // Clearing the NOT NULL constraints directly leaves the property type constraint on IMPORTS as
  // the only one, which shows that either kind is enough by itself.
  DirGraphBuilder::catalog(graph).rel_ddl_not_null_constraints.clear();
  graph_catalogue_for_write(graph).declare_rel_property_type_constraint("IMPORTS", "weight", schema::PropertyType::Float);
  EXPECT_EQ(relationship_write_constraint_type(graph, calls), std::nullopt);
  EXPECT_EQ(relationship_write_constraint_type(graph, imports), "IMPORTS");

  ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(graph), imports).has_value());
  // The constraint on IMPORTS is still declared, so the empty answer comes from the vacant edge.
  // An index that was never in use gets the same answer, not an error.
  EXPECT_EQ(relationship_write_constraint_type(graph, imports), std::nullopt);
  EXPECT_EQ(relationship_write_constraint_type(graph, 1'000'000), std::nullopt);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
