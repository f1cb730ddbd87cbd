/*
 * Checks how property, range and composite indexes are declared, looked up and dropped on a small
 * graph, and what the creating and dropping calls report. A fixture fills a fresh graph for each
 * test with a few nodes of one type, and the tests then go through the public index functions.
 * Where those functions don't show enough, the tests reach into the graph's catalog and index
 * registry through DirGraphBuilder, either to set up a state or to see which kind of index holds a
 * key.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_predicates.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/property_index_creation.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph_builder.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;
using testing::names;

// Compared as a whole string with the returned error, so any rewording of the refusal must be made
// here too. The label name is part of the text, which ties the refusal test to a label called Hot.
const char* const kHotRefusal =
    "'Hot' is a secondary label, not a node type: property indexes are keyed by primary type, so this index would "
    "never be consulted. MATCH (n:Hot) already resolves through the secondary-label candidate index; create "
    "property indexes on the nodes' primary type instead.";

class IndexDeclarations : public ::testing::Test {
 protected:
  // Ids 1 to 4 become nodes 0 to 3, the numbers the expected node lists use. Nodes 0 and 1 agree
  // in both properties, node 2 holds a as text, and node 3 has no a at all.
  void SetUp() override {
    add_node(g, "A", Value::int64(1), Value::null(), {{"a", Value::int64(1)}, {"b", Value::int64(2)}});
    add_node(g, "A", Value::int64(2), Value::null(), {{"a", Value::int64(1)}, {"b", Value::int64(2)}});
    add_node(g, "A", Value::int64(3), Value::null(), {{"a", Value::string("1")}, {"b", Value::int64(5)}});
    add_node(g, "A", Value::int64(4), Value::null(), {{"b", Value::int64(9)}});
  }

  // Node 0 keeps its primary type A and gains the label beside it. A failed ASSERT_TRUE leaves
  // only this helper, not the test that called it.
  void make_secondary_label(const char* name) { ASSERT_TRUE(add_node_label(g, 0, graph_intern(g, name))); }

  DirGraph g = DirGraph::new_empty();
};

TEST_F(IndexDeclarations, RangeIndexReturnsItsCountAndAnswersLookups) {
  // The count is of distinct values, not nodes: b holds 2, 2, 5 and 9, which gives 3.
  EXPECT_EQ(create_range_index(g, "A", "b"), 3u);
  const RangeIndex& index = DirGraphBuilder::indexes(g).range_indices.at(PropertyIndexKey{"A", "b"});
  EXPECT_EQ(*index.get(Value::int64(2)), (NodeList{0, 1}));
  // 3 lies between the held values 2 and 5; get matches exactly and answers a null pointer, not a
  // neighbour.
  EXPECT_EQ(index.get(Value::int64(3)), nullptr);
  EXPECT_EQ(create_range_index(g, "A", "missing"), 0u);
}

TEST_F(IndexDeclarations, CompositeIndexIsKeyedByTheSortedNamesWhateverTheRequestOrder) {
  EXPECT_EQ(create_composite_index(g, "A", names({"b", "a"})), 3u);
  EXPECT_TRUE(has_composite_index(g, "A", names({"a", "b"})));
  EXPECT_EQ(lookup_composite_index(g, "A", names({"a", "b"}), std::vector{Value::int64(1), Value::int64(2)}),
            (NodeList{0, 1}));
  // Node 3 has b = 9 and no a, yet pairing 9 with null yields an empty list instead of that node.
  EXPECT_EQ(lookup_composite_index(g, "A", names({"b", "a"}), std::vector{Value::int64(9), Value::null()}), NodeList{});
  EXPECT_TRUE(drop_composite_index(g, "A", names({"b", "a"})));
  EXPECT_FALSE(has_composite_index(g, "A", names({"a", "b"})));
}

TEST_F(IndexDeclarations, PropertyIndexCountsDistinctValuesAndDropLeavesOtherIndexKinds) {
  // Integer 1 twice and the text "1" once: two distinct values.
  EXPECT_EQ(create_property_index(g, "A", "a"), (PropertyIndexBuild{2, false}));
  EXPECT_EQ(*DirGraphBuilder::indexes(g).property_indices.at(PropertyIndexKey{"A", "a"}).get(Value::int64(1)),
            (NodeList{0, 1}));
  create_range_index(g, "A", "a");
  EXPECT_EQ(drop_property_index(g, "A", "a"), true);
  EXPECT_EQ(drop_property_index(g, "A", "a"), false);
  // The range index on the same key still exists here, so it doesn't count as an equality index.
  EXPECT_FALSE(has_equality_index(g, "A", "a"));
  EXPECT_TRUE(DirGraphBuilder::indexes(g).range_indices.contains(PropertyIndexKey{"A", "a"}));
}

TEST_F(IndexDeclarations, DropRunsPendingDeferredBuildsFirst) {
  // Both keys are declared but neither index is built yet. Dropping a can answer true only if the
  // pending builds run first, and that same run leaves b built and the flag cleared.
  DirGraphBuilder::catalog(g).property_index_keys = {{"A", "a"}, {"A", "b"}};
  DirGraphBuilder::indexes(g).defer_index_builds = true;
  EXPECT_EQ(drop_property_index(g, "A", "a"), true);
  EXPECT_FALSE(DirGraphBuilder::indexes(g).defer_index_builds);
  EXPECT_FALSE(has_equality_index(g, "A", "a"));
  EXPECT_TRUE(has_equality_index(g, "A", "b"));
}

TEST_F(IndexDeclarations, SecondaryLabelIsRefusedAndNothingIsCreated) {
  make_secondary_label("Hot");
  EXPECT_EQ(create_single_property_index(g, "Hot", "a"), std::unexpected(std::string(kHotRefusal)));
  EXPECT_EQ(create_property_index(g, "Hot", "a"), std::unexpected(std::string(kHotRefusal)));
  // Covers both refused calls above: neither may leave an empty index behind.
  EXPECT_TRUE(DirGraphBuilder::indexes(g).property_indices.empty());
}

TEST_F(IndexDeclarations, SecondaryLabelThatIsAlsoADeclaredNodeSchemaIsAccepted) {
  make_secondary_label("Hot");
  DirGraphBuilder::catalog(g).schema_definition.emplace().node_schemas["Hot"] = {};
  EXPECT_EQ(secondary_label_index_warning(g, "Hot"), std::nullopt);
  // No node has Hot as its primary type; the schema entry alone lets the index be created.
  ASSERT_TRUE(create_single_property_index(g, "Hot", "a").has_value());
  EXPECT_TRUE(has_equality_index(g, "Hot", "a"));
}

struct OutcomeCase {
  const char* name;
  const char* type;
  bool create_first;
  SinglePropertyIndexOutcome outcome;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class SinglePropertyIndex : public IndexDeclarations, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SinglePropertyIndex, ReportsWhatItFoundAndDid) {
  // Set for each case, so Planned is known without having nodes, while Nowhere stays unknown.
  DirGraphBuilder::catalog(g).schema_definition.emplace().node_schemas["Planned"] = {};
  if (GetParam().create_first) {
    ASSERT_TRUE(create_single_property_index(g, GetParam().type, "a").has_value());
  }
  EXPECT_EQ(create_single_property_index(g, GetParam().type, "a"), GetParam().outcome);
  EXPECT_TRUE(has_equality_index(g, GetParam().type, "a"));
}

// A disk-mode graph declares the index as the graph in memory does, and the index answers its lookups.
TEST_F(IndexDeclarations, ADiskModeGraphDeclaresAnIndexAsTheGraphInMemory) {
  const auto disk = tessel::testing::disk_mode_graph(g);
  ASSERT_EQ(graph_backend(*disk.graph).kind(), storage::BackendKind::Disk);
  EXPECT_EQ(create_single_property_index(*disk.graph, "A", "a"),
            (SinglePropertyIndexOutcome{std::nullopt, false, true, true, true}));
  EXPECT_EQ(*DirGraphBuilder::indexes(*disk.graph).property_indices.at(PropertyIndexKey{"A", "a"}).get(Value::int64(1)),
            (NodeList{0, 1}));
  // Only the third field changes, from true to false, because the index was already there.
  EXPECT_EQ(create_single_property_index(*disk.graph, "A", "a"),
            (SinglePropertyIndexOutcome{std::nullopt, false, false, true, true}));
}

// Fields: bundle note, persistent, was absent, exists now, type known.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinglePropertyIndex,
    ::testing::Values(OutcomeCase{"TypeWithNodes", "A", false, {std::nullopt, false, true, true, true}},
                      OutcomeCase{"UnknownType", "Nowhere", false, {std::nullopt, false, true, true, false}},
                      OutcomeCase{"TypeKnownOnlyBySchema", "Planned", false, {std::nullopt, false, true, true, true}},
                      OutcomeCase{"CreatedTwice", "A", true, {std::nullopt, false, false, true, true}}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::dir_graph
