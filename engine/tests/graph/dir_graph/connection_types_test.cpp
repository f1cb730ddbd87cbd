/*
 * Exercises two jobs on small graphs built in memory: finding out which relationship types a graph
 * has, and merging the endpoint and property types recorded for them. The collecting tests fill
 * the graph first, run collect_graph_connection_types and then read the collected set. Other tests
 * query graph_has_connection_type with nothing collected, so the answer has to come from metadata
 * or from the edges. The recording tests write through the record functions and read the merged
 * entry back through graph_connection_type_metadata. Where a metadata entry without endpoints is
 * needed, the table is written directly through DirGraphBuilder.
 */
#include <gtest/gtest.h>

#include "graph_builder.hpp"
#include "support/param_names.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_edge;
using testing::add_node;
using Dtypes = hashing::FlatHashMap<std::string, std::string>;

TEST(ConnectionTypes, CollectedFromMetadataOnceWithoutScanningEdges) {
  DirGraph g = DirGraph::new_empty();
  const NodeIndex a = add_node(g, "A", Value::int64(1), Value::null());
  add_edge(g, a, a, "LIKES");
  (*DirGraphBuilder::store_tables(g).connection_type_metadata)["KNOWS"] = {};
  // The metadata names KNOWS while the only edge carries LIKES, so the two sources disagree and
  // the result shows which one was used.
  collect_graph_connection_types(g);
  EXPECT_EQ(graph_connection_types(g), (hashing::FlatHashSet<InternedKey>{InternedKey::from_name("KNOWS")}));
  EXPECT_TRUE(graph_has_connection_type(g, "KNOWS"));
  EXPECT_FALSE(graph_has_connection_type(g, "LIKES"));
  (*DirGraphBuilder::store_tables(g).connection_type_metadata)["OTHER"] = {};
  collect_graph_connection_types(g);  // already collected: nothing changes
  // The metadata holds KNOWS and OTHER by now, so a repeated collection would give 2 here.
  EXPECT_EQ(graph_connection_types(g).size(), 1u);
}

TEST(ConnectionTypes, CollectedFromEdgesWithoutMetadata) {
  DirGraph g = DirGraph::new_empty();
  const NodeIndex a = add_node(g, "A", Value::int64(1), Value::null());
  add_edge(g, a, a, "LIKES");
  // The metadata has no entries, which makes collection fall back to the types on the edges.
  collect_graph_connection_types(g);
  EXPECT_EQ(graph_connection_types(g), (hashing::FlatHashSet<InternedKey>{InternedKey::from_name("LIKES")}));
}

