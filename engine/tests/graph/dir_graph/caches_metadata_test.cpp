/*
 * Tests the answers a graph keeps between calls, the metadata assembled for a saved file, and the
 * check that decides whether node data must first be turned into columns. The tests start from an
 * empty graph and often write straight into its parts through DirGraphBuilder, so a wanted state
 * needs no long chain of calls. The cache tests tell a reused answer from a fresh one by changing
 * the data behind it, planting a marker value or comparing the returned handles. The metadata and
 * columnarizing tests change one piece of graph state at a time and look at the answer again.
 */
#include <gtest/gtest.h>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using io::metadata::build_file_metadata;
using io::metadata::FileMetadata;
using testing::add_edge;
using testing::add_node;

TEST(GraphCaches, EdgeCountsAndConnectivityAreCachedUntilInvalidated) {
  DirGraph g = DirGraph::new_empty();
  // Asking for the counts of a graph without edges stores the empty answer, which the later check
  // after three added edges depends on.
  EXPECT_TRUE(dir_graph::edge_type_counts(g)->empty());
  EXPECT_TRUE(dir_graph::has_edge_type_counts(g));
  const NodeIndex a = add_node(g, "A", Value::int64(1), Value::null());
  const NodeIndex b = add_node(g, "B", Value::int64(2), Value::null());
  add_edge(g, a, b, "R");
  add_edge(g, a, b, "R");
  add_edge(g, b, a, "S");
  EXPECT_TRUE(dir_graph::edge_type_counts(g)->empty());  // still the cached answer
  // Adding edges with the test helper leaves the cached counts alone, so they stay empty until
  // this call. Code that adds edges this way has to invalidate before anyone reads the counts
  // again.
  dir_graph::invalidate_edge_caches(g);
  EXPECT_FALSE(dir_graph::has_type_connectivity(g));
  EXPECT_EQ(*dir_graph::edge_type_counts(g), (EdgeTypeCounts{{"R", 2}, {"S", 1}}));
  auto triples = dir_graph::compute_type_connectivity(g);
  // The order of the computed triples is not relied on. The two connection names differ, so
  // sorting by name alone gives a fixed order.
  std::sort(triples.begin(), triples.end(), [](const auto& x, const auto& y) { return x.conn < y.conn; });
  EXPECT_EQ(triples, (std::vector<ConnectivityTriple>{{"A", "R", "B", 2}, {"B", "S", "A", 1}}));
  // Computing the connectivity also stores it: the same question was answered with false just
  // after the invalidation.
  EXPECT_TRUE(dir_graph::has_type_connectivity(g));
}

TEST(GraphCaches, AliasKeysFollowReplacedAliasMaps) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store(g).id_field_aliases)["Person"] = "ssn";
  (*DirGraphBuilder::store(g).title_field_aliases)["Person"] = "name";
  (*DirGraphBuilder::store(g).title_field_aliases)["City"] = "name";
  auto keys = dir_graph::alias_property_keys(g);
  // Three alias entries give two keys, because Person and City both use "name" and the set holds
  // it once.
  EXPECT_EQ(*keys, (AliasKeySet{InternedKey::from_name("ssn").value, InternedKey::from_name("name").value}));
  // Compares the handles, not their contents, so a rebuilt set with equal keys would fail here.
  EXPECT_EQ(dir_graph::alias_property_keys(g), keys);
  auto replaced = std::make_shared<TypeNameMapping>(*graph_title_field_aliases(g));
  (*replaced)["Town"] = "label_text";
  // The map is swapped for an altered copy, not edited in place, and no invalidation call follows.
  // The key set has to notice the new map by itself.
  DirGraphBuilder::store(g).title_field_aliases = replaced;
  EXPECT_TRUE(dir_graph::alias_property_keys(g)->contains(InternedKey::from_name("label_text").value));
}

