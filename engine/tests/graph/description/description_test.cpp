/*
 * Checks the text description of a graph from its parts up to the whole document. The first
 * sections test the counting behind it: size tiers, property statistics, capability flags,
 * connection summaries and type profiles. Later ones test the writers, the choices made by
 * describe, type search, relationship detail, hints, extensions and the ontology, with several
 * results compared against Cypher queries on the same graph. The helpers near the top create the
 * nodes that nearly every test starts from, and the ids they assign are what the tests use to look
 * nodes up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../languages/cypher/statement/code_graph_fixture.hpp"
#include "../languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/description/census.hpp"
#include "graph/description/connections.hpp"
#include "graph/description/cypher_help.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/exploration_hints.hpp"
#include "graph/description/extensions_section.hpp"
#include "graph/description/node_type_profile.hpp"
#include "graph/description/ontology_section.hpp"
#include "graph/description/property_stats.hpp"
#include "graph/description/schema_overview.hpp"
#include "graph/description/section_writers.hpp"
#include "graph/description/type_tags.hpp"
#include "graph/description/value_samples.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_writes.hpp"
#include "support/temp_dir.hpp"
#include "support/type_tables.hpp"
#include "support/valid_time_declarations.hpp"

namespace tessel::graph::description {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;
using languages::cypher::statement::testing::add_edge;
using languages::cypher::statement::testing::build_code_graph;
using languages::cypher::statement::testing::code_graph_with_endpoints;
using languages::cypher::statement::testing::frame_of;
using languages::cypher::statement::testing::node_of;
using languages::cypher::statement::testing::rows_of;

// Nodes of `type` with the given columns per row; ids "<type>:0", ... unless the first column is "id".
void add_nodes(DirGraph& graph, const std::string& type, std::vector<std::string> columns,
               std::vector<std::vector<Value>> rows) {
  // Only the front column is examined, so a caller that brings its own ids must put them first.
  // Otherwise an id column is inserted at the front of the header and of every row, which keeps
  // the two aligned.
  if (columns.empty() || columns.front() != "id") {
    columns.insert(columns.begin(), "id");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The second row of type Person becomes "Person:1". The number starts again at 0 in each
      // call, so a second batch for the same type needs explicit ids to create new nodes.
      rows[i].insert(rows[i].begin(), Value::string(type + ":" + std::to_string(i)));
    }
  }
  auto added = mutation::add_nodes_batch(graph, frame_of(std::move(columns), std::move(rows)), type, "id",
                                         std::nullopt, std::nullopt);
  // An ASSERT needs a function returning void, and it leaves only this helper. The calling test
  // runs on after a failure.
  ASSERT_TRUE(added.has_value()) << added.error();
}

void add_plain_nodes(DirGraph& graph, const std::string& type, std::size_t n) {
  // Passes n empty rows and no columns, so every node ends up with nothing but its generated id.
  add_nodes(graph, type, {}, std::vector<std::vector<Value>>(n));
}

// Type-index entries alone decide the tier; one node id per type is enough.
DirGraph graph_with_type_entries(std::size_t types) {
  DirGraph graph = DirGraph::new_empty();
  for (std::size_t i = 0; i < types; ++i) {
    storage::disk::type_indices_push(graph_type_indices_for_write(graph), "T" + std::to_string(i), static_cast<std::uint32_t>(i));
  }
  return graph;
}

std::string xml_unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto rest = text.substr(i);
    // Each branch advances by the entity's length less one, because the loop adds the last step:
    // "&amp;" is five characters, so i grows by 4. The text is read once and the output is not
    // read again, so "&amp;lt;" gives "&lt;" and not "<".
    if (rest.starts_with("&amp;")) { out += '&'; i += 4; }
    else if (rest.starts_with("&#10;")) { out += '\n'; i += 4; }
    else if (rest.starts_with("&#13;")) { out += '\r'; i += 4; }
    else if (rest.starts_with("&lt;")) { out += '<'; i += 3; }
    else if (rest.starts_with("&gt;")) { out += '>'; i += 3; }
    else if (rest.starts_with("&quot;")) { out += '"'; i += 5; }
    else out += text[i];
  }
  return out;
}

// ---- size tier and core types ----

struct TierCase {
  std::size_t types;
  std::uint8_t tier;
};
void PrintTo(const TierCase& c, std::ostream* os) { *os << c.types << " types"; }
class SizeTier : public ::testing::TestWithParam<TierCase> {};
TEST_P(SizeTier, FollowsTheCoreTypeCount) {
  // The expected numbers are tiers 0 to 3; the graph has type-index entries but no nodes, which
  // the tier does not need.
  EXPECT_EQ(graph_size_tier(graph_with_type_entries(GetParam().types)), GetParam().tier);
}
// Each limit is tested on both sides: 15 core types are still tier 0 and 16 are tier 1, 200 and
// 201 part tiers 1 and 2, and 5,000 and 5,001 part tiers 2 and 3.
INSTANTIATE_TEST_SUITE_P(Boundaries, SizeTier,
                         ::testing::Values(TierCase{0, 0}, TierCase{15, 0}, TierCase{16, 1}, TierCase{200, 1},
                                           TierCase{201, 2}, TierCase{5'000, 2}, TierCase{5'001, 3}));

TEST(SizeTierCensus, SupportingTypesAndRecordTypesAreNotCounted) {
  DirGraph graph = graph_with_type_entries(10'001);
  dir_graph::TypeNameMapping parents;
  // Gives every type but T0 the parent T0. Of 10,001 types only one is then a core type, so a
  // graph that would be in the top tier falls to tier 0.
  for (std::size_t i = 1; i <= 10'000; ++i) parents.emplace("T" + std::to_string(i), "T0");
  tessel::testing::install_parent_types(graph, std::move(parents));
  EXPECT_EQ(graph_size_tier(graph), 0);

  // A graph holding nothing but skill and recipe records counts as empty, both for the tier and
  // for the visible nodes.
  DirGraph records = DirGraph::new_empty();
  add_plain_nodes(records, "TesselSkill", 3);
  add_plain_nodes(records, "TesselRecipe", 2);
  EXPECT_EQ(graph_size_tier(records), 0);
  EXPECT_EQ(visible_node_count(records), 0u);
}

TEST(SizeTierCensus, VisibleCountHidesOnlyTheRecordTypes) {
  DirGraph graph = DirGraph::new_empty();
  add_plain_nodes(graph, "Function", 20);
  add_plain_nodes(graph, "Helper", 5);
  add_plain_nodes(graph, "TesselSkill", 5);
  tessel::testing::install_parent_types(graph, {{"Helper", "Function"}});
  // 20 functions and 5 helpers are visible; the 5 skill records are not. A supporting type
  // therefore still counts here although it does not count as a core type.
  EXPECT_EQ(visible_node_count(graph), 25u);
  const auto entries = storage::disk::type_indices_entries(graph_type_indices(graph));
  std::vector<TypeCount> core;
  for (const auto& entry : entries) {
    // core_type_count gives no value for Helper, which has a parent, nor for the record type, so
    // Function is all that is collected.
    if (auto counted = core_type_count(graph, entry)) core.push_back(*counted);
  }
  EXPECT_EQ(core, (std::vector<TypeCount>{{"Function", 20}}));
  // With Function excluded as well, no entry of the index is left that qualifies.
  hashing::FlatHashSet<std::string> excluded{"Function"};
  for (const auto& entry : entries) EXPECT_FALSE(core_type_count_excluding(graph, excluded, entry).has_value());
}

// A needle and the type names it should admit, in byte order, since the test sorts what it finds
// before comparing.
struct NeedleCase {
  const char* needle;
  std::vector<std::string> admitted;
};
void PrintTo(const NeedleCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.needle); }
class CoreTypeMatching : public ::testing::TestWithParam<NeedleCase> {};
// The type name is lowered before the search but the needle is taken as it is, so "User" finds
// nothing while "user" finds AppUser and USERS. The empty needle admits every type except the
// record type. Only ASCII letters are lowered.
TEST_P(CoreTypeMatching, FoldsOnlyTheNameAndOnlyAscii) {
  DirGraph graph = DirGraph::new_empty();
  for (const char* type : {"AppUser", "USERS", "Order", "TesselSkill", "ÜserX"}) add_plain_nodes(graph, type, 1);
  std::vector<std::string> admitted;
  for (const auto& entry : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    if (auto counted = core_type_count_matching(graph, GetParam().needle, entry)) admitted.push_back(counted->first);
  }
  // The order of the type-index entries is not part of this check, so the names are sorted. The
  // name that starts with a non-ASCII letter sorts last by its bytes.
  std::sort(admitted.begin(), admitted.end());
  EXPECT_EQ(admitted, GetParam().admitted);
}
INSTANTIATE_TEST_SUITE_P(Needles, CoreTypeMatching,
                         ::testing::Values(NeedleCase{"user", {"AppUser", "USERS"}}, NeedleCase{"User", {}},
                                           NeedleCase{"", {"AppUser", "Order", "USERS", "ÜserX"}},
                                           NeedleCase{"appusers", {}}, NeedleCase{"userx", {}}));

// ---- compact values and distinct values ----

struct CompactCase {
  Value value;
  bool truncate;
  std::uint64_t max_chars;
  std::string text;
};
void PrintTo(const CompactCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }
class CompactValueText : public ::testing::TestWithParam<CompactCase> {};
TEST_P(CompactValueText, WritesTheShortForm) {
  // All three arguments come from the row; the rows that do not truncate mostly pass a limit of 0,
  // which then has no effect.
  EXPECT_EQ(compact_value_text(GetParam().value, GetParam().truncate, GetParam().max_chars), GetParam().text);
}
// When truncating, the three dots count towards the limit: with 8 allowed, "abcdefghij" keeps five
// letters. A limit of 3 leaves no room for a letter and the text stays whole. The limit counts
// characters, not bytes, so ten accented letters fit into 10 and eleven become seven plus dots.
// Whole floats lose their fraction, null gives an empty text, and the seconds 3661 read as
// 01:01:01. Nanoseconds appear only when they are not zero.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CompactValueText,
    ::testing::Values(
        CompactCase{Value::string("abcdefghij"), true, 8, "abcde..."},
        CompactCase{Value::string("abcdefghij"), true, 3, "abcdefghij"},
        CompactCase{Value::string("abcdefghij"), false, 8, "abcdefghij"},
        CompactCase{Value::string("éééééééééé"), true, 10, "éééééééééé"},
        CompactCase{Value::string("ééééééééééé"), true, 10, "ééééééé..."},
        CompactCase{Value::int64(-42), false, 0, "-42"}, CompactCase{Value::float64(3.0), false, 0, "3"},
        CompactCase{Value::float64(0.1), false, 0, "0.1"},
        CompactCase{Value::float64(std::numeric_limits<double>::quiet_NaN()), false, 0, "NaN"},
        CompactCase{Value::float64(-std::numeric_limits<double>::infinity()), false, 0, "-inf"},
        CompactCase{Value::boolean(true), false, 0, "true"},
        CompactCase{Value::date(*datatypes::date_from_ymd(2024, 3, 1)), false, 0, "2024-03-01"},
        CompactCase{Value::point(1.5, -2.0), false, 0, "(1.5,-2)"}, CompactCase{Value::null(), false, 0, ""},
        CompactCase{Value::node_ref(42), false, 0, "node#42"},
        CompactCase{Value::duration({1, 2, 3, 0}), false, 0, "dur(M=1,D=2,S=3)"},
        CompactCase{Value::duration({1, 2, 3, 5}), false, 0, "dur(M=1,D=2,S=3,N=5)"},
        CompactCase{Value::timestamp({*datatypes::date_from_ymd(2024, 3, 1), 3661, 0}), false, 0,
                    "2024-03-01 01:01:01"},
        CompactCase{Value::timestamp({*datatypes::date_from_ymd(2024, 3, 1), 3661, 500'000'000}), false, 0,
                    "2024-03-01 01:01:01.500"}));

TEST(DistinctPropertyValues, StopsAtOneHundredTextsAndReadsAPairOnce) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  // 250 different ranks are far more than the 100 texts the reader collects, so the cut is certain
  // to apply.
  for (int i = 0; i < 250; ++i) rows.push_back({Value::int64(i)});
  add_nodes(graph, "Item", {"rank"}, rows);
  // One batch per kind: a batch column holds one kind.
  add_nodes(graph, "Mixed", {"code"}, {{Value::int64(1)}});
  add_nodes(graph, "Mixed", {"id", "code"}, {{Value::string("m1"), Value::string("1")}, {Value::string("m2"), Value::null()}});
  add_nodes(graph, "Mixed", {"id", "code"}, {{Value::string("m3"), Value::boolean(true)}});
  DistinctValueCache cache;
  distinct_property_values(cache, graph, "Item", "rank");
  ASSERT_TRUE(cache.at({"Item", "rank"}).has_value());
  // Exactly 100 texts are kept. A caller that finds this many cannot tell from the set how many
  // more exist.
  EXPECT_EQ(cache.at({"Item", "rank"})->size(), 100u);
  // A second call must not read again: a marker planted in the entry survives.
  cache.at({"Item", "rank"})->insert("marker");
  distinct_property_values(cache, graph, "Item", "rank");
  // The planted text is not a value of any node, so a second reading that rebuilt the set would
  // have lost it.
  EXPECT_TRUE(cache.at({"Item", "rank"})->contains("marker"));

  distinct_property_values(cache, graph, "Mixed", "code");
  // The integer 1 and the string "1" give the same text and count once, and the null adds nothing.
  // A boolean gets a form of its own, so it cannot be mistaken for the string "true".
  EXPECT_EQ(*cache.at({"Mixed", "code"}), (hashing::FlatHashSet<std::string>{"1", "Boolean(true)"}));
  distinct_property_values(cache, graph, "Item", "missing");
  distinct_property_values(cache, graph, "NoSuchType", "rank");
  // A missing property and an unknown type both leave an entry in the cache, but an empty one, so
  // the pair is recorded as asked and found to have nothing.
  EXPECT_FALSE(cache.at({"Item", "missing"}).has_value());
  EXPECT_FALSE(cache.at({"NoSuchType", "rank"}).has_value());
}

// ---- property statistics ----

const PropertyStatsRow& row_named(const std::vector<PropertyStatsRow>& rows, std::string_view name) {
  // Returns a reference into the given vector, which must outlive it. A missing name throws, so
  // the test stops with the name in its message and no invented row is compared.
  for (const auto& row : rows) {
    if (row.name == name) return row;
  }
  throw std::runtime_error("no row " + std::string(name));
}

TEST(PropertyStatistics, ListsFewValuesSamplesManyAndOrdersRows) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 40; ++i) {
    // Every third ticket, starting at number 1, is closed and the others are open, which gives two
    // values in an order unlike the sorted one expected below.
    const char* status = i % 3 == 1 ? "closed" : "open";
    rows.push_back({Value::string(status), Value::int64(i), Value::int64(i),
                    Value::float64(std::numeric_limits<double>::quiet_NaN())});
  }
  add_nodes(graph, "Ticket", {"status", "number", "blend", "ratio"}, rows);
  // The blend of one more node is a string: a second batch, since a batch column holds one kind.
  add_nodes(graph, "Ticket", {"id", "blend"}, {{Value::string("Ticket:40"), Value::string("x")}});
  // 15 is the largest number of distinct values that a row may list. With 41 nodes the count is
  // exact here, apart from the distinct figure of a property that has more values than that.
  auto stats = node_type_property_stats(graph, "Ticket", 15, false, 200);
  ASSERT_TRUE(stats.has_value()) << stats.error();
  std::vector<std::string> names;
  for (const auto& row : *stats) names.push_back(row.name);
  // The built-in type, title and id come first in this fixed order; the other properties follow in
  // byte order and not in the order of their columns.
  EXPECT_EQ(names, (std::vector<std::string>{"type", "title", "id", "blend", "number", "ratio", "status"}));
  // The type row has one value, the type's own name, and its count covers all 41 nodes, including
  // the one added in the second batch.
  EXPECT_EQ(stats->front(), (PropertyStatsRow{"type", "str", std::vector<Value>{Value::string("Ticket")}, std::nullopt,
                                              41, 1, false}));
  const auto& status = row_named(*stats, "status");
  EXPECT_EQ(status.count, 40u);  // the 41st node has no status
  EXPECT_EQ(status.distinct, 2u);
  EXPECT_EQ(status.values, (std::vector<Value>{Value::string("closed"), Value::string("open")}));
  EXPECT_FALSE(status.sample.has_value());
  EXPECT_FALSE(status.approximate);
  const auto& number = row_named(*stats, "number");
  // The numbers run from 0 to 39, but counting stops at 16, one more than may be listed. That is
  // enough to know the list is too long, so the row shows a sample and is marked approximate.
  EXPECT_EQ(number.distinct, 16u);
  EXPECT_FALSE(number.values.has_value());
  ASSERT_TRUE(number.sample.has_value());
  EXPECT_TRUE(number.approximate);
  // The integers of the first batch and the string of the second share the property name, which
  // makes its kind mixed.
  EXPECT_EQ(row_named(*stats, "blend").kind, "mixed");
  const auto& ratio = row_named(*stats, "ratio");
  // A NaN is treated like a missing value: 40 nodes hold one, yet the count is 0 and there is
  // neither a list nor a sample.
  EXPECT_EQ(ratio.count, 0u);
  EXPECT_EQ(ratio.distinct, 0u);
  EXPECT_FALSE(ratio.values.has_value());
  EXPECT_FALSE(ratio.sample.has_value());

  // A limit of 0 turns the value lists off but not the counting: number now has its exact 40
  // distinct values. The type row is skipped because it is handled apart from the limit.
  auto unbounded = node_type_property_stats(graph, "Ticket", 0, false, 200);
  ASSERT_TRUE(unbounded.has_value());
  for (const auto& row : *unbounded) {
    if (row.name == "type") continue;
    EXPECT_FALSE(row.values.has_value()) << row.name;
    // A sample must be there exactly when at least one value was counted, so ratio with its count
    // of 0 has none.
    EXPECT_EQ(row.sample.has_value(), row.count > 0) << row.name;
  }
  EXPECT_EQ(row_named(*unbounded, "number").distinct, 40u);
}

TEST(PropertyStatistics, ScalesASampleAndRefusesAnUnknownType) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  // The property once is set on the first node only and always on all 1,000, so the two show what
  // scaling does to a rare and to a common property.
  for (int i = 0; i < 1'000; ++i) rows.push_back({Value::int64(1), i == 0 ? Value::boolean(true) : Value::null()});
  add_nodes(graph, "Big", {"always", "once"}, rows);
  auto stats = node_type_property_stats(graph, "Big", 15, true, 200);
  ASSERT_TRUE(stats.has_value());
  // All 200 sampled nodes have the property, and 200 times 5 gives back 1,000. The figure is right
  // here but is still marked approximate because it was scaled.
  EXPECT_EQ(row_named(*stats, "always").count, 1'000u);
  EXPECT_TRUE(row_named(*stats, "always").approximate);
  // Position 0 is sampled; one of 200 sampled nodes stands for 5 of 1,000.
  EXPECT_EQ(row_named(*stats, "once").count, 5u);
  EXPECT_EQ(node_type_property_stats(graph, "Nope", 15, false, 200).error(), "Node type 'Nope' not found");
  // The product is rounded to the nearest whole number: 15.0003 gives 15 and 2.5 gives 3. A
  // product too large for 64 bits stops at the largest value and does not wrap around.
  EXPECT_EQ(scaled_count(3, 5.0001), 15u);
  EXPECT_EQ(scaled_count(1, 2.5), 3u);
  EXPECT_EQ(scaled_count(2, 1e30), std::numeric_limits<std::uint64_t>::max());
}

// ---- capability flags and tags ----

struct TagCase {
  std::uint64_t nodes, properties;
  TypeCapabilities flags;
  std::string tag;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << "nodes=" << c.nodes << " properties=" << c.properties; }
class CompactTypeTag : public ::testing::TestWithParam<TagCase> {};
TEST_P(CompactTypeTag, ClassesSizeWidthAndCapabilities) {
  // The type name is the same in all rows, so only the classes and the capability suffix differ.
  EXPECT_EQ(compact_type_tag("Name", GetParam().nodes, GetParam().properties, GetParam().flags), GetParam().tag);
}
// The first class comes from the node count and the second from the property count, each tested at
// its edges: 9 and 10, 99 and 100, 9,999 and 10,000 nodes; 3 and 4, 8 and 9, 30 and 31 properties.
// Capabilities that are set follow after the two classes in a fixed order, and those that are not
// set leave no trace.
INSTANTIATE_TEST_SUITE_P(
    Classes, CompactTypeTag,
    ::testing::Values(TagCase{5, 2, {}, "Name[vs,vl]"}, TagCase{12'000, 40, {true, false, false, true}, "Name[vl,vh,ts,vec]"},
                      TagCase{9, 3, {}, "Name[vs,vl]"}, TagCase{10, 4, {}, "Name[s,l]"}, TagCase{99, 8, {}, "Name[s,l]"},
                      TagCase{100, 9, {}, "Name[m,m]"}, TagCase{9'999, 30, {}, "Name[l,h]"},
                      TagCase{10'000, 31, {}, "Name[vl,vh]"},
                      TagCase{1, 1, {true, true, true, true}, "Name[vs,vl,ts,geo,loc,vec]"}));

TEST(TypeCapabilityFlags, ReadsConfigurationsMetadataAndFoldsIntoParents) {
  DirGraph graph = DirGraph::new_empty();
  for (const char* type : {"Place", "Area", "Sensor", "Child", "Grandchild", "Orphan", "TesselSkill"}) {
    add_plain_nodes(graph, type, 1);
  }
  // Three sources feed the flags: a property recorded as POINT, a spatial configuration and a
  // timeseries configuration. Each is given to different types, so a flag can be traced to its
  // source.
  dir_graph::merge_node_type_metadata(graph, "Place", {{"where", "POINT"}});
  dir_graph::SpatialConfig shapes;
  shapes.shapes.emplace("outline", "wkt");
  dir_graph::merge_spatial_config(graph, "Area", shapes);
  for (const char* type : {"Sensor", "Grandchild", "Orphan"}) {
    dir_graph::graph_catalogue_for_write(graph).set_timeseries_config(type, dir_graph::TimeseriesConfig{});
  }
  CapabilityMap map = type_capability_flags(graph);
  // A record type gets no entry at all, which differs from an entry with every flag off.
  EXPECT_FALSE(map.contains("TesselSkill"));
  EXPECT_EQ(map.at("Place"), (TypeCapabilities{false, true, false, false}));
  EXPECT_EQ(map.at("Area"), (TypeCapabilities{false, false, true, false}));
  EXPECT_EQ(capability_list(map.at("Sensor")), "ts");
  // Child is a middle link, the child of Sensor and the parent of Grandchild. Orphan names a
  // parent that the graph does not have.
  const dir_graph::TypeNameMapping parents{{"Child", "Sensor"}, {"Grandchild", "Child"}, {"Orphan", "Missing"}};
  // Sensor had ts from its own configuration. It is put back without flags so that a ts found
  // there after folding could only have come from below.
  map.erase("Sensor");
  map["Sensor"] = {};
  fold_capabilities_into_parents(map, parents);
  EXPECT_TRUE(map.at("Child").ts);     // from its child
  EXPECT_FALSE(map.at("Sensor").ts);   // a grandchild does not reach its grandparent
  // Folding into a parent without an entry must not create one, or a type that does not exist
  // would appear in the description.
  EXPECT_FALSE(map.contains("Missing"));
  const std::vector<std::string> asked{"Place", "Unknown"};
  // The unknown name is passed over without an error, so a caller must not expect one entry for
  // each name asked.
  EXPECT_EQ(type_capability_flags_for(graph, asked).size(), 1u);
}

// ---- connection types, connectivity, profiles ----

TEST(ConnectionSummaries, FromAFullScanAndFromMetadata) {
  // This graph has no recorded connection metadata, so the summaries come from reading the edges.
  DirGraph scanned = build_code_graph();
  const NodeIndex a = node_of(scanned, "File", "file:a.py");
  // Adds a second IMPORTS edge carrying two properties, of which only weight may appear in the
  // summary; updated_at is left out.
  add_edge(scanned, a, node_of(scanned, "File", "file:b.py"), "IMPORTS",
           {{"weight", Value::float64(1.0)}, {"updated_at", Value::int64(1)}});
  const auto summaries = schema_overview_connection_types(scanned);
  std::vector<std::string> names;
  for (const auto& s : summaries) names.push_back(s.name);
  // The summaries come in name order, which the indexes 0 and 3 used below rely on.
  EXPECT_EQ(names, (std::vector<std::string>{"CALLS", "DEFINES", "HAS_METHOD", "IMPORTS"}));
  // The property type is "Any" because a scan of the edges records no type for it, unlike the
  // metadata case further down.
  EXPECT_EQ(summaries[0], (ConnectionTypeSummary{"CALLS", {"Function"}, {"Function"}, {"line"}, 7, {{"line", "Any"}}}));
  EXPECT_EQ(summaries[3], (ConnectionTypeSummary{"IMPORTS", {"File"}, {"File"}, {"weight"}, 2, {{"weight", "Any"}}}));

  DirGraph recorded = code_graph_with_endpoints();
  // Records a relationship type that no edge uses. With metadata present such a type is still
  // listed, with a count of 0, and git_sha is dropped from its properties.
  dir_graph::record_graph_connection_endpoint_types(recorded, "NEVER_USED", "Class", "File",
                                                    {{"weight", "Float64"}, {"git_sha", "String"}});
  const auto from_metadata = schema_overview_connection_types(recorded);
  ASSERT_EQ(from_metadata.size(), 5u);
  EXPECT_EQ(from_metadata[4], (ConnectionTypeSummary{"NEVER_USED", {"Class"}, {"File"}, {"weight"}, 0,
                                                      {{"weight", "Float64"}}}));
  // The metadata names the types and their ends, while the count of 3 for DEFINES still reflects
  // the edges in the graph.
  EXPECT_EQ(from_metadata[1].count, 3u);
  EXPECT_EQ(relationship_type_names(recorded),
            (std::vector<std::string>{"CALLS", "DEFINES", "HAS_METHOD", "IMPORTS", "NEVER_USED"}));
}

TEST(ConnectionSummaries, RepairsMissingEndpointsFromTheEdges) {
  DirGraph graph = build_code_graph();
  dir_graph::record_graph_connection_endpoint_types(graph, "CALLS", "Function", "Function", {});
  // Works on a copy of the recorded metadata and installs it again as a whole, since the reading
  // function is used here only to look.
  dir_graph::ConnectionTypeMetadata metadata = *dir_graph::graph_connection_type_metadata(graph);
  // DEFINES is now recorded but has neither sources nor targets, the state that the summaries have
  // to fill from the edges.
  metadata["DEFINES"] = {};
  tessel::testing::install_connection_type_metadata(graph, std::move(metadata));
  const auto summaries = schema_overview_connection_types(graph);
  // The graph has edges of four types, yet just the two recorded ones are returned: the edges fill
  // in missing ends but do not add types.
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[1].name, "DEFINES");
  EXPECT_EQ(summaries[1].source_types, std::vector<std::string>{"File"});
  EXPECT_EQ(summaries[1].target_types, std::vector<std::string>{"Function"});
}

TEST(TypeConnectivity, CountsLiveEndpointsLargestFirst) {
  DirGraph graph = DirGraph::new_empty();
  add_plain_nodes(graph, "Person", 4);
  add_plain_nodes(graph, "Company", 1);
  const auto p = [&](int i) { return node_of(graph, "Person", "Person:" + std::to_string(i)); };
  // Three KNOWS edges join the first three people and a fourth starts at person 3, which is
  // removed below. The counts must then drop from four to three.
  add_edge(graph, p(0), p(1), "KNOWS");
  add_edge(graph, p(1), p(2), "KNOWS");
  add_edge(graph, p(2), p(0), "KNOWS");
  add_edge(graph, p(0), node_of(graph, "Company", "Company:0"), "WORKS_AT");
  add_edge(graph, p(3), p(0), "KNOWS");
  EXPECT_EQ(collect_type_connectivity(DirGraph::new_empty()), std::vector<ConnectivityTriple>{});
  // Removal goes straight to the storage layer, so this checks that the counting itself ignores an
  // edge whose end is gone.
  storage::storage_remove_node(graph_backend_for_write(graph), p(3));
  // Largest count first: KNOWS with 3 comes before WORKS_AT with 1.
  EXPECT_EQ(collect_type_connectivity(graph), (std::vector<ConnectivityTriple>{{"Person", "KNOWS", "Person", 3},
                                                                              {"Person", "WORKS_AT", "Company", 1}}));
  // The people were added first, so person 3 had index 3. A removed node and an index beyond the
  // last node both give no type and are not errors.
  EXPECT_FALSE(node_type_key_of(graph_backend(graph), 3).has_value());
  EXPECT_FALSE(node_type_key_of(graph_backend(graph), 1'000).has_value());
  // Folding adds the counts per relationship type and gathers the type names at each end into
  // sets; the second of the pair holds the targets.
  const auto folded = fold_connectivity_triples(collect_type_connectivity(graph));
  EXPECT_EQ(folded.totals.at("KNOWS"), 3u);
  EXPECT_EQ(folded.endpoints.at("WORKS_AT").second, std::set<std::string>{"Company"});
}

TEST(NodeTypeProfiles, CountsBothDirectionsAndScalesLargeTypes) {
  const DirGraph graph = build_code_graph();
  auto profile = node_type_profile(graph, "File");
  ASSERT_TRUE(profile.has_value());
  // The import between two files is seen from both sides: once as outgoing and once as incoming,
  // with a count of 1 in each list.
  EXPECT_EQ(profile->outgoing, (std::vector<NodeTypeProfileEntry>{{"DEFINES", "Function", 3}, {"IMPORTS", "File", 1}}));
  EXPECT_EQ(profile->incoming, (std::vector<NodeTypeProfileEntry>{{"IMPORTS", "File", 1}}));
  EXPECT_EQ(node_type_profile(graph, "Nope").error(), "Node type 'Nope' not found");
  // The cached reading does not report an unknown type. Without a map, or with a map that lacks
  // the type, it returns an empty profile, so a caller has to check the name first.
  EXPECT_EQ(node_type_profile_cached(nullptr, graph, "Nope"), NodeTypeProfile{});
  const ProfileMap empty;
  EXPECT_EQ(node_type_profile_cached(&empty, graph, "File"), NodeTypeProfile{});

  DirGraph big = DirGraph::new_empty();
  add_plain_nodes(big, "Hub", 1);
  // 50,001 nodes are enough to make the profile read a sample of the type and scale the counts.
  add_plain_nodes(big, "Leaf", 50'001);
  const NodeIndex hub = node_of(big, "Hub", "Hub:0");
  for (int i = 0; i < 3; ++i) add_edge(big, node_of(big, "Leaf", "Leaf:" + std::to_string(i)), hub, "IN");
  add_edge(big, node_of(big, "Leaf", "Leaf:20000"), hub, "IN");  // past the 10,000 sampled nodes
  auto scaled = node_type_profile(big, "Leaf");
  ASSERT_TRUE(scaled.has_value());
  // Three of the four edges start within the first 10,000 nodes. Scaled by 50,001 / 10,000 they
  // give 15.0003, rounded to 15, while the exact reading finds the true 4.
  EXPECT_EQ(scaled->outgoing, (std::vector<NodeTypeProfileEntry>{{"IN", "Hub", 15}}));
  EXPECT_EQ(node_type_profile_exact(big, "Leaf").outgoing, (std::vector<NodeTypeProfileEntry>{{"IN", "Hub", 4}}));

  // The type's detail states the scaled counts as estimates, and the counted ones as counts (a graph made edge
  // by edge carries no per-pair list to read instead).
  ASSERT_FALSE(cached_type_connectivity(big).has_value());
  {
    const TypeConnections sampled = type_connections(big, "Leaf");
    ASSERT_TRUE(sampled.estimated_from.has_value());
    EXPECT_EQ(sampled.estimated_from->sampled_nodes, 10'000u);
    EXPECT_EQ(sampled.estimated_from->type_nodes, 50'001u);
    std::string element;
    write_node_type_element(element, big, "Leaf", TypeCapabilities{}, "", nullptr, std::nullopt);
    EXPECT_NE(element.find("<connections estimated=\"counts scaled from the first 10000 of 50001 nodes\">"),
              std::string::npos)
        << element;
    // Hub has one node, so its connections were counted in full and must not be called an
    // estimate, although they belong to the same graph.
    EXPECT_FALSE(type_connections(big, "Hub").estimated_from.has_value());
  }
  EXPECT_FALSE(type_connections(graph, "File").estimated_from.has_value());
}

// ---- schema overview, checked against Cypher ----

TEST(SchemaOverview, AgreesWithCypherCounts) {
  DirGraph graph = code_graph_with_endpoints();
  // The two records make the hidden and the visible counts differ, so the next checks show that
  // the overview leaves them out.
  add_plain_nodes(graph, "TesselSkill", 2);
  dir_graph::create_range_index(graph, "Function", "lines");
  // The columns are given as name, id and expected as (id, name): the listing sorts the columns of
  // a composite index.
  const std::vector<std::string> composite{"name", "id"};
  dir_graph::create_composite_index(graph, "Class", composite);
  const SchemaOverview overview = schema_overview(graph);
  // Cypher sees the record nodes, so its query has to exclude them to reach the same 13.
  EXPECT_EQ(overview.node_count, 13u);
  EXPECT_EQ(rows_of(graph, "MATCH (n) WHERE NOT n:TesselSkill RETURN count(n)", true),
            std::vector<std::string>{"Int64(13)"});
  EXPECT_EQ(overview.edge_count, 14u);
  EXPECT_EQ(rows_of(graph, "MATCH ()-[r]->() RETURN count(r)", true), std::vector<std::string>{"Int64(14)"});
  std::vector<std::string> names;
  // Each type's count is checked by a query of its own. Had a record type slipped into the list,
  // the name comparison after the loop would fail.
  for (const auto& type : overview.node_types) {
    names.push_back(type.name);
    EXPECT_EQ(rows_of(graph, "MATCH (n:" + type.name + ") RETURN count(n)", true),
              std::vector<std::string>{"Int64(" + std::to_string(type.count) + ")"});
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Class", "File", "Function"}));
  for (const auto& connection : overview.connection_types) {
    EXPECT_EQ(rows_of(graph, "MATCH ()-[r:" + connection.name + "]->() RETURN count(r)", true),
              std::vector<std::string>{"Int64(" + std::to_string(connection.count) + ")"});
  }
  // A range index is marked as such; the composite index names its columns in brackets. The list
  // is in text order, Class before Function.
  EXPECT_EQ(overview.indexes, (std::vector<std::string>{"Class.(id, name)", "Function.lines [range]"}));
}

// ---- section writers and hostile names ----

features::temporal::TemporalConfig dated_declaration() {
  // The shortest declaration used here: two property names and everything else left at its
  // default, so that a test can add one setting at a time.
  features::temporal::TemporalConfig declaration;
  declaration.valid_from = "from";
  declaration.valid_to = "to";
  return declaration;
}

TEST(SectionWriters, AdvisoriesValidTimeAndTemporalAttributes) {
  DirGraph graph = DirGraph::new_empty();
  // The first text holds characters that need escaping, and the second shows that the advisories
  // keep their order.
  dir_graph::set_graph_data_advisories(graph, {{"A1", "0.9", "1 < 2 & 3", {}}, {"A2", "0.9", "second", {}}});
  std::string out;
  write_valid_time_and_advisories(out, graph);
  EXPECT_EQ(out,
            "  <data-advisory code=\"A1\" writer=\"0.9\">1 &lt; 2 &amp; 3</data-advisory>\n"
            "  <data-advisory code=\"A2\" writer=\"0.9\">second</data-advisory>\n");

  DirGraph dated = DirGraph::new_empty();
  tessel::testing::declare_node_valid_time(dated, "Contract", dated_declaration());
  out.clear();
  write_valid_time_and_advisories(out, dated);
  // A valid-time declaration on a node type is not enough for a line. It takes an active default,
  // set in the next step, before anything is written.
  EXPECT_EQ(out, "");
  dir_graph::set_graph_active_valid_time_default(
      dated, {dir_graph::ValidTimeDefault::Kind::Date, *datatypes::date_from_ymd(2024, 3, 1)});
  write_valid_time_and_advisories(out, dated);
  // The line shows two values: the date in force now and the stored one, which is still today
  // because only the active default was changed.
  EXPECT_EQ(out,
            "  <valid-time-default effective=\"2024-03-01\" stored=\"today\">Undated reads on this graph use the "
            "effective default; FOR VALID_TIME AS OF / ALL names another instant.</valid-time-default>\n");

  features::temporal::TemporalConfig declaration = dated_declaration();
  // Without diagnostics and with default settings just the two property names are written, so a
  // reader sees further attributes only where something was chosen or counted.
  EXPECT_EQ(temporal_attributes(declaration, {}), " temporal_from=\"from\" temporal_to=\"to\"");
  declaration.convention = features::temporal::ValidityConvention::HalfOpen;
  declaration.empty_when = features::temporal::EmptyWhen::ToBeforeFrom;
  declaration.source_type = "Person";
  // The abutting count is written even at 0, because the first field says that counts are known.
  // The unreadable count is 2 and shows; the remaining zero gives no attribute.
  EXPECT_EQ(temporal_attributes(declaration, {true, 0, 0, 2}),
            " temporal_from=\"from\" temporal_to=\"to\" temporal_convention=\"half_open\""
            " temporal_empty_when=\"to_before_from\" temporal_source=\"Person\" temporal_abutting=\"0\""
            " temporal_unreadable=\"2\"");
  // No text at all gives no line, one text stands alone, and two are joined by a semicolon with
  // the node text first.
  EXPECT_EQ(capability_hint_line("lexical", std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(capability_hint_line("lexical", std::nullopt, "rel side"), "    <lexical hint=\"rel side\"/>\n");
  EXPECT_EQ(capability_hint_line("hybrid", "nodes", "rels"), "    <hybrid hint=\"nodes; rels\"/>\n");
  // The columns are given as title, body and are written in name order. The index on Other must
  // not show up under Doc.
  const std::vector<TextIndexColumn> indexes{{"Doc", "title"}, {"Doc", "body"}, {"Other", "x"}};
  out.clear();
  describe_text_index_tag(out, "    ", indexes, "Doc");
  EXPECT_EQ(out, "    <text_index text_col=\"body\"/>\n    <text_index text_col=\"title\"/>\n");
  EXPECT_EQ(relationship_type_index_attributes(graph, indexes, "Doc"), " text_index=\"body,title\"");
  // A type without an index yields an empty string, which the caller can append to a line without
  // a check.
  EXPECT_EQ(relationship_type_index_attributes(graph, indexes, "None"), "");
}

// Names from the graph that would break out of an attribute or a line: each writer escapes them, and the
// escaped text reads back as the name.
TEST(HostileNames, StayInsideTheirAttributes) {
  // The names hold a quote, whole markup, an ampersand, both line-break characters and 10,240
  // opening brackets. The last one also shows that length does not weaken the escaping.
  const std::vector<std::string> hostile{"a\"b", "<tag attr=\"x\">", "x & y > z", "line\nbreak\r\"", std::string(10'240, '<')};
  DirGraph graph = DirGraph::new_empty();
  std::vector<dir_graph::DataAdvisory> advisories;
  for (const auto& name : hostile) {
    add_plain_nodes(graph, name, 2);
    // The name fills the code, writer and text of an advisory, so one call tests both attributes
    // and the element's content.
    advisories.push_back({name, name, name, {}});
  }
  dir_graph::set_graph_data_advisories(graph, std::move(advisories));
  for (const auto& name : hostile) {
    ASSERT_EQ(type_node_count(graph, name), 2u);
    const std::string tag = compact_type_tag(name, 2, 1, {});
    EXPECT_EQ(tag.find_first_of("<>\"\n\r"), std::string::npos);
    // Unescaping must give back the exact name plus the classes for two nodes and one property.
    // This catches a writer that drops characters or escapes them twice.
    EXPECT_EQ(xml_unescape(tag), name + "[vs,vl]");
    std::string line;
    const std::vector<TextIndexColumn> indexes{{name, name}};
    describe_text_index_tag(line, "  ", indexes, name);
    EXPECT_EQ(line, "  <text_index text_col=\"" + xml_escape(name) + "\"/>\n");
    EXPECT_EQ(xml_unescape(xml_escape(name)), name);
    // The name is used for both valid-time properties and for the source type, which gives the
    // three attributes counted below.
    features::temporal::TemporalConfig declaration{name, name, {}, name, {}};
    const std::string attributes = temporal_attributes(declaration, {});
    EXPECT_EQ(attributes.find_first_of("<>\n\r"), std::string::npos);
    // Three attributes, each opened and closed by its own pair of quotes.
    EXPECT_EQ(std::count(attributes.begin(), attributes.end(), '"'), 6);
  }
  std::string out;
  write_valid_time_and_advisories(out, graph);
  // Each advisory has an opening and a closing tag, one line and two quoted attributes. That makes
  // two brackets, one line break and four quotes per name, whatever the name holds.
  EXPECT_EQ(std::count(out.begin(), out.end(), '<'), static_cast<long>(2 * hostile.size()));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(hostile.size()));
  EXPECT_EQ(std::count(out.begin(), out.end(), '"'), static_cast<long>(4 * hostile.size()));
}

// ---- the description entry ----

DescribeOptions mcp_options() {
  DescribeOptions options;
  options.hint_syntax = HintSyntax::Mcp;
  return options;
}

std::string described(const DirGraph& graph, const DescribeOptions& options) {
  auto text = describe(graph, options);
  // Uses EXPECT because a function that returns a value cannot use ASSERT. On failure the error is
  // reported and an empty text returned, so the caller's own checks run on and fail too.
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  // Each search resumes one character after the last hit, so overlapping hits would be counted as
  // well.
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Four nodes of three types and two edges, numbers that later tests state literally. Company stays
// without relationships on purpose: the tests of the disconnected hint need a type like that.
DirGraph people_graph() {
  DirGraph graph = DirGraph::new_empty();
  add_nodes(graph, "Person", {"name"}, {{Value::string("Ada")}, {Value::string("Bob")}});
  add_nodes(graph, "City", {"name"}, {{Value::string("Oslo")}});
  add_nodes(graph, "Company", {}, {{}});
  add_edge(graph, node_of(graph, "Person", "Person:0"), node_of(graph, "City", "City:0"), "LIVES_IN");
  add_edge(graph, node_of(graph, "Person", "Person:1"), node_of(graph, "City", "City:0"), "LIVES_IN");
  return graph;
}

struct TierDocumentCase {
  const char* name;
  std::size_t core;
  std::size_t supporting;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};
void PrintTo(const TierDocumentCase& c, std::ostream* os) { *os << c.name; }
class OverviewByTier : public ::testing::TestWithParam<TierDocumentCase> {};
TEST_P(OverviewByTier, PicksTheDocumentOfTheCoreTypeCount) {
  DirGraph graph = DirGraph::new_empty();
  // Creates real nodes for each core type because the full and compact documents read nodes,
  // unlike the tier decision.
  for (std::size_t i = 0; i < GetParam().core; ++i) add_plain_nodes(graph, "T" + std::to_string(i), 1);
  dir_graph::TypeNameMapping parents;
  for (std::size_t i = 0; i < GetParam().supporting; ++i) {
    add_plain_nodes(graph, "S" + std::to_string(i), 1);
    // Every supporting type gets T0 as its parent, so T0 is the entry that carries the added count
    // in the compact list.
    parents.emplace("S" + std::to_string(i), "T0");
  }
  tessel::testing::install_parent_types(graph, std::move(parents));
  const std::string text = described(graph, mcp_options());
  EXPECT_TRUE(text.starts_with("<graph tessel_version=\"0.20.0\" nodes=\"")) << text;
  // The message shows just the last 40 characters, since a large document would bury the ending
  // that failed.
  EXPECT_TRUE(text.ends_with("</graph>")) << text.substr(text.size() - 40);
  for (const std::string& line : GetParam().present) EXPECT_NE(text.find(line), std::string::npos) << line;
  for (const std::string& line : GetParam().absent) EXPECT_EQ(text.find(line), std::string::npos) << line;
}
// 15 core types still get the full document although four supporting types bring the total to 19.
// From 16 on the compact form lists names with classes, and T0 shows "+2" for its two children.
// With 230 types 50 are shown and 180 are left to a search. With 5,001 the document gives totals
// by size class and a search hint only. The absent texts make sure that no part of another form is
// mixed in.
INSTANTIATE_TEST_SUITE_P(
    Tiers, OverviewByTier,
    ::testing::Values(
        TierDocumentCase{"full_with_supporting", 15, 4, {"  <types>\n    <type name=\"T0\" count=\"1\">\n"},
                         {"<types core=", "<hint>"}},
        TierDocumentCase{"compact_counts_core", 16, 0, {"  <types count=\"16\">\n", "<hint>Use graph_overview(types=['TypeName'])"},
                         {"shown=", "<more count="}},
        TierDocumentCase{"compact_names_supporting", 16, 2, {"  <types core=\"16\" supporting=\"2\">\n", "T0[vs,vl] +2"}, {"shown="}},
        TierDocumentCase{"compact_limited", 230, 0,
                         {"  <types count=\"230\" shown=\"50\">\n",
                          "    <more count=\"180\" hint=\"cypher_query(&quot;CALL db.labels() YIELD label WHERE toLower(label) CONTAINS "
                          "'pattern' RETURN label&quot;) to find more\"/>\n"},
                         {}},
        TierDocumentCase{"large", 5'001, 0,
                         {" types=\"5001\" connection_types=\"0\">\n", "    <by_size vl=\"0\" l=\"0\" m=\"0\" s=\"0\" vs=\"5001\"/>\n",
                          "  <search_hint>5001 types — too many to list."},
                         {"<connection_summary", "<hint>"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverviewCompact, EqualCountsListInByteOrder) {
  DirGraph graph = DirGraph::new_empty();
  // 14 types here and two below make 16, the smallest number that gets the compact form whose
  // order is tested.
  for (std::size_t i = 0; i < 14; ++i) add_plain_nodes(graph, "T" + std::to_string(i), 1);
  add_plain_nodes(graph, "a", 2);
  add_plain_nodes(graph, "B", 2);
  const std::string text = described(graph, mcp_options());
  // The two types with two nodes come first, with the capital B before a. Among equal counts T10
  // follows T1 because names compare byte by byte, not as numbers.
  EXPECT_NE(text.find("\n    B[vs,vl], a[vs,vl], T0[vs,vl], T1[vs,vl], T10[vs,vl]"), std::string::npos) << text;
}

struct LargeSummaryCase {
  std::size_t relationship_types;
  std::size_t listed;
  bool more;
};
void PrintTo(const LargeSummaryCase& c, std::ostream* os) {
  *os << "relationship_types=" << c.relationship_types << " listed=" << c.listed;
}
class LargeConnectionSummary : public ::testing::TestWithParam<LargeSummaryCase> {};
TEST_P(LargeConnectionSummary, ListsAtMostThirtyUncountedNames) {
  // Type entries without nodes are enough, because the large document is built by a direct call
  // and reads no node here.
  DirGraph graph = graph_with_type_entries(5'001);
  dir_graph::ConnectionTypeMetadata metadata;
  // Starting at 100 keeps all names the same length. The entries are empty, so no counts exist and
  // the document has to say so.
  for (std::size_t i = 0; i < GetParam().relationship_types; ++i) metadata["R" + std::to_string(100 + i)] = {};
  tessel::testing::install_connection_type_metadata(graph, std::move(metadata));
  const std::string text = build_large_overview(graph, HintSyntax::Mcp);
  EXPECT_NE(text.find("  <connection_summary count=\"" + std::to_string(GetParam().relationship_types) +
                      "\" hint=\"counts not yet cached — use graph_overview(connections=True) to populate\">\n"),
            std::string::npos)
      << text;
  // Up to 30 names are listed. With 31 the last one is replaced by a line that gives the number
  // left out, here 1.
  EXPECT_EQ(occurrences(text, "    <conn type=\"R"), GetParam().listed);
  EXPECT_EQ(text.find("    <more count=\"1\"/>\n") != std::string::npos, GetParam().more);
  EXPECT_NE(text.find("    <top count=\"20\">\n"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Cut, LargeConnectionSummary,
                         ::testing::Values(LargeSummaryCase{25, 25, false}, LargeSummaryCase{31, 30, true}));

struct SelectionCase {
  const char* name;
  std::optional<std::vector<std::string>> types;
  bool connections_all;
  std::string starts;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
class DescribeSelection : public ::testing::TestWithParam<SelectionCase> {};
TEST_P(DescribeSelection, ChoosesTheDocument) {
  DescribeOptions options = mcp_options();
  // The types and the connection listing can both be set; the last row does that to see which of
  // them decides.
  options.types = GetParam().types;
  if (GetParam().connections_all) options.connections = SectionAll{};
  const std::string text = described(people_graph(), options);
  EXPECT_TRUE(text.starts_with(GetParam().starts)) << text;
}
// An empty list of types behaves like no list and gives the overview. Named types give a document
// whose root has no counts. When the full connection listing is also asked for, it wins: the text
// starts with the listing and without the graph element.
INSTANTIATE_TEST_SUITE_P(
    Options, DescribeSelection,
    ::testing::Values(
        SelectionCase{"nothing", std::nullopt, false, "<graph tessel_version=\"0.20.0\" nodes=\"4\" edges=\"2\">\n"},
        SelectionCase{"empty_types", std::vector<std::string>{}, false, "<graph tessel_version=\"0.20.0\" nodes=\"4\""},
        SelectionCase{"types", std::vector<std::string>{"City", "City"}, false,
                      "<graph tessel_version=\"0.20.0\">\n  <type name=\"City\" count=\"1\">\n"},
        SelectionCase{"types_with_listing", std::vector<std::string>{"City"}, true,
                      "<connections>\n  <conn type=\"LIVES_IN\" count=\"2\" from=\"Person\" to=\"City\"/>\n"
                      "</connections>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeNodeTypes, WritesEachRequestedTypeWithItsConnections) {
  DescribeOptions options = mcp_options();
  options.types = std::vector<std::string>{"City", "Person", "City"};
  const std::string text = described(people_graph(), options);
  // City was asked for twice and is written twice; the request is followed literally, duplicates
  // included.
  EXPECT_EQ(occurrences(text, "  <type name=\"City\" count=\"1\">\n"), 2u);
  EXPECT_NE(text.find("      <in type=\"LIVES_IN\" source=\"Person\" count=\"2\"/>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    <prop name=\"name\" type=\"String\" unique=\"2\" vals=\"Ada|Bob\"/>\n"), std::string::npos)
      << text;
  // The example query uses the id of a node that exists, so it can be run as shown.
  EXPECT_NE(text.find("    <example query=\"MATCH (n:Person {id: 'Person:0'}) RETURN n\"/>\n"), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("  </type>\n</graph>"));
  // The counts of the whole graph belong to the overview, so a document for chosen types must not
  // carry them.
  EXPECT_EQ(text.find(" nodes="), std::string::npos);
}

struct PropertyLineCase {
  const char* name;
  std::vector<Value> values;  // one node per value
  std::string line;           // empty: no line for the property
};
void PrintTo(const PropertyLineCase& c, std::ostream* os) { *os << c.name; }
class NodeTypePropertyLine : public ::testing::TestWithParam<PropertyLineCase> {};
TEST_P(NodeTypePropertyLine, StatesKindUniquenessCoverageAndValues) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  // One node per value, nulls included; the nulls are what lowers the coverage.
  for (const Value& value : GetParam().values) rows.push_back({value});
  add_nodes(graph, "Item", {"p"}, rows);
  add_plain_nodes(graph, "Other", 1);
  DescribeOptions options = mcp_options();
  options.types = std::vector<std::string>{"Item"};
  const std::string text = described(graph, options);
  if (GetParam().line.empty()) {
    EXPECT_EQ(text.find("<prop name=\"p\""), std::string::npos) << text;
  } else {
    // The leading blanks are part of the check, since they fix the depth at which the property
    // sits under its type.
    EXPECT_NE(text.find("      " + GetParam().line + "\n"), std::string::npos) << text;
  }
}
// A boolean that is false on every node tells a reader nothing and gets no line. Coverage is left
// out when all nodes have a value. With one value among three nodes it is 33%, cut to a whole
// number.
INSTANTIATE_TEST_SUITE_P(
    Rows, NodeTypePropertyLine,
    ::testing::Values(
        PropertyLineCase{"false_everywhere_says_nothing", {Value::boolean(false), Value::boolean(false)}, ""},
        PropertyLineCase{"both_booleans", {Value::boolean(true), Value::boolean(false)},
                         "<prop name=\"p\" type=\"Boolean\" unique=\"2\" vals=\"false|true\"/>"},
        PropertyLineCase{"partial_coverage", {Value::int64(3), Value::null(), Value::null()},
                         "<prop name=\"p\" type=\"Int64\" unique=\"1\" coverage=\"33%\" vals=\"3\"/>"},
        // One value among 101 nodes: below one per cent, written so that no raw "<" sits inside the quotes.
        PropertyLineCase{"coverage_below_one_percent",
                         [] {
                           // Fills 101 nulls and then sets the first, which gives a share just
                           // under one per cent.
                           std::vector<Value> values(101, Value::null());
                           values.front() = Value::int64(7);
                           return values;
                         }(),
                         "<prop name=\"p\" type=\"Int64\" unique=\"1\" coverage=\"&lt;1%\" vals=\"7\"/>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnknownTypeCase {
  const char* name;
  std::size_t extra_types;
  std::vector<std::string> types;
  HintSyntax syntax;
  std::string message;
};
void PrintTo(const UnknownTypeCase& c, std::ostream* os) { *os << c.name; }
class DescribeUnknownType : public ::testing::TestWithParam<UnknownTypeCase> {};
TEST_P(DescribeUnknownType, FailsWithTheMessage) {
  DirGraph graph = people_graph();
  for (std::size_t i = 0; i < GetParam().extra_types; ++i) add_plain_nodes(graph, "X" + std::to_string(i), 1);
  // The added record must appear neither among the available types nor in the number of types: the
  // messages still say three names, or 150 types.
  add_plain_nodes(graph, "TesselSkill", 1);
  DescribeOptions options;
  options.types = GetParam().types;
  options.hint_syntax = GetParam().syntax;
  const auto text = describe(graph, options);
  ASSERT_FALSE(text);
  // A row that starts with "Node type" holds the whole message. The others hold only its end,
  // because there the part that differs by syntax is what matters.
  if (GetParam().message.starts_with("Node type")) {
    EXPECT_EQ(text.error(), GetParam().message);
  } else {
    EXPECT_TRUE(text.error().ends_with(GetParam().message)) << text.error();
  }
}
// A near miss gets a suggestion, while Nowhere is close to nothing and gets the list alone. City
// is valid in that row, so one unknown name is enough to fail the whole request. With 147 extra
// types the graph has 150, too many to list, and the message gives a search call. The searched
// name is lowered there, accented letters included.
INSTANTIATE_TEST_SUITE_P(
    Messages, DescribeUnknownType,
    ::testing::Values(
        UnknownTypeCase{"suggests_and_lists", 0, {"Persn"}, HintSyntax::Mcp,
                        "Node type 'Persn' not found. Did you mean 'Person'? Available: City, Company, Person"},
        UnknownTypeCase{"second_name", 0, {"City", "Nowhere"}, HintSyntax::Mcp,
                        "Node type 'Nowhere' not found. Available: City, Company, Person"},
        UnknownTypeCase{"many_mcp", 147, {"Foo"}, HintSyntax::Mcp,
                        " 150 types in graph — use cypher_query(\"CALL db.labels() YIELD label WHERE toLower(label) CONTAINS 'foo' "
                        "RETURN label\") to search."},
        UnknownTypeCase{"many_command_line", 147, {"ÉTAT"}, HintSyntax::CommandLine,
                        " 150 types in graph — use tessel describe GRAPH --type-search état to search."}),
    [](const auto& info) { return std::string(info.param.name); });

ConnectionTypeSummary summary_of(std::string name, std::uint64_t count) {
  ConnectionTypeSummary summary;
  summary.name = std::move(name);
  summary.count = count;
  // The ends are fixed and differ from each other, so each summary yields a line and the tests can
  // vary name and count alone.
  summary.source_types = {"A"};
  summary.target_types = {"B"};
  return summary;
}

struct ListingCase {
  std::size_t types;
  std::size_t lines;
  std::string opening;
  bool more;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << "types=" << c.types << " lines=" << c.lines; }
class RelationshipListing : public ::testing::TestWithParam<ListingCase> {};
TEST_P(RelationshipListing, CutsToTheLargestFiftyAboveFiveHundred) {
  std::vector<ConnectionTypeSummary> summaries;
  // Counts run from 0 to 6 and repeat, so many types share the largest count and the cut has to
  // choose among equals.
  for (std::size_t i = 0; i < GetParam().types; ++i) summaries.push_back(summary_of("R" + std::to_string(i), i % 7));
  std::string out;
  write_relationship_type_listing(out, DirGraph::new_empty(), summaries, HintSyntax::Mcp);
  // The message is limited to the first 80 characters, as the listing can have 500 lines.
  EXPECT_TRUE(out.starts_with(GetParam().opening)) << out.substr(0, 80);
  EXPECT_EQ(occurrences(out, "  <conn type="), GetParam().lines);
  EXPECT_EQ(out.find("  <more count=\"451\" hint=\"graph_overview(connections=['TYPE']) for specific connection "
                     "details\"/>\n") != std::string::npos,
            GetParam().more);
  if (GetParam().more) {
    // Among 501 types 71 have the count 6, more than the 50 lines allowed, so every line kept must
    // show a 6.
    EXPECT_EQ(occurrences(out, "count=\"6\""), 50u);  // the largest kept, first met first
  }
  // An empty listing is a single closed element; any other listing ends with the closing tag on a
  // line of its own.
  EXPECT_TRUE(out.ends_with(GetParam().types == 0 ? "<connections/>\n" : "\n</connections>\n"));
}
// 500 types are listed in full; one more cuts the listing to 50 and reports the other 451. The
// drop is sharp by intent of these rows, so moving the limit changes two of them.
INSTANTIATE_TEST_SUITE_P(Sizes, RelationshipListing,
                         ::testing::Values(ListingCase{500, 500, "<connections>\n", false},
                                           ListingCase{501, 50, "<connections total=\"501\" shown=\"50\">\n", true},
                                           ListingCase{0, 0, "<connections/>\n", false}));

TEST(RelationshipListingLine, CutsLongEndpointListsAndEscapesNames) {
  ConnectionTypeSummary summary = summary_of("A\"<b>\n", 3);
  summary.source_types.clear();
  // Builds twelve one-letter names from a to l. Ten are written out and the total takes the place
  // of k and l.
  for (char c = 'a'; c < 'a' + 12; ++c) summary.source_types.emplace_back(1, c);
  summary.target_types = {"x\"y"};
  std::string out;
  write_relationship_type_listing(out, DirGraph::new_empty(), {summary}, HintSyntax::Mcp);
  // The line break in the type name becomes a character reference, which keeps the entry on one
  // line.
  EXPECT_EQ(out, "<connections>\n  <conn type=\"A&quot;&lt;b&gt;&#10;\" count=\"3\" from=\"a,b,c,d,e,f,g,h,i,j,... (12 "
                 "total)\" to=\"x&quot;y\"/>\n</connections>\n");
}

TEST(DescribeHostileNames, StayInsideTheirAttributes) {
  DirGraph graph = DirGraph::new_empty();
  const std::string hostile = "P\"><x a='1'>\n" + std::string(10'000, 'n');
  add_nodes(graph, hostile, {"name"}, {{Value::string("v\"<>")}});
  // The edge runs from the node to itself, so the hostile type name is used for both ends next to
  // a hostile relationship name.
  add_edge(graph, node_of(graph, hostile, hostile + ":0"), node_of(graph, hostile, hostile + ":0"), "R\"<");
  const std::string text = described(graph, mcp_options());
  EXPECT_EQ(text.find("P\">"), std::string::npos);
  EXPECT_EQ(text.find("R\"<"), std::string::npos);
  EXPECT_EQ(text.find("v\"<>"), std::string::npos);
  // Visits every attribute of the document: a value starts after the equals sign and quote and
  // runs to the next quote. A raw bracket or line break inside one means that some writer did not
  // escape its text.
  for (std::size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 1)) {
    const auto end = text.find('"', at + 2);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(text.substr(at + 2, end - at - 2).find_first_of("<>\n"), std::string::npos);
    // Continues from the closing quote, so the text of a value is not searched for further
    // attributes.
    at = end;
  }
}

TEST(DescribeSections, TypeSearchComesFirstThenTheCypherReference) {
  DescribeOptions options = mcp_options();
  options.type_search = "zzz";
  // Both sections are asked for in one call. The expected text has the search first and nothing
  // between its end and the start of the reference.
  options.cypher = SectionAll{};
  const std::string text = described(people_graph(), options);
  // Without a match the largest types are suggested: Person with two nodes, then City and Company
  // in name order, as they tie.
  EXPECT_TRUE(text.starts_with("<type_search pattern=\"zzz\" matches=\"0\" depth=\"1\">\n  <no_matches/>\n  "
                               "<suggestion>No types match. Largest types in graph:\n    Person (2)\n    City (1)\n"
                               "    Company (1)\n  </suggestion>\n</type_search><cypher>\n  <clauses>\n"))
      << text;
  EXPECT_TRUE(text.ends_with("  <hint>Use graph_overview(cypher=['MATCH','cluster','spatial',...]) for detailed "
                             "docs with examples.</hint>\n</cypher>\n"));
}

struct CachedConnectivityCase {
  const char* name;
  std::vector<ConnectivityTriple> triples;
  std::map<std::string, std::uint64_t> counts;
  bool returned;
};
void PrintTo(const CachedConnectivityCase& c, std::ostream* os) { *os << c.name; }
class CachedConnectivity : public ::testing::TestWithParam<CachedConnectivityCase> {};
TEST_P(CachedConnectivity, TrustsZeroCountsOnlyWhenTheEdgeCountsAgree) {
  // Two nodes joined by as many relationships of each type as the case counts: what the edge counts read.
  DirGraph graph = DirGraph::new_empty();
  add_plain_nodes(graph, "A", 2);
  for (const auto& [type, count] : GetParam().counts) {
    // All edges join the two nodes of type A even where the triples name other types. Only the
    // number of edges per relationship type is compared here, not their ends.
    for (std::uint64_t i = 0; i < count; ++i) add_edge(graph, 0, 1, type);
  }
  dir_graph::set_type_connectivity(graph, GetParam().triples);
  const auto cached = cached_type_connectivity(graph);
  // An ASSERT is used so that the comparison of the triples runs only when presence or absence was
  // as expected.
  ASSERT_EQ(cached.has_value(), GetParam().returned);
  if (cached) {
    EXPECT_EQ(*cached, GetParam().triples);
  }
}
// A single nonzero pair is accepted even if its count is off, 3 against 9. A pair with 0 is
// accepted only if the totals match, so 3 against 4 refuses the whole list. Two pairs of one type
// must add up to its count: 4 and 5 make 9, but 9 and 9 do not. A list that names a type without
// edges, or that lacks one which has edges beside a zero, is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Checks, CachedConnectivity,
    ::testing::Values(
        CachedConnectivityCase{"nonzero_disagreeing", {{"A", "R", "B", 3}}, {{"R", 9}}, true},
        CachedConnectivityCase{"zero_agreeing", {{"A", "R", "B", 3}, {"A", "S", "B", 0}}, {{"R", 3}, {"S", 0}}, true},
        CachedConnectivityCase{"zero_disagreeing", {{"A", "R", "B", 3}, {"A", "S", "B", 0}}, {{"R", 4}}, false},
        CachedConnectivityCase{"zero_type_missing_from_copy", {{"A", "S", "B", 0}}, {{"R", 1}}, false},
        // Every pair given the type's whole count, as a load derives the list from the recorded endpoints.
        CachedConnectivityCase{"pairs_carrying_the_type_total", {{"A", "R", "B", 9}, {"A", "R", "C", 9}}, {{"R", 9}}, false},
        CachedConnectivityCase{"pairs_adding_up", {{"A", "R", "B", 4}, {"A", "R", "C", 5}}, {{"R", 9}}, true},
        CachedConnectivityCase{"type_without_edges", {{"A", "T", "B", 2}}, {{"R", 9}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CachedConnectivityEmpty, IsNone) { EXPECT_FALSE(cached_type_connectivity(DirGraph::new_empty())); }

struct ConventionsCase {
  const char* name;
  CapabilityMap map;
  std::string line;
};
void PrintTo(const ConventionsCase& c, std::ostream* os) { *os << c.name; }
class Conventions : public ::testing::TestWithParam<ConventionsCase> {};
TEST_P(Conventions, NamesTheCapabilitiesPresent) {
  std::string out;
  write_conventions(out, GetParam().map);
  EXPECT_EQ(out, GetParam().line);
}
// The capabilities are collected over all types and named once, in alphabetical order, so location
// comes before timeseries although the type with ts is first in the map.
INSTANTIATE_TEST_SUITE_P(
    Flags, Conventions,
    ::testing::Values(
        ConventionsCase{"none", {{"A", {}}}, "  <conventions>All nodes have .id and .title</conventions>\n"},
        ConventionsCase{"ts_and_loc",
                        {{"A", {.ts = true}}, {"B", {.loc = true}}},
                        "  <conventions>All nodes have .id and .title. Some have: location, timeseries</conventions>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty graph opened from a file whose metadata records the user's schema version: only a file another
// writer saved carries one, so the file this library saves has it written into its metadata.
dir_graph::SharedGraph opened_with_user_schema_version(std::uint32_t version) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  EXPECT_TRUE(io::save_graph_locked(graph, dir / "g.tsl").has_value());
  // Reads the saved file back, changes the one field in its metadata and writes it again under the
  // same name, so that the load below goes through the normal path.
  tessel::testing::write_file(dir / "g.tsl", io::testing::with_metadata(tessel::testing::read_file(dir / "g.tsl"),
                                                                        [&](io::metadata::FileMetadata& m) {
                                                                          m.user_schema_version = version;
                                                                        }));
  auto opened = io::load_graph_path(dir / "g.tsl", io::LoadOptions{});
  EXPECT_TRUE(opened.has_value()) << opened.error().message;
  // If the load failed, the unchanged graph is returned so that the caller has something to
  // dereference; the failure is already recorded.
  return opened ? *opened : graph;
}

TEST(PreambleWriters, InstructionsAndSchemaVersion) {
  DirGraph graph = DirGraph::new_empty();
  std::string out;
  // These instructions are stored under a key and are not the general ones, so the preamble must
  // not show them. A graph without a user schema version writes no line either.
  dir_graph::graph_catalogue_for_write(graph).set_graph_instructions("keyed only", "k");
  write_instructions(out, graph);
  write_user_schema_version(out, graph);
  EXPECT_EQ(out, "");
  // Works on its own copy of the opened graph, which then gets instructions without a key; those
  // are written, escaped, before the version.
  DirGraph versioned = *opened_with_user_schema_version(7);
  dir_graph::graph_catalogue_for_write(versioned).set_graph_instructions("a < b");
  write_instructions(out, versioned);
  write_user_schema_version(out, versioned);
  EXPECT_EQ(out, "  <instructions>a &lt; b</instructions>\n  <user-schema-version>7</user-schema-version>\n");
}

TEST(DescribeEmptyGraph, IsTheFullOverview) {
  const DirGraph graph = DirGraph::new_empty();
  std::string extensions;
  // The extensions are produced by their own writer, so this test fixes the frame around them and
  // need not change with each hint text.
  write_extensions(extensions, graph, HintSyntax::Mcp);
  EXPECT_EQ(described(graph, mcp_options()),
            "<graph tessel_version=\"0.20.0\" nodes=\"0\" edges=\"0\">\n  <conventions>All nodes have .id and "
            ".title</conventions>\n  <types>\n  </types>\n  <connections/>\n" +
                extensions + "</graph>");
}

// ---- one pass over the relationships ----

// The overview takes the summaries and the triples from one pass; they must be what the two separate readings
// give, with and without recorded metadata.
class RelationshipTypeScanning : public ::testing::TestWithParam<bool> {};
TEST_P(RelationshipTypeScanning, AgreesWithTheSeparateReadings) {
  DirGraph graph = GetParam() ? code_graph_with_endpoints() : build_code_graph();
  // Adds a type with one ordinary and one audit property, so both ways of reading have to treat
  // the two alike.
  add_edge(graph, node_of(graph, "Function", "fn:main"), node_of(graph, "Class", "cls:Widget"), "USES",
           {{"weight", Value::int64(2)}, {"git_sha", Value::string("abc")}});
  const RelationshipTypeScan scan = scan_relationship_types(graph);
  EXPECT_EQ(scan.summaries, schema_overview_connection_types(graph));
  // Triples with equal counts may come in a different order from the two readings, so both lists
  // are sorted by all their fields before the comparison.
  const auto ordered = [](std::vector<ConnectivityTriple> triples) {
    std::sort(triples.begin(), triples.end(), [](const ConnectivityTriple& a, const ConnectivityTriple& b) {
      return std::tie(a.src, a.conn, a.tgt, a.count) < std::tie(b.src, b.conn, b.tgt, b.count);
    });
    return triples;
  };
  const auto separate = collect_type_connectivity(graph);
  EXPECT_EQ(ordered(scan.triples), ordered(separate));
  // The order itself is checked apart from the content: the counts of the scan may not rise from
  // one triple to the next.
  EXPECT_TRUE(std::is_sorted(scan.triples.begin(), scan.triples.end(),
                             [](const ConnectivityTriple& a, const ConnectivityTriple& b) { return a.count > b.count; }));
}
INSTANTIATE_TEST_SUITE_P(Metadata, RelationshipTypeScanning, ::testing::Bool());

// ---- type search ----

constexpr std::string_view kClassSearch =
    "<type_search pattern=\"class\" matches=\"1\" depth=\"1\">\n"
    "  <match name=\"Class\" count=\"2\">\n"
    "    <out type=\"HAS_METHOD\" target=\"Function\" count=\"3\"/>\n"
    "  </match>\n"
    "  <connected depth=\"1\">\n"
    "    <type name=\"Function\" count=\"9\">\n"
    "      <out type=\"CALLS\" target=\"Function\" count=\"7\"/>\n"
    "      <in type=\"CALLS\" source=\"Function\" count=\"7\"/>\n"
    "      <in type=\"DEFINES\" source=\"File\" count=\"3\"/>\n"
    "      <in type=\"HAS_METHOD\" source=\"Class\" count=\"3\"/>\n"
    "    </type>\n"
    "  </connected>\n"
    "  <hint>Use graph_overview(types=['TypeName']) for properties + samples.</hint>\n"
    "</type_search>";

// The lists come from the connectivity cache when it is filled and from the type's nodes otherwise; both
// readings give the same text.
class TypeSearchLists : public ::testing::TestWithParam<bool> {};
TEST_P(TypeSearchLists, MatchNeighbourAndHint) {
  DirGraph graph = build_code_graph();
  if (GetParam()) {
    // These counts are the true ones of the graph's edges. Other numbers could make the cache be
    // refused, and the test would then read the nodes in both runs.
    dir_graph::set_type_connectivity(graph, std::vector<ConnectivityTriple>{{"Function", "CALLS", "Function", 7},
                                                                {"File", "DEFINES", "Function", 3},
                                                                {"Class", "HAS_METHOD", "Function", 3},
                                                                {"File", "IMPORTS", "File", 1}});
    // Proves that the cache is really in use for this parameter; without this check both runs
    // could take the same path unnoticed.
    ASSERT_TRUE(cached_type_connectivity(graph));
  }
  // The whole text is compared, so the order of the lists counts too: the largest count first and
  // equal counts by name. The match shows its own lists, and the neighbour Function is shown with
  // its lists one step away.
  EXPECT_EQ(write_type_search(graph, "class", HintSyntax::Mcp), kClassSearch);
}
INSTANTIATE_TEST_SUITE_P(Cache, TypeSearchLists, ::testing::Bool());

struct TypeSearchCase {
  const char* name;
  std::vector<std::pair<std::string, std::size_t>> types;  // type, nodes
  std::string pattern;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};
void PrintTo(const TypeSearchCase& c, std::ostream* os) { *os << c.name; }
class TypeSearch : public ::testing::TestWithParam<TypeSearchCase> {};
TEST_P(TypeSearch, MatchesFoldedNamesLargestFirst) {
  DirGraph graph = DirGraph::new_empty();
  for (const auto& [type, nodes] : GetParam().types) add_plain_nodes(graph, type, nodes);
  // Installed for every row, also where the graph lacks these types; it matters only where
  // FunctionParam exists and has to stay hidden.
  tessel::testing::install_parent_types(graph, {{"FunctionParam", "Function"}});
  const std::string text = write_type_search(graph, GetParam().pattern, HintSyntax::CommandLine);
  // Unlike the section writers, the search text has no final line break, so a caller must add one
  // if it needs it.
  EXPECT_FALSE(text.ends_with('\n'));
  EXPECT_TRUE(text.ends_with("</type_search>")) << text;
  for (const std::string& piece : GetParam().present) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  for (const std::string& piece : GetParam().absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
}
// The pattern is echoed as typed, but letter case is ignored for ASCII letters only, so an
// accented capital is not found by its small form. Equal counts list by name, AsyncFunction before
// Function. The empty pattern matches all core types. Without a match the ten largest types are
// suggested, from L with 12 down to C with 3, and the usual hint is left out.
INSTANTIATE_TEST_SUITE_P(
    Patterns, TypeSearch,
    ::testing::Values(
        TypeSearchCase{"ascii_case_ignored",
                       {{"Function", 3}, {"AsyncFunction", 3}, {"File", 5}, {"FunctionParam", 9}},
                       "FUNC",
                       {"<type_search pattern=\"FUNC\" matches=\"2\" depth=\"1\">\n  <match name=\"AsyncFunction\" "
                        "count=\"3\">\n  </match>\n  <match name=\"Function\" count=\"3\">\n",
                        "<hint>Use tessel describe GRAPH --types TypeName for properties + samples.</hint>"},
                       {"FunctionParam", "File"}},
        TypeSearchCase{"non_ascii_capital_not_folded",
                       {{"\u00c9cole", 1}, {"Other", 1}},
                       "\u00e9cole",
                       {"matches=\"0\"", "<no_matches/>", "    \u00c9cole (1)\n"},
                       {"<hint>"}},
        TypeSearchCase{"empty_pattern_counts_core_types_only",
                       {{"Function", 1}, {"FunctionParam", 1}, {"TesselRecipe", 4}},
                       "",
                       {"matches=\"1\"", "<match name=\"Function\""},
                       {"FunctionParam", "TesselRecipe"}},
        TypeSearchCase{"suggestion_keeps_ten_largest",
                       {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}, {"F", 6}, {"G", 7}, {"H", 8}, {"I", 9},
                        {"J", 10}, {"K", 11}, {"L", 12}},
                       "zz",
                       {"<suggestion>No types match. Largest types in graph:\n    L (12)\n    K (11)\n",
                        "    C (3)\n  </suggestion>\n</type_search>"},
                       {"    B (2)", "    A (1)", "<hint>"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeSearchLimits, ShowsFiftyOfManyMatchesOnASmallGraph) {
  DirGraph graph = DirGraph::new_empty();
  // The names run from T100 to T159 and have equal length, so byte order and number order agree.
  for (int i = 0; i < 60; ++i) add_plain_nodes(graph, "T" + std::to_string(100 + i), 1);
  const std::string text = write_type_search(graph, "t", HintSyntax::Mcp);
  EXPECT_TRUE(text.starts_with("<type_search pattern=\"t\" matches=\"60\" shown=\"50\" depth=\"1\">\n")) << text;
  EXPECT_EQ(occurrences(text, "<match "), 50u);
  // With equal counts the first 50 names are kept, so T149 is the last one in and T150 the first
  // one out. The header still reports all 60.
  EXPECT_NE(text.find("<match name=\"T149\""), std::string::npos);
  EXPECT_EQ(text.find("<match name=\"T150\""), std::string::npos);
}

TEST(TypeSearchEmptyGraph, SaysNoMatchesAndNothingElse) {
  // A graph without types has nothing to suggest, so that element is missing too. The pattern is
  // escaped where it is echoed.
  EXPECT_EQ(write_type_search(DirGraph::new_empty(), "x<", HintSyntax::Python),
            "<type_search pattern=\"x&lt;\" matches=\"0\" depth=\"1\">\n  <no_matches/>\n</type_search>");
}

// ---- relationship-type detail ----

std::string connection_detail(const DirGraph& graph, const std::vector<std::string>& names,
                              std::uint64_t max_pairs = kDefaultMaxPairs) {
  std::string out;
  // The 40 bounds the length of a property text in the samples, which a later test checks with a
  // text of 45 characters.
  const auto written = write_connection_type_detail(out, graph, names, max_pairs, 40);
  // Turns a failure into text, so the case table can look for error messages in the same way as
  // for output. The partial output is dropped, which lets a row also require that no section was
  // written.
  if (!written) return "<error: " + written.error() + ">";
  return out;
}

TEST(ConnectionTypeDetail, PairsPropertiesAndSamples) {
  // Only three of the seven calls have a line, hence non_null 3 beside a count of 7. Two edges are
  // shown as samples, each end written as its type and title.
  EXPECT_EQ(connection_detail(build_code_graph(), {"CALLS"}),
            "<connections>\n"
            "  <CALLS count=\"7\">\n"
            "    <endpoints>\n"
            "      <pair from=\"Function\" to=\"Function\" count=\"7\"/>\n"
            "    </endpoints>\n"
            "    <properties>\n"
            "      <prop name=\"line\" type=\"Int64\" non_null=\"3\" unique=\"3\" vals=\"10|11|20\"/>\n"
            "    </properties>\n"
            "    <samples>\n"
            "      <edge from=\"Function:main\" to=\"Function:helper\" line=\"10\"/>\n"
            "      <edge from=\"Function:main\" to=\"Function:util\" line=\"11\"/>\n"
            "    </samples>\n"
            "  </CALLS>\n"
            "</connections>\n");
}

struct ConnectionDetailCase {
  const char* name;
  // Chooses between the fixture with recorded endpoints and the one without, since the two take
  // the property types from different places.
  bool recorded_endpoints;
  std::vector<std::string> names;
  std::uint64_t max_pairs;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};
void PrintTo(const ConnectionDetailCase& c, std::ostream* os) { *os << c.name; }
class ConnectionDetail : public ::testing::TestWithParam<ConnectionDetailCase> {};
TEST_P(ConnectionDetail, WritesTheNamedTypes) {
  const DirGraph graph = GetParam().recorded_endpoints ? code_graph_with_endpoints() : build_code_graph();
  const std::string text = connection_detail(graph, GetParam().names, GetParam().max_pairs);
  for (const std::string& piece : GetParam().present) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  for (const std::string& piece : GetParam().absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
}
// Names are matched with their case, and one unknown name fails the request even beside a valid
// one. A name given twice is written twice. With 0 pairs allowed, the element still gives the
// total and the edges not shown. When the metadata has no property types the list of properties is
// missing, but the samples still show the values.
INSTANTIATE_TEST_SUITE_P(
    Selections, ConnectionDetail,
    ::testing::Values(
        ConnectionDetailCase{"none_named", false, {}, 50, {"<connections>\n</connections>\n"}, {"<CALLS"}},
        ConnectionDetailCase{"case_sensitive",
                             false,
                             {"CALLS", "calls"},
                             50,
                             {"<error: Connection type 'calls' not found. Available: CALLS, DEFINES, HAS_METHOD, "
                              "IMPORTS>"},
                             {"<connections>"}},
        ConnectionDetailCase{"named_twice_written_twice",
                             false,
                             {"IMPORTS", "IMPORTS"},
                             50,
                             {"  <IMPORTS count=\"1\">\n    <endpoints>\n      <pair from=\"File\" to=\"File\" "
                              "count=\"1\"/>\n    </endpoints>\n    <samples>\n      <edge from=\"File:a.py\" "
                              "to=\"File:b.py\"/>\n    </samples>\n  </IMPORTS>\n  <IMPORTS count=\"1\">"},
                             {"<properties>"}},
        ConnectionDetailCase{"no_pairs_shown",
                             false,
                             {"DEFINES"},
                             0,
                             {"    <endpoints total=\"1\" shown=\"0\">\n      <more pairs=\"1\" edges=\"3\"/>\n"},
                             {"<pair "}},
        ConnectionDetailCase{"metadata_without_property_types",
                             true,
                             {"CALLS"},
                             50,
                             {"<pair from=\"Function\" to=\"Function\" count=\"7\"/>", " line=\"10\"/>"},
                             {"<properties>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two methods of one name are two nodes: a sample between them names them by id, not as one node twice.
TEST(ConnectionTypeDetail, ASampleBetweenNodesOfOneTitleNamesThemById) {
  DirGraph graph = DirGraph::new_empty();
  // Calls the batch writer directly because the helper passes no title column; here name is the
  // title, and both nodes get the same one.
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name"}, {{Value::string("pkg.A.__new__"), Value::string("__new__")},
                                {Value::string("pkg.B.__new__"), Value::string("__new__")}}),
      "Function", "id", "name", std::nullopt);
  ASSERT_TRUE(added.has_value()) << added.error();
  add_edge(graph, node_of(graph, "Function", "pkg.A.__new__"), node_of(graph, "Function", "pkg.B.__new__"), "CALLS", {});
  const std::string text = connection_detail(graph, {"CALLS"});
  EXPECT_NE(text.find("<edge from=\"Function:pkg.A.__new__\" to=\"Function:pkg.B.__new__\"/>"), std::string::npos)
      << text;
}

TEST(ConnectionTypeDetail, MixedKindsManyValuesAuditStampsAndLongTexts) {
  DirGraph graph = DirGraph::new_empty();
  add_plain_nodes(graph, "N", 2);
  const NodeIndex a = node_of(graph, "N", "N:0");
  const NodeIndex b = node_of(graph, "N", "N:1");
  // The property mixed is an integer on this edge and a string on the next, which is allowed since
  // each edge is added by itself.
  add_edge(graph, a, b, "R",
           {{"weight", Value::int64(1)}, {"note", Value::string(std::string(45, 'x'))},
            {"git_sha", Value::string("abc")}, {"mixed", Value::int64(1)}});
  add_edge(graph, b, a, "R", {{"weight", Value::int64(2)}, {"mixed", Value::string("one")}});
  // 18 further edges bring the weights to 20 different values. They run from a node to itself,
  // which does not matter for the property counts.
  for (int i = 3; i <= 20; ++i) add_edge(graph, a, a, "R", {{"weight", Value::int64(i)}});
  const std::string text = connection_detail(graph, {"R"});
  EXPECT_NE(text.find("<prop name=\"mixed\" type=\"mixed\" non_null=\"2\" unique=\"2\" vals=\"1|one\"/>"),
            std::string::npos)
      << text;
  // 20 distinct weights, counted up to 16: the figure is a floor and says so, as the overview's do.
  EXPECT_NE(text.find("<prop name=\"weight\" type=\"Int64\" non_null=\"20\" unique=\"16+\" approx=\"true\" sample=\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<prop name=\"git_sha\" type=\"String\" non_null=\"1\" unique=\"1\" vals=\"abc\"/>"),
            std::string::npos)
      << text;
  // The note of 45 characters is cut to 37 plus three dots, 40 in all. The properties of a sample
  // are in name order.
  EXPECT_NE(text.find("<edge from=\"N:N:0\" to=\"N:N:1\" mixed=\"1\" note=\"" + std::string(37, 'x') + "...\" weight=\"1\"/>"),
            std::string::npos)
      << text;
  // The audit stamp is listed among the properties but not repeated in the samples. The search
  // includes the equals sign, so the listed name does not match it.
  EXPECT_EQ(text.find("git_sha=\""), std::string::npos) << text;
}

TEST(DescribeConnectionDetail, FailsWithTheMessageAndWritesNothing) {
  DescribeOptions options = mcp_options();
  options.connections = SectionNames{{"LIVES_IN", "WORKS_AT"}};
  const auto refused = describe(people_graph(), options);
  ASSERT_FALSE(refused);
  // LIVES_IN exists, but the unknown second name refuses the whole call, and the message lists
  // what is available.
  EXPECT_EQ(refused.error(), "Connection type 'WORKS_AT' not found. Available: LIVES_IN");
  options.connections = SectionNames{{"LIVES_IN"}};
  EXPECT_TRUE(described(people_graph(), options).starts_with("<connections>\n  <LIVES_IN count=\"2\">\n"));
}

// ---- the example queries the description shows ----

// Every example an agent is shown runs on the graph it is shown for and answers with rows.
class DescribedExamples : public ::testing::TestWithParam<bool> {};
TEST_P(DescribedExamples, RunAndReturnRows) {
  const DirGraph graph = GetParam() ? code_graph_with_endpoints() : build_code_graph();
  std::string text = described(graph, mcp_options());
  DescribeOptions detail = mcp_options();
  // Names all three types of the fixture, so that the examples in each type's detail are collected
  // along with those of the overview.
  detail.types = std::vector<std::string>{"Function", "File", "Class"};
  text += described(graph, detail);
  std::size_t examples = 0;
  for (auto at = text.find("query=\""); at != std::string::npos; at = text.find("query=\"", at + 1)) {
    const auto end = text.find('"', at + 7);
    ASSERT_NE(end, std::string::npos);
    // The query is escaped inside its attribute, so the next raw quote ends it; it has to be
    // unescaped before it can run. The 7 is the length of the text searched for.
    const std::string query = xml_unescape(text.substr(at + 7, end - at - 7));
    const auto rows = rows_of(graph, query, false);
    // A query that runs but finds nothing counts as a failure too, because an example without rows
    // teaches a reader nothing.
    ASSERT_FALSE(rows.empty()) << query;
    EXPECT_FALSE(rows.front().starts_with("<error")) << query << ": " << rows.front();
    ++examples;
  }
  // The exact number guards the loop: if the search text no longer matched, the loop would check
  // nothing and still pass.
  EXPECT_EQ(examples, 6u) << text;
}
INSTANTIATE_TEST_SUITE_P(Metadata, DescribedExamples, ::testing::Bool());


// ---- exploration hints ----

std::string exploration_hints_of(const DirGraph& graph) {
  std::string out;
  // Takes the summaries from the graph itself, so the hints see the same relationship types as in
  // the overview.
  write_exploration_hints(out, graph, schema_overview_connection_types(graph));
  return out;
}

// Two linked types and one more type per entry of `extra` (name, node count); `extra` types have no relationships.
DirGraph graph_with_disconnected(const std::vector<std::pair<std::string, std::size_t>>& extra) {
  DirGraph graph = DirGraph::new_empty();
  add_plain_nodes(graph, "Hub", 1);
  add_plain_nodes(graph, "Spoke", 1);
  // One relationship is needed in any case, because a graph without relationships gets no hints at
  // all.
  add_edge(graph, node_of(graph, "Hub", "Hub:0"), node_of(graph, "Spoke", "Spoke:0"), "LINKS");
  for (const auto& [name, nodes] : extra) add_plain_nodes(graph, name, nodes);
  return graph;
}

std::string disconnected_line(std::string_view name, std::size_t nodes) {
  return "      <type name=\"" + std::string(name) + "\" nodes=\"" + std::to_string(nodes) +
         "\" hint=\"No connections to other types\"/>\n";
}

TEST(ExplorationHints, ListsTheTenLargestDisconnectedTypesTiesInByteOrder) {
  std::vector<std::pair<std::string, std::size_t>> extra;
  // The counts fall from 20 to 11, which fixes the order of the ten types; b and B, with three
  // nodes each, are left over for the cut.
  for (std::size_t i = 0; i < 10; ++i) extra.emplace_back("T" + std::to_string(i), 20 - i);
  extra.emplace_back("b", 3);
  extra.emplace_back("B", 3);
  DirGraph graph = graph_with_disconnected(extra);
  std::string want = "  <exploration_hints>\n    <disconnected>\n";
  for (std::size_t i = 0; i < 10; ++i) want += disconnected_line("T" + std::to_string(i), 20 - i);
  want += "    </disconnected>\n  </exploration_hints>\n";
  EXPECT_EQ(exploration_hints_of(graph), want);
  // With room for them, the tie lists the upper-case initial first.
  DirGraph small = graph_with_disconnected({{"b", 3}, {"B", 3}, {"Z", 4}});
  // Z comes first with four nodes, then B before b, as equal counts are ordered by the bytes of
  // the name.
  EXPECT_EQ(exploration_hints_of(small), "  <exploration_hints>\n    <disconnected>\n" + disconnected_line("Z", 4) +
                                            disconnected_line("B", 3) + disconnected_line("b", 3) +
                                            "    </disconnected>\n  </exploration_hints>\n");
}

struct HintGateCase {
  const char* name;
  // A function pointer and not a graph, so that each graph is built inside its test; a lambda
  // without captures converts to it.
  DirGraph (*build)();
};
void PrintTo(const HintGateCase& c, std::ostream* os) { *os << c.name; }
class ExplorationHintGates : public ::testing::TestWithParam<HintGateCase> {};
TEST_P(ExplorationHintGates, WriteNothing) { EXPECT_EQ(exploration_hints_of(GetParam().build()), ""); }
INSTANTIATE_TEST_SUITE_P(
    Graphs, ExplorationHintGates,
    ::testing::Values(
        HintGateCase{"one_type",
                     [] {
                       DirGraph graph = DirGraph::new_empty();
                       add_plain_nodes(graph, "Only", 2);
                       // The edge makes sure that the single type is the reason for the missing
                       // hints and not a lack of relationships.
                       add_edge(graph, node_of(graph, "Only", "Only:0"), node_of(graph, "Only", "Only:1"), "SELF");
                       return graph;
                     }},
        HintGateCase{"no_relationships",
                     [] {
                       // Two unconnected types would both be listed as disconnected, if the lack
                       // of any relationship did not stop the section first.
                       DirGraph graph = DirGraph::new_empty();
                       add_plain_nodes(graph, "A", 1);
                       add_plain_nodes(graph, "B", 1);
                       return graph;
                     }},
        HintGateCase{"all_connected_no_candidate", [] { return graph_with_disconnected({}); }},
        HintGateCase{"over_two_hundred_core_types",
                     [] {
                       std::vector<std::pair<std::string, std::size_t>> extra;
                       // 199 types plus Hub and Spoke make 201 core types, one more than the hints
                       // allow.
                       for (std::size_t i = 0; i < 199; ++i) extra.emplace_back("X" + std::to_string(i), 1);
                       return graph_with_disconnected(extra);
                     }},
        HintGateCase{"supporting_type_is_not_listed",
                     [] {
                       DirGraph graph = graph_with_disconnected({{"Helper", 2}});
                       // Helper has no relationships and would be listed, but its parent makes it
                       // a supporting type.
                       tessel::testing::install_parent_types(graph, {{"Helper", "Hub"}});
                       return graph;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExplorationHints, TwoHundredCoreTypesStillPass) {
  std::vector<std::pair<std::string, std::size_t>> extra;
  // 198 types plus Hub and Spoke make exactly 200, so this is the other side of the limit tested
  // above.
  for (std::size_t i = 0; i < 198; ++i) extra.emplace_back("X" + std::to_string(i), 1);
  EXPECT_TRUE(exploration_hints_of(graph_with_disconnected(extra)).starts_with("  <exploration_hints>\n"));
}

// Pairs sharing values of a same-named property of compatible kinds, never linked pairs, best overlap first.
TEST(ExplorationHints, JoinCandidatesShareValuesOfCompatibleKinds) {
  DirGraph graph = DirGraph::new_empty();
  add_nodes(graph, "Author", {"name", "code", "level"},
            {{Value::string("Ada"), Value::int64(3), Value::string("x")},
             {Value::string("Bob"), Value::int64(4), Value::string("y")},
             {Value::string("Cy"), Value::int64(5), Value::null()}});
  // The codes here are floats and those of Author are integers. Both kinds are numeric and 3.0
  // gives the same text as 3, so the pair overlaps in one value. The levels are strings on one
  // side and integers on the other and are not compared.
  add_nodes(graph, "Reviewer", {"name", "code", "level"},
            {{Value::string("Ada"), Value::float64(3.0), Value::int64(1)},
             {Value::string("Bob"), Value::float64(9.5), Value::int64(2)}});
  add_nodes(graph, "Tag", {"name", "level"}, {{Value::string("Ada"), Value::null()}});
  add_nodes(graph, "Book", {"name"}, {{Value::string("Ada")}});
  // Book is linked with Author, so that pair is never a candidate although the names overlap.
  add_edge(graph, node_of(graph, "Book", "Book:0"), node_of(graph, "Author", "Author:0"), "WRITTEN_BY");
  // The pair sharing two names leads, and the four pairs sharing one value follow in the order of
  // their left and right names. Hub types are not used here: Author and Book are connected through
  // their own edge, so only Reviewer and Tag are disconnected.
  EXPECT_EQ(exploration_hints_of(graph),
            "  <exploration_hints>\n    <disconnected>\n" + disconnected_line("Reviewer", 2) +
                disconnected_line("Tag", 1) +
                "    </disconnected>\n    <join_candidates>\n"
                "      <candidate left=\"Author.name\" left_unique=\"3\" right=\"Reviewer.name\" right_unique=\"2\" "
                "overlap=\"2\" hint=\"Possible name-based link\"/>\n"
                "      <candidate left=\"Author.code\" left_unique=\"3\" right=\"Reviewer.code\" right_unique=\"2\" "
                "overlap=\"1\" hint=\"Possible name-based link\"/>\n"
                "      <candidate left=\"Author.name\" left_unique=\"3\" right=\"Tag.name\" right_unique=\"1\" "
                "overlap=\"1\" hint=\"Possible name-based link\"/>\n"
                "      <candidate left=\"Book.name\" left_unique=\"1\" right=\"Reviewer.name\" right_unique=\"2\" "
                "overlap=\"1\" hint=\"Possible name-based link\"/>\n"
                "      <candidate left=\"Book.name\" left_unique=\"1\" right=\"Tag.name\" right_unique=\"1\" "
                "overlap=\"1\" hint=\"Possible name-based link\"/>\n"
                "    </join_candidates>\n  </exploration_hints>\n");
}

struct DtypeCase {
  const char* left;
  const char* right;
  bool compatible;
};
void PrintTo(const DtypeCase& c, std::ostream* os) { *os << c.left << " with " << c.right; }
class JoinDtypes : public ::testing::TestWithParam<DtypeCase> {};
TEST_P(JoinDtypes, PairOnlyLikeKinds) {
  const auto& [left, right, compatible] = GetParam();
  // Two kinds pair when both are strings or both are numbers. Equality of the names is not enough,
  // so bool with bool fails.
  const bool both_strings = is_string_dtype(left) && is_string_dtype(right);
  const bool both_numbers = is_numeric_dtype(left) && is_numeric_dtype(right);
  EXPECT_EQ(both_strings || both_numbers, compatible) << left << " / " << right;
}
// The kind names are compared without regard to case, and uniqueid counts as a string. Of the
// integer names in these rows int and int64 count as numeric but int32 does not, so a new kind
// must be added to the predicates before it can pair.
INSTANTIATE_TEST_SUITE_P(Kinds, JoinDtypes,
                         ::testing::Values(DtypeCase{"String", "uniqueid", true}, DtypeCase{"sTr", "STRING", true},
                                           DtypeCase{"str", "int", false}, DtypeCase{"int64", "float", true},
                                           DtypeCase{"Float64", "INT", true}, DtypeCase{"bool", "bool", false},
                                           DtypeCase{"mixed", "str", false}, DtypeCase{"int32", "int64", false}));

TEST(ExplorationHints, HostileNamesStayInsideTheirAttributes) {
  DirGraph graph = graph_with_disconnected({});
  // Both types share a value under a property whose name holds a quote. The same hostile text thus
  // passes through the disconnected list and the join candidates.
  add_nodes(graph, "A&<\"x>", {"p\"q"}, {{Value::string("v")}});
  add_nodes(graph, "B", {"p\"q"}, {{Value::string("v")}});
  const std::string text = exploration_hints_of(graph);
  EXPECT_NE(text.find(disconnected_line("A&amp;&lt;&quot;x&gt;", 1)), std::string::npos) << text;
  EXPECT_NE(text.find("<candidate left=\"A&amp;&lt;&quot;x&gt;.p&quot;q\" left_unique=\"1\" right=\"B.p&quot;q\""),
            std::string::npos)
      << text;
}

// The section has to stand directly before the closing tag, so a section added after it would
// break this test.
TEST(ExplorationHints, AreTheLastSectionOfTheSmallOverview) {
  const std::string text = described(people_graph(), mcp_options());
  EXPECT_TRUE(text.ends_with("  <exploration_hints>\n    <disconnected>\n" + disconnected_line("Company", 1) +
                             "    </disconnected>\n  </exploration_hints>\n</graph>"))
      << text;
}

// ---- the example queries of the reference help ----

// One small graph that holds every label, relationship type and property the reference's examples name, so
// that each read example answers with rows.
class ReferenceExamples : public ::testing::Test {
 protected:
  // The statements run in this order because those that begin with MATCH look up nodes created by
  // earlier ones. Were they moved forward, they would match nothing, create no edges and still
  // report success.
  static constexpr std::string_view kFixture[] = {
      "CREATE (:Person {id: 'Person:1', name: 'Alice', age: 41, email: 'alice@example.org', city: 'Oslo'}), "
      "(:Person {id: 'Person:2', name: 'Bob', age: 29, city: 'Oslo'}), "
      "(:Person {id: 'Person:3', name: 'Carol', age: 35, email: 'carol@example.org', city: 'Bergen'}), "
      "(:Person:Contractor {id: 'Person:4', name: 'Dave', age: 52, city: 'Bergen'})",
      "CREATE (:Project {id: 'Project:1', name: 'Tundra', status: 'active', temp_flag: true}), "
      "(:Project {id: 'Project:2', name: 'Aurora', status: 'planned'}), "
      "(:Project {id: 'Project:3', name: 'Test', status: 'done'}), (:Well {id: 'Well:1', title: 'W-1'})",
      "MATCH (a:Person {name: 'Alice'}), (b:Person {name: 'Bob'}), (c:Person {name: 'Carol'}), "
      "(d:Person {name: 'Dave'}) CREATE (a)-[:KNOWS {since: 2019}]->(b), (b)-[:KNOWS]->(a), (a)-[:KNOWS]->(c), "
      "(c)-[:KNOWS]->(c), (a)-[:parent_of]->(d)",
      "MATCH (a:Person {name: 'Alice'}), (b:Person {name: 'Bob'}), (c:Person {name: 'Carol'}), "
      "(t:Project {name: 'Tundra'}), (u:Project {name: 'Aurora'}), (w:Well) CREATE (a)-[:WORKS_ON]->(t), "
      "(b)-[:WORKS_ON]->(t), (c)-[:WORKS_ON]->(u), (t)-[:HAS]->(w)",
      "CREATE (:Function {id: 'fn:main', name: 'main', lines: 30, is_test: false, is_external: false}), "
      "(:Function {id: 'fn:helper', name: 'helper', lines: 12, is_test: false, is_external: false}), "
      "(:Function {id: 'fn:util', name: 'util', lines: 5, is_test: false, is_external: false}), "
      "(:Function {id: 'fn:parse_cfg', name: 'parse_cfg', lines: 20, is_test: false, is_external: false}), "
      "(:Function {id: 'fn:ping', name: 'ping', lines: 3, is_test: true, is_external: false}), "
      "(:Function {id: 'fn:pong', name: 'pong', lines: 4, is_test: true, is_external: false})",
      "MATCH (m:Function {name: 'main'}), (h:Function {name: 'helper'}), (u:Function {name: 'util'}), "
      "(p:Function {name: 'parse_cfg'}), (i:Function {name: 'ping'}), (o:Function {name: 'pong'}) "
      "CREATE (m)-[:CALLS]->(h), (m)-[:CALLS]->(u), (h)-[:CALLS]->(u), (p)-[:CALLS]->(p), (i)-[:CALLS]->(o), "
      "(o)-[:CALLS]->(i), (m)-[:CALLS]->(p)",
      "CREATE (:Site {id: 'Site:1', title: 'North yard', lat: 59.9, lon: 10.7}), "
      "(:Site {id: 'Site:2', title: 'South yard', lat: 58.1, lon: 7.9}), "
      "(:Initiative {id: 'Initiative:1', title: 'Cleanup'}), "
      "(:Proposal {id: 'Proposal:1', title: 'Same'}), (:Proposal {id: 'Proposal:2', title: 'Same'}), "
      "(:Artifact {id: 'Artifact:1', title: 'Report'}), (:Country {id: 'Country:1', name: 'Norway'})",
      "CREATE (a:Case {id: 'Case:1', title: 'A v B'}), (b:Case {id: 'Case:2', title: 'C v D'}), "
      "(m:Memo {id: 'Memo:1', title: 'Memo'}), (a)-[:CITES]->(b), (a)-[:CITES]->(b), (m)-[:CITES]->(b)",
      "CREATE (a:Concept {id: 'Concept:1', name: 'Dog'}), (b:Concept {id: 'Concept:2', name: 'Mammal'}), "
      "(c:Concept {id: 'Concept:3', name: 'Animal'}), (a)-[:subClassOf]->(b), (b)-[:subClassOf]->(c)",
  };

  // Builds a complete new graph on each call, so a test can ask for a second one and change it
  // freely. A statement that fails is recorded together with its text, and the rest still runs.
  static engine::Graph fixture(engine::Engine& engine) {
    engine::Graph graph = engine::new_empty_graph();
    for (const std::string_view statement : kFixture) {
      const auto written = engine::execute_write(engine, graph, statement, engine::QueryOptions{});
      EXPECT_TRUE(written) << statement << ": " << written.error().message();
    }
    return graph;
  }
};

// Every example of every Cypher topic runs on the fixture. A read answers with at least one row, unless it ends
// with FINISH (which returns none by definition); a write runs on a fresh copy of the fixture. The few examples
// that need stores the fixture cannot hold (embeddings, duplicated ids) must at least plan: EXPLAIN succeeds.
TEST_F(ReferenceExamples, EveryCypherExampleRuns) {
  // The entries are compared with the whole query text, so changing an example in the reference
  // means changing it here as well.
  static const std::set<std::string> kPlannedOnly{
      // Two nodes of one type never share an id through the write paths.
      "CALL duplicate_id({type: 'Artifact'}) YIELD node RETURN node.id, node.title",
      // These score against embedding stores and a query embedder.
      "MATCH (f:Function) RETURN f.name, text_score(f, 'summary', 'parse a config file', 'cosine', {exact: true}) AS "
      "s ORDER BY s DESC LIMIT 5",
      "MATCH (f:Function) RETURN f.name, vector_score(f, 'summary_emb', $v) AS s ORDER BY s DESC LIMIT 5",
      "MATCH (a:Person)-[r:KNOWS]->(b) RETURN a.name, b.name, text_score(r, 'note', 'met at work') AS s ORDER BY s "
      "DESC LIMIT 5",
      "MATCH (a)-[r:KNOWS]->(b) RETURN a.name, b.name, vector_score(r, 'note_emb', $v) AS s ORDER BY s DESC LIMIT 5",
  };
  engine::Engine engine;
  const engine::Graph graph = fixture(engine);
  std::vector<std::string> topics;
  for (const CypherHelpEntry& entry : cypher_help_entries()) {
    const std::string_view element = entry.element;
    if (element.starts_with("topic name=\"")) {
      // An entry may be a plain element name or carry the topic in quotes. The 12 is the length of
      // the text before the name, and 13 also takes off the closing quote.
      topics.emplace_back(element.substr(12, element.size() - 13));
    } else {
      topics.emplace_back(element);
    }
  }
  std::string text;
  ASSERT_TRUE(write_cypher_topics(text, topics, HintSyntax::Python));
  std::size_t examples = 0;
  std::set<std::string> planned_only_seen;
  for (auto at = text.find("<ex desc=\""); at != std::string::npos; at = text.find("<ex desc=\"", at + 1)) {
    // The query starts after the end of the opening tag and runs to the closing tag. It is escaped
    // in between, so it holds no raw bracket that could end it early.
    const auto start = text.find("\">", at) + 2;
    const std::string query = xml_unescape(text.substr(start, text.find("</ex>", start) - start));
    ++examples;
    SCOPED_TRACE(query);
    if (kPlannedOnly.contains(query)) {
      planned_only_seen.insert(query);
      const param::QueryParams vector{{"v", Value::list({Value::float64(0.1), Value::float64(0.2)})}};
      engine::QueryOptions with_vector;
      // The options keep a pointer to the parameters, so those have to live until the query has
      // run.
      with_vector.params = &vector;
      const auto explained = engine.query(*graph, "EXPLAIN " + query, with_vector);
      EXPECT_TRUE(explained) << explained.error().message();
      continue;
    }
    const auto read = engine.query(*graph, query, engine::QueryOptions{});
    // A write example is recognised by the refusal of the read path. It then runs on a graph of
    // its own, so its changes cannot affect the examples after it.
    if (!read && read.error().message().find("execute_read called with a mutation query") != std::string::npos) {
      engine::Graph copy = fixture(engine);
      const auto written = engine::execute_write(engine, copy, query, engine::QueryOptions{});
      EXPECT_TRUE(written) << written.error().message();
      continue;
    }
    if (!read) {
      ADD_FAILURE() << read.error().message();
      continue;
    }
    // Rows are required of every read example, as one without rows would show that the fixture
    // lacks something the example names.
    if (!query.ends_with("FINISH")) {
      EXPECT_FALSE(read->rows.empty());
    }
  }
  // Each exemption has to be met at least once. Otherwise an entry whose example was reworded
  // would stay in the set unnoticed.
  EXPECT_EQ(planned_only_seen.size(), kPlannedOnly.size()) << "an exempted example is no longer shown";
  // Protects against an empty loop: if no example were found, all the checks above would pass
  // without having run.
  EXPECT_GT(examples, 100u);
}


// ---- extensions ----

// The element names of the hint lines of an extensions section, in order.
std::vector<std::string> extension_labels(std::string_view text) {
  std::vector<std::string> labels;
  for (auto at = text.find("\n    <"); at != std::string_view::npos; at = text.find("\n    <", at + 1)) {
    // The search text has six characters, the line break, four blanks and the bracket, so the name
    // starts at that offset and ends at the next blank. The section's own tag has just two blanks
    // before it and is not taken for a hint line.
    labels.emplace_back(text.substr(at + 6, text.find(' ', at + 6) - at - 6));
  }
  return labels;
}

struct ExtensionsCase {
  const char* name;
  DirGraph (*build)();
  std::vector<std::string> labels;
};
void PrintTo(const ExtensionsCase& c, std::ostream* os) { *os << c.name; }
class Extensions : public ::testing::TestWithParam<ExtensionsCase> {};
TEST_P(Extensions, WriteTheLinesTheGraphCanUse) {
  std::string out;
  write_extensions(out, GetParam().build(), HintSyntax::Python);
  ASSERT_TRUE(out.starts_with("  <extensions>\n")) << out;
  ASSERT_TRUE(out.ends_with("  </extensions>\n")) << out;
  EXPECT_EQ(extension_labels(out), GetParam().labels) << out;
}
// Even a plain graph gets seven lines. Further ones appear only for what the graph has: spatial or
// lexical at the front, and connections after the fluent_api line. The comparison is made on the
// ordered names, so the hint texts can change without touching these rows.
INSTANTIATE_TEST_SUITE_P(
    Graphs, Extensions,
    ::testing::Values(
        ExtensionsCase{"plain",
                       [] {
                         DirGraph graph = DirGraph::new_empty();
                         add_plain_nodes(graph, "A", 2);
                         return graph;
                       },
                       {"algorithms", "rules", "cypher", "fluent_api", "temporal", "bug_report", "indexing"}},
        ExtensionsCase{"point_dtype_in_any_case",
                       [] {
                         DirGraph graph = DirGraph::new_empty();
                         add_plain_nodes(graph, "A", 1);
                         // Other tests record this type as POINT; this spelling checks that case
                         // does not matter.
                         dir_graph::merge_node_type_metadata(graph, "A", {{"where", "Point"}});
                         return graph;
                       },
                       {"spatial", "algorithms", "rules", "cypher", "fluent_api", "temporal", "bug_report",
                        "indexing"}},
        ExtensionsCase{"text_indexes_without_embeddings",
                       [] {
                         DirGraph graph = DirGraph::new_empty();
                         add_plain_nodes(graph, "A", 1);
                         auto indexes = std::make_shared<algorithms::text_index::TextIndexes>();
                         // An index without content is enough, because the line depends on whether
                         // one is registered and not on what it holds.
                         indexes->nodes[{"A", "body"}] = std::make_shared<algorithms::text_index::TextIndex>();
                         dir_graph::set_graph_text_indexes(graph, indexes);
                         return graph;
                       },
                       {"lexical", "algorithms", "rules", "cypher", "fluent_api", "temporal", "bug_report",
                        "indexing"}},
        ExtensionsCase{"relationships",
                       [] { return people_graph(); },
                       {"algorithms", "rules", "cypher", "fluent_api", "connections", "temporal", "bug_report",
                        "indexing"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExtensionsHintCase {
  HintSyntax syntax;
  // The cypher text is matched at the end of its line, while the connections hint must match in
  // full.
  const char* cypher_end;
  const char* connections;
};
void PrintTo(const ExtensionsHintCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.cypher_end); }
class ExtensionsHints : public ::testing::TestWithParam<ExtensionsHintCase> {};
TEST_P(ExtensionsHints, CallsFollowTheSyntax) {
  std::string out;
  write_extensions(out, people_graph(), GetParam().syntax);
  // The same graph is used for both syntaxes, so a difference in the calls comes from the syntax
  // alone.
  EXPECT_NE(out.find(std::string(GetParam().cypher_end) + "\"/>\n"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("    <connections hint=\"") + GetParam().connections + "\"/>\n"), std::string::npos)
      << out;
}
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, ExtensionsHints,
    ::testing::Values(
        ExtensionsHintCase{HintSyntax::Mcp,
                           "graph_overview(cypher=True) for the contract, graph_overview(cypher=['topic']) for "
                           "detailed docs.",
                           "graph_overview(connections=True) for all connection types, "
                           "graph_overview(connections=['TYPE']) for deep-dive with properties and samples."},
        ExtensionsHintCase{HintSyntax::CommandLine,
                           "tessel describe GRAPH --cypher for the contract, tessel describe GRAPH --cypher-topics "
                           "topic for detailed docs.",
                           "tessel describe GRAPH --connections for all connection types, tessel describe GRAPH "
                           "--connection-types TYPE for deep-dive with properties and samples."}));

// Node and relationship texts of one capability share its line, nodes first.
TEST(ExtensionsLexical, JoinsTheNodeAndRelationshipTexts) {
  DirGraph graph = DirGraph::new_empty();
  auto indexes = std::make_shared<algorithms::text_index::TextIndexes>();
  // One index on a node type and one on a relationship type, the least that makes both texts
  // appear in a single lexical line.
  indexes->nodes[{"A", "body"}] = std::make_shared<algorithms::text_index::TextIndex>();
  indexes->relationships[{"R", "note"}] = std::make_shared<algorithms::text_index::TextIndex>();
  dir_graph::set_graph_text_indexes(graph, indexes);
  std::string out;
  write_extensions(out, graph, HintSyntax::Python);
  EXPECT_NE(out.find("    <lexical hint=\"text_bm25(n, 'prop', 'query text') — BM25 relevance of the node's indexed "
                     "text; 0.0 = indexed but shares no word with the query, null = no document for that row. Build "
                     "with build_text_index(node_type, property).; relationships: text_bm25(r, 'prop', 'query text') "
                     "over an index built with CALL db.relationship_text_index.build({type:'T', "
                     "text_column:'prop'})\"/>\n"),
            std::string::npos)
      << out;
}

TEST(LargeGraphExtensions, AreFixedAndSitInTheLargeOverview) {
  std::string out;
  write_large_graph_extensions(out, people_graph(), HintSyntax::Python);
  // The graph has relationships, yet no connections line is expected: this list does not look at
  // the graph's content. The temporal line is missing as well.
  EXPECT_EQ(extension_labels(out),
            (std::vector<std::string>{"algorithms", "rules", "cypher", "fluent_api", "bug_report", "indexing"}));
  EXPECT_NE(out.find("    <fluent_api hint=\"Method-chaining API: select/where/traverse/collect. "
                     "describe(fluent=True) for reference.\"/>\n"),
            std::string::npos);
  // The fluent_api hint is a shorter one than in the small overview, so words of the long form
  // must not appear.
  EXPECT_EQ(out.find("Compose with WHERE"), std::string::npos);
  // The section is followed directly by the search hint. The large form is built by a direct call,
  // since this small graph would not get it from describe.
  EXPECT_NE(build_large_overview(people_graph(), HintSyntax::Python).find(out + "  <search_hint>"), std::string::npos);
}


// ---- ontology ----

DirGraph ontology_graph(bool closed) {
  DirGraph graph = DirGraph::new_empty();
  add_plain_nodes(graph, "Dog", 2);
  ontology::OntologyStore store;
  // The flag decides two settings together. Closed labels with enforcement as errors makes the
  // section show its store settings, while the open, advisory form shows none.
  store.closed_labels = closed;
  store.enforcement = closed ? ontology::Enforcement::Error : ontology::Enforcement::Advisory;
  store.classes["Animal"] = {};
  ontology::ClassDecl dog;
  // Animal, Dog and Puppy form a chain of three, so Dog has both an ancestor and a descendant.
  // Plant stands outside it.
  dog.is_a = "Animal";
  dog.required_properties = {"name", "age"};
  dog.property_types = {{"name", "STRING"}, {"age", "INTEGER"}};
  dog.enforcement = ontology::Enforcement::Warn;
  // Dog has a general level and two exceptions to it, given in an order that differs from the one
  // expected in the text.
  dog.enforcement_overrides = {{"required", ontology::Enforcement::Error}, {"domain", ontology::Enforcement::Advisory}};
  store.classes["Dog"] = dog;
  ontology::ClassDecl puppy;
  puppy.is_a = "Dog";
  store.classes["Puppy"] = puppy;
  ontology::ClassDecl plant;
  plant.abstract = true;
  plant.by = "kingdom";
  // The description holds brackets, an ampersand and quotes, so the section's escaping is tested
  // along with its layout.
  plant.description = "Green <things> & \"more\"";
  store.classes["Plant"] = plant;
  ontology::RelationshipDecl eats;
  eats.domain = "Animal";
  eats.range = "Plant";
  // Only the lower bound is set here and only the upper one further down; they are written as
  // "0.." and "..1".
  eats.cardinality = ontology::CardinalityDecl{0, std::nullopt};
  eats.exempt = {{"range", {"Puppy", "Dog"}}, {"domain", {"Plant"}}};
  store.relationships["EATS"] = eats;
  ontology::RelationshipDecl grows;
  grows.domain = "Plant";
  grows.range = "Plant";
  grows.inverse_name = "GROWN_BY";
  grows.required = true;
  grows.transitive = true;
  grows.ancestry = true;
  grows.symmetric = true;
  grows.cardinality = ontology::CardinalityDecl{std::nullopt, 1};
  store.relationships["GROWS"] = grows;
  ontology::RelationshipDecl likes;
  likes.domain = "Plant";
  likes.range = "Puppy";
  likes.description = "fondness";
  store.relationships["LIKES"] = likes;
  // A relationship with nothing declared: the section must cope with missing ends and write just
  // the name and the enforcement.
  store.relationships["RELATED"] = {};
  install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(std::move(store)));
  return graph;
}

TEST(OntologySection, ListsEveryDeclarationWithItsEnforcement) {
  std::string out;
  write_ontology_section(out, ontology_graph(true), nullptr);
  // Classes and relationships are listed in name order. Dog alone has a count, since no other
  // class has nodes. Property types and enforcement exceptions are sorted by key, while required
  // properties and exempt classes keep their given order. The error level of the store does not
  // change the entries, which still show advisory.
  EXPECT_EQ(out,
            "  <ontology classes=\"4\" relationships=\"4\" note=\"" + std::string(kOntologyNote) +
                "\" store=\"closed_labels=true; enforcement=error\">\n"
                "    <class name=\"Animal\" enforcement=\"advisory\"/>\n"
                "    <class name=\"Dog\" is_a=\"Animal\" count=\"2\" required_properties=\"name, age\" "
                "property_types=\"age: INTEGER, name: STRING\" enforcement=\"warn; domain=advisory, "
                "required=error\"/>\n"
                "    <class name=\"Plant\" abstract=\"true\" by=\"kingdom (unenforced discriminator)\" "
                "desc=\"Green &lt;things&gt; &amp; &quot;more&quot;\" enforcement=\"advisory\"/>\n"
                "    <class name=\"Puppy\" is_a=\"Dog\" enforcement=\"advisory\"/>\n"
                "    <relationship name=\"EATS\" from=\"Animal\" to=\"Plant\" cardinality=\"0..\" "
                "enforcement=\"advisory\" exempt=\"domain: [Plant]; range: [Puppy, Dog]\"/>\n"
                "    <relationship name=\"GROWS\" from=\"Plant\" to=\"Plant\" inverse=\"GROWN_BY\" "
                "required=\"true\" cardinality=\"..1\" transitive=\"true\" ancestry=\"true (walk with *1..)\" "
                "symmetric=\"true\" enforcement=\"advisory\"/>\n"
                "    <relationship name=\"LIKES\" from=\"Plant\" to=\"Puppy\" enforcement=\"advisory\" "
                "desc=\"fondness\"/>\n"
                "    <relationship name=\"RELATED\" enforcement=\"advisory\"/>\n"
                "  </ontology>\n");
}

// Dog relates to its ancestor Animal and its descendant Puppy, not to Plant; a relationship is kept for a
// related domain or, failing that, a related range, and never without either.
TEST(OntologySection, NamesKeepTheRelatedDeclarationsAndTheTotals) {
  std::string out;
  const std::vector<std::string> names{"Dog"};
  write_ontology_section(out, ontology_graph(false), &names);
  std::vector<std::string> listed;
  for (auto at = out.find(" name=\""); at != std::string::npos; at = out.find(" name=\"", at + 1)) {
    // The 7 is the length of the text searched for. Its leading blank keeps other attributes that
    // end in "name" from matching.
    listed.push_back(out.substr(at + 7, out.find('"', at + 7) - at - 7));
  }
  // EATS stays because its domain Animal is related to Dog, LIKES because its range Puppy is.
  // GROWS has Plant at both ends and RELATED has no ends, so both are dropped.
  EXPECT_EQ(listed, (std::vector<std::string>{"Animal", "Dog", "Puppy", "EATS", "LIKES"}));
  // The header still counts all four classes and four relationships although fewer are listed.
  // With open labels and advisory enforcement it has no store attribute.
  EXPECT_TRUE(out.starts_with("  <ontology classes=\"4\" relationships=\"4\" note=\"" + std::string(kOntologyNote) +
                              "\">\n"))
      << out;
}

TEST(OntologySection, IsInTheOverviewAndTheTypeDetailAndAbsentWithoutDeclarations) {
  std::string none;
  write_ontology_section(none, people_graph(), nullptr);
  EXPECT_EQ(none, "");
  const DirGraph graph = ontology_graph(false);
  std::string section;
  write_ontology_section(section, graph, nullptr);
  // In the overview the section comes directly after the conventions and lists everything, so its
  // text must match the writer's output exactly.
  EXPECT_NE(described(graph, mcp_options()).find("</conventions>\n" + section), std::string::npos);
  DescribeOptions detail = mcp_options();
  detail.types = std::vector<std::string>{"Dog"};
  const std::string text = described(graph, detail);
  // In a type's detail the section comes first and is limited to the requested type, which is why
  // Plant must not be in it.
  EXPECT_TRUE(text.starts_with("<graph tessel_version=\"0.20.0\">\n  <ontology classes=\"4\"")) << text;
  EXPECT_EQ(text.find("name=\"Plant\""), std::string::npos) << text;
}


// ---- relationship text indexes ----

// The registry of relationship text indexes reaches the detail, the listing and the overview's connections.
TEST(RelationshipTextIndexes, AreNamedWhereverTheRelationshipTypeIs) {
  DirGraph graph = people_graph();
  auto indexes = std::make_shared<algorithms::text_index::TextIndexes>();
  // The second column holds a quote and sorts before note. One pair thus checks both the escaping
  // and the order in each of the three places.
  for (const char* column : {"note", "a\"b"}) {
    indexes->relationships[{"LIVES_IN", column}] = std::make_shared<algorithms::text_index::TextIndex>();
  }
  // An index of another relationship type, which must not appear in the detail of LIVES_IN.
  indexes->relationships[{"OTHER", "skip"}] = std::make_shared<algorithms::text_index::TextIndex>();
  dir_graph::set_graph_text_indexes(graph, indexes);
  DescribeOptions options = mcp_options();
  options.connections = SectionNames{{"LIVES_IN"}};
  const std::string detail = described(graph, options);
  // In the detail the indexes are elements of their own, placed before the samples; the listing
  // and the overview join the columns into one attribute.
  EXPECT_NE(detail.find("    <text_index text_col=\"a&quot;b\"/>\n    <text_index text_col=\"note\"/>\n    <samples"),
            std::string::npos)
      << detail;
  EXPECT_EQ(detail.find("skip"), std::string::npos) << detail;
  options.connections = SectionAll{};
  EXPECT_NE(described(graph, options).find(" text_index=\"a&quot;b,note\"/>\n"), std::string::npos);
  EXPECT_NE(described(graph, mcp_options()).find(" text_index=\"a&quot;b,note\""), std::string::npos);
}

}  // namespace
}  // namespace tessel::graph::description