TEST(ConnectionTypes, CollectedFromEdgesInSeveralRangesOnSeveralThreads) {
  DirGraph g = DirGraph::new_empty();
  const NodeIndex a = add_node(g, "A", Value::int64(1), Value::null());
  // MIDDLE and LAST each sit on a single edge, number 70,000 and number 139,999. A range that is
  // skipped, or whose partial result is lost when the ranges are merged, therefore shows up as a
  // missing name.
  for (int e = 0; e < 140'000; ++e) add_edge(g, a, a, e == 139'999 ? "LAST" : (e == 70'000 ? "MIDDLE" : "COMMON"));
  collect_graph_connection_types(g, 4);
  EXPECT_EQ(graph_connection_types(g),
            (hashing::FlatHashSet<InternedKey>{InternedKey::from_name("COMMON"), InternedKey::from_name("MIDDLE"),
                                              InternedKey::from_name("LAST")}));
}

// With neither collected types nor metadata, only a type some relationship carries exists: a node type name the
// interner knows is no relationship type, on a graph with relationships or without.
struct UnrecordedTypeCase {
  // Also becomes the suffix of the test's name, so it must be unique within the suite and a valid
  // gtest name.
  const char* name;
  bool with_edge;
  const char* asked;
  bool exists;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failing case would print as a byte dump.
void PrintTo(const UnrecordedTypeCase& c, std::ostream* os) { *os << c.name; }

class UnrecordedConnectionTypes : public ::testing::TestWithParam<UnrecordedTypeCase> {};

TEST_P(UnrecordedConnectionTypes, OnlyARelationshipsTypeExists) {
  const UnrecordedTypeCase& c = GetParam();
  DirGraph g = DirGraph::new_empty();
  const NodeIndex a = add_node(g, "Person", Value::int64(1), Value::null());
  if (c.with_edge) add_edge(g, a, a, "KNOWS");
  // No collection runs before this query, so it tests the fallback and not a lookup in a collected
  // set.
  EXPECT_EQ(graph_has_connection_type(g, c.asked), c.exists);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionTypes, UnrecordedConnectionTypes,
    ::testing::Values(UnrecordedTypeCase{"NodeTypeWithoutRelationships", false, "Person", false},
                      UnrecordedTypeCase{"UnknownNameWithoutRelationships", false, "KNOWS", false},
                      UnrecordedTypeCase{"NodeTypeBesideRelationships", true, "Person", false},
                      UnrecordedTypeCase{"CarriedType", true, "KNOWS", true},
                      UnrecordedTypeCase{"UnknownNameBesideRelationships", true, "LIKES", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionTypes, MetadataAnswersBeforeTheRelationships) {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "Person", Value::int64(1), Value::null());
  (*DirGraphBuilder::store_tables(g).connection_type_metadata)["R"] = {};
  // The graph has no edge and nothing was collected, so R can only be found through its metadata
  // entry.
  EXPECT_TRUE(graph_has_connection_type(g, "R"));
  EXPECT_FALSE(graph_has_connection_type(g, "Person"));
}

TEST(ConnectionTypes, EndpointTypesGrowAndRepeatsChangeNothing) {
  DirGraph g = DirGraph::new_empty();
  record_graph_connection_endpoint_types(g, "R", "A", "B", {});
  // This keeps the handle and not the contents, so the comparison below is one of identity: a
  // rebuilt map with equal contents would fail it.
  const auto recorded = graph_connection_type_metadata(g);
  record_graph_connection_endpoint_types(g, "R", "A", "B", {});
  EXPECT_EQ(graph_connection_type_metadata(g), recorded);  // fast path: not even copied
  // Only the source is new. The sources grow from {A} to {A, C}, while the repeated target B
  // leaves the targets at one element.
  record_graph_connection_endpoint_types(g, "R", "C", "B", {});
  const ConnectionTypeInfo& info = graph_connection_type_metadata(g)->at("R");
  EXPECT_EQ(info.source_types, (hashing::FlatHashSet<std::string>{"A", "C"}));
  EXPECT_EQ(info.target_types, (hashing::FlatHashSet<std::string>{"B"}));
}

TEST(ConnectionTypes, TypesRecordedWithoutEndsAreFilledFromConnectivity) {
  DirGraph g = DirGraph::new_empty();
  const NodeIndex a = add_node(g, "A", Value::int64(1), Value::null());
  const NodeIndex b = add_node(g, "B", Value::int64(2), Value::null());
  add_edge(g, a, b, "OLD");
  (*DirGraphBuilder::store_tables(g).connection_type_metadata)["OLD"] = {};
  // Recording NEW is what triggers the fill for OLD, whose entry is still empty. NEW uses A at
  // both ends, so the B expected among OLD's targets can only come from the edge a to b.
  record_graph_connection_endpoint_types(g, "NEW", "A", "A", {});
  EXPECT_EQ(graph_connection_type_metadata(g)->at("OLD").source_types, (hashing::FlatHashSet<std::string>{"A"}));
  EXPECT_EQ(graph_connection_type_metadata(g)->at("OLD").target_types, (hashing::FlatHashSet<std::string>{"B"}));
}

struct DtypeCase {
  // Order matters: the first type is recorded along with the endpoints and the later ones are
  // merged into it.
  std::vector<const char*> recorded_in_order;
  const char* expected;
};

void PrintTo(const DtypeCase& c, std::ostream* os) { for (const char* d : c.recorded_in_order) *os << d << ' '; }

class ConnectionPropertyDtypes : public ::testing::TestWithParam<DtypeCase> {};

TEST_P(ConnectionPropertyDtypes, MergeAsDocumented) {
  DirGraph g = DirGraph::new_empty();
  bool first = true;
  for (const char* dtype : GetParam().recorded_in_order) {
    if (first) {
      // This call creates the entry for R with its first type for p; the calls in the other branch
      // then merge into that entry, so both ways of recording a property type are covered.
      record_graph_connection_endpoint_types(g, "R", "A", "B", Dtypes{{"p", dtype}});
      first = false;
    } else {
      record_graph_connection_property_type(g, "R", "p", dtype);
    }
  }
  EXPECT_EQ(graph_connection_type_metadata(g)->at("R").property_types.at("p"), GetParam().expected);
}

// Two different known types give mixed, even when both are numeric, and mixed stays mixed. Types
// that differ only in letter case count as equal and keep the first spelling. Null and Unknown
// never displace a known type, while a known type replaces Unknown.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionPropertyDtypes,
                         ::testing::Values(DtypeCase{{"Int64", "Float64"}, "mixed"},
                                           DtypeCase{{"Int64", "String"}, "mixed"},
                                           DtypeCase{{"Int64", "int64"}, "Int64"},
                                           DtypeCase{{"Int64", "Null"}, "Int64"},
                                           DtypeCase{{"Int64", "Unknown"}, "Int64"},
                                           DtypeCase{{"Unknown", "Boolean"}, "Boolean"},
                                           DtypeCase{{"mixed", "String"}, "mixed"}),
    [](const auto& info) {
      std::string name;
      // The separator is added only once the name has content, so {"Int64", "Null"} gives
      // Int64_then_Null.
      for (const char* dtype : info.param.recorded_in_order) name += std::string(name.empty() ? "" : "_then_") + dtype;
      return test_support::gtest_name(name);
    });

}  // namespace
}  // namespace tessel::graph::dir_graph