TEST(GraphCaches, PropertyStatisticsAreReusedWhileTheTypeBarelyChanges) {
  DirGraph g = DirGraph::new_empty();
  // The values i % 7 run from 0 to 6, so 3000 nodes hold 7 distinct values of "p".
  for (int i = 0; i < 3000; ++i) add_node(g, "T", Value::int64(i), Value::null(), {{"p", Value::int64(i % 7)}});
  DirGraphBuilder::session(g).generation = 10;
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "T", "p"), 7u);
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "T", "missing"), std::nullopt);
  // A property that no node holds is cached as well, with a distinct count of 0, and the caller
  // sees that as no estimate.
  EXPECT_EQ(DirGraphBuilder::caches(g).property_stats->entries.at({"T", "missing"}).distinct, 0u);
  DirGraphBuilder::caches(g).property_stats->entries.at({"T", "p"}).distinct =
      99;  // marks whether the next answer is reused
  // The entry was taken at generation 10. At 200, 190 generations later, the planted 99 still
  // comes back; at 300, 290 later, the values are counted again and give 7.
  DirGraphBuilder::session(g).generation = 200;
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "T", "p"), 99u);
  DirGraphBuilder::session(g).generation = 300;
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "T", "p"), 7u);
}

TEST(FileMetadata, AssemblesFromTheGraph) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["T"]["p"] = "Int64";
  DirGraphBuilder::catalog(g).property_index_keys = {{"T", "p"}};
  DirGraphBuilder::provenance(g).source_root = "/src";
  // The date is kept as a typed value in the catalog and comes out of the metadata as the text
  // 2024-02-29.
  DirGraphBuilder::catalog(g).valid_time_default =
      ValidTimeDefault{ValidTimeDefault::Kind::Date, *datatypes::date_from_ymd(2024, 2, 29)};
  FileMetadata m = build_file_metadata(g, 5);
  // The version passed as the second argument is recorded unchanged.
  EXPECT_EQ(m.core_data_version, 5u);
  EXPECT_EQ(m.library_version, "0.20.0");
  EXPECT_EQ(m.oldest_writer, std::nullopt);
  EXPECT_EQ(m.node_type_metadata, *DirGraphBuilder::store_tables(g).node_type_metadata);
  EXPECT_EQ(m.property_index_keys, DirGraphBuilder::catalog(g).property_index_keys);
  EXPECT_EQ(m.valid_time_default, "2024-02-29");
  EXPECT_EQ(m.storage_mode, std::nullopt);
  EXPECT_EQ(m.timeseries_data_version, 2u);
  // Counted at assembly even when no query asked for them yet.
  EXPECT_EQ(m.edge_type_counts, EdgeTypeCounts{});
  EXPECT_EQ(m.source_root, "/src");

  dir_graph::edge_type_counts(g);
  // The triples are planted out of order. The metadata lists them by source type, then connection,
  // then target type, so A-R-B comes before A-R-C, then A-S-B, then B-R-A, and the file content
  // does not depend on the order in the cache.
  dir_graph::set_type_connectivity(g, std::vector<ConnectivityTriple>{
      {"B", "R", "A", 1}, {"A", "S", "B", 1}, {"A", "R", "C", 1}, {"A", "R", "B", 1}});
  m = build_file_metadata(g, 5);
  // The planted triples do not feed the edge counts, which stay empty because the graph itself has
  // no edges.
  EXPECT_EQ(m.edge_type_counts, EdgeTypeCounts{});
  EXPECT_EQ(*m.type_connectivity, (std::vector<ConnectivityTriple>{
                                      {"A", "R", "B", 1}, {"A", "R", "C", 1}, {"A", "S", "B", 1}, {"B", "R", "A", 1}}));
}

// A version found in the graph's provenance and the oldest writer the metadata should then name;
// no value means that nothing is recorded.
struct WriterCase {
  const char* library_version;
  std::optional<std::string> oldest_writer;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << test_support::quoted(c.library_version); }

class OldestWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(OldestWriter, IsRecordedOnlyForOlderVersions) {
  DirGraph g = DirGraph::new_empty();
  DirGraphBuilder::provenance(g).writer_versions.library_version = GetParam().library_version;
  // A version below the library's own 0.20.0 is recorded with its text unchanged, suffix included.
  // An equal or newer version, an empty text and one that cannot be read as a version record
  // nothing.
  EXPECT_EQ(build_file_metadata(g, 1).oldest_writer, GetParam().oldest_writer);
}

// The case 0.9.12 shows that the parts are compared as numbers: 9 is below 20, though as text
// "0.9.12" would sort after "0.20.0".
INSTANTIATE_TEST_SUITE_P(Cases, OldestWriter,
                         ::testing::Values(WriterCase{"0.19.3", "0.19.3"}, WriterCase{"0.19.3-rc1", "0.19.3-rc1"},
                                           WriterCase{"0.20.0", std::nullopt}, WriterCase{"0.21.0", std::nullopt},
                                           WriterCase{"", std::nullopt}, WriterCase{"not a version", std::nullopt},
                                           WriterCase{"0.9.12", "0.9.12"}),
    [](const auto& info) { return test_support::gtest_literal_name(info.param.library_version); });

TEST(FileMetadata, RowFormGraphNeedsColumnarizing) {
  DirGraph g = DirGraph::new_empty();
  // True even before the first node exists, so an empty graph does not count as already being in
  // column form.
  EXPECT_TRUE(needs_columnarize(g));
  add_node(g, "T", Value::int64(1), Value::null());
  EXPECT_TRUE(needs_columnarize(g));
}

TEST(FileMetadata, StoresHoldingEveryNodeInOrderNeedNoColumnarizing) {
  using storage::column_store::ColumnStore;
  DirGraph g = DirGraph::new_empty();
  const InternedKey type = graph_intern(g, "T");
  auto store = std::make_shared<ColumnStore>(
      ColumnStore::create(std::make_shared<storage::column_store::TypeSchema>(), {}, graph_interner(g)));
  // Appends one row with its id and title, then closes it with no further properties. The result
  // of push_row goes into the node's ColumnRow, which ties the record to its row in the store.
  auto push_row = [&](std::uint32_t i) {
    store->push_id(Value::int64(i));
    store->push_title(Value::string("t" + std::to_string(i)));
    return store->push_row({});
  };
  for (std::uint32_t i = 0; i < 3; ++i) {
    storage::NodeRecord record;
    record.node_type = type;
    // The record repeats the title that the store holds for its row, so the two agree at first.
    record.set_title(Value::string("t" + std::to_string(i)));
    record.properties = storage::ColumnRow{push_row(i)};
    storage::storage_add_node(graph_backend_for_write(g), std::move(record));
  }
  // The graph shares this store with the test, which is why the later push_row call changes what
  // the graph sees.
  storage::memory_graph_for_write_or_fault(graph_backend_for_write(g)).column_stores[type] = store;
  EXPECT_FALSE(needs_columnarize(g));

  // The record now says "renamed" while its row still says "t1", so the store alone no longer
  // describes the node. A null title on the record, set next, does not count as a difference.
  storage::memory_graph_for_write_or_fault(graph_backend_for_write(g)).graph.node_mut(1)->set_title(Value::string("renamed"));
  EXPECT_TRUE(needs_columnarize(g));
  storage::memory_graph_for_write_or_fault(graph_backend_for_write(g)).graph.node_mut(1)->set_title(Value::null());
  EXPECT_FALSE(needs_columnarize(g));
  push_row(3);  // a row more than the type has nodes
  EXPECT_TRUE(needs_columnarize(g));
}

TEST(LoadRebuild, GraphWithoutNodesKeepsExactlyTheMetadataTypes) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["A"] = {{"x", "Int64"}};
  (*DirGraphBuilder::store_tables(g).node_type_metadata)["B"] = {};
  // Schemas come from the metadata here, as there are no nodes to learn them from. B gets one
  // although it lists no properties, and the type index stays empty.
  g.rebuild_type_schemas_and_index();
  EXPECT_EQ(graph_type_schemas(g)->size(), 2u);
  EXPECT_TRUE(graph_type_schemas(g)->contains("B"));
  EXPECT_EQ(storage::disk::type_indices_len(graph_type_indices(g)), 0u);
}

TEST(GraphCaches, StatisticsOfTheTitleAliasEqualThoseOfTitle) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store(g).title_field_aliases)["T"] = "name";
  // The titles cycle through t0 to t3, so ten nodes hold 4 distinct titles.
  for (int i = 0; i < 10; ++i) add_node(g, "T", Value::int64(i), Value::string("t" + std::to_string(i % 4)));
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "T", "name"), 4u);
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "T", "title"), 4u);
  // Asking by the alias "name" and by "title" leaves a single entry, so both names lead to the
  // same statistics.
  EXPECT_EQ(DirGraphBuilder::caches(g).property_stats->entries.size(), 1u);
  EXPECT_EQ(dir_graph::property_stats_estimate(g, "Missing", "p"), std::nullopt);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
