/*
 * Pins down how a DirGraph record behaves when it is created, copied, moved, replaced or shared. A
 * copy keeps the instance number and generation but has its own nodes, session and store tables,
 * while property statistics and the list of temporary directories are shared between copies. For
 * shared graphs, make_mut copies the record when there is another holder and otherwise hands out
 * the one in place. The closing checks cover access to the inner records, at compile time, and the
 * collecting of ontology changes, at run time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/ontology_declarations_record.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/ontology_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/temp_dirs.hpp"
#include "graph_builder.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;
using testing::shared;

TEST(DirGraphRecord, RecordsBuiltOneAfterAnotherCarryConsecutiveInstanceNumbers) {
  DirGraph a = DirGraph::new_empty();
  DirGraph b = DirGraph::new_empty();
  EXPECT_NE(DirGraphBuilder::session(a).instance_id, 0u);
  // Exactly one apart because no other record is built between the two; a graph created in between
  // would take a number and break this check.
  EXPECT_EQ(DirGraphBuilder::session(b).instance_id, DirGraphBuilder::session(a).instance_id + 1);
}

TEST(DirGraphRecord, NewGraphIsStampedWithThisLibrary) {
  DirGraph g = DirGraph::new_empty();
  // The same version and revision appear again in the Makers cases further down, so a change of
  // either has to be made in both places.
  EXPECT_EQ(DirGraphBuilder::provenance(g).writer_versions.library_version, "0.20.0");
  EXPECT_EQ(DirGraphBuilder::provenance(g).writer_versions.oldest_writer, "");
  EXPECT_EQ(DirGraphBuilder::provenance(g).writer_versions.format_revision, 8u);
  EXPECT_EQ(DirGraphBuilder::store_tables(g).auto_vacuum_threshold, 0.3);
  EXPECT_EQ(DirGraphBuilder::session(g).generation, 0u);
  // A graph built from given storage starts with an empty version and revision 0 instead of
  // carrying this library's stamp.
  DirGraph from_storage = DirGraph::from_storage(storage::GraphBackend());
  EXPECT_EQ(DirGraphBuilder::provenance(from_storage).writer_versions.library_version, "");
  EXPECT_EQ(DirGraphBuilder::provenance(from_storage).writer_versions.format_revision, 0u);
}

TEST(DirGraphRecord, CopyKeepsIdentityAndStartsCachesEmpty) {
  DirGraph g = DirGraph::new_empty();
  // The lines up to the copy set one thing for each outcome: the generation is kept, the auxiliary
  // text and the connectivity are left behind, and the statistics are shared.
  DirGraphBuilder::session(g).generation = 7;
  DirGraphBuilder::session(g).aux_text.value = "scratch";
  dir_graph::set_type_connectivity(g, std::vector<ConnectivityTriple>{{"A", "R", "B", 1}});
  dir_graph::invalidate_alias_property_keys(g);
  DirGraphBuilder::caches(g).property_stats->entries[{"T", "p"}] = PropertyStat{3, 10, 7};

  DirGraph copy(g);
  EXPECT_EQ(DirGraphBuilder::session(copy).instance_id, DirGraphBuilder::session(g).instance_id);
  EXPECT_EQ(DirGraphBuilder::session(copy).generation, 7u);
  EXPECT_FALSE(dir_graph::has_type_connectivity(copy));
  EXPECT_TRUE(dir_graph::has_type_connectivity(g));
  EXPECT_FALSE(DirGraphBuilder::session(copy).aux_text.value.has_value());
  // Statistics are shared: what one copy computes the other sees.
  DirGraphBuilder::caches(copy).property_stats->entries[{"T", "q"}] = PropertyStat{1, 2, 7};
  EXPECT_EQ(DirGraphBuilder::caches(g).property_stats->entries.size(), 2u);
}

struct SharedMaking {
  const char* name;
  // A plain function pointer, so a lambda in the cases below fits only as long as it captures
  // nothing.
  SharedGraph (*make)();
  const char* library_version;
  std::uint32_t format_revision;
};

void PrintTo(const SharedMaking& c, std::ostream* os) { *os << c.name; }

class GraphLifetimeMaking : public ::testing::TestWithParam<SharedMaking> {};

// Each maker gives what its constructor gives: its own record, under a fresh instance number, stamped alike.
TEST_P(GraphLifetimeMaking, GivesARecordStampedAsItsConstructor) {
  // Stays alive while the second graph is made, so the two addresses cannot be equal through reuse
  // of freed memory. Its instance number is the base for the check of plus one.
  const SharedGraph before = GetParam().make();
  const SharedGraph graph = GetParam().make();
  ASSERT_NE(graph, nullptr);
  EXPECT_NE(graph.get(), before.get());
  EXPECT_EQ(DirGraphBuilder::session(*graph).instance_id, DirGraphBuilder::session(*before).instance_id + 1);
  EXPECT_EQ(DirGraphBuilder::provenance(*graph).writer_versions.library_version, GetParam().library_version);
  EXPECT_EQ(DirGraphBuilder::provenance(*graph).writer_versions.format_revision, GetParam().format_revision);
  EXPECT_EQ(storage::storage_node_count(graph_backend(*graph)), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Makers, GraphLifetimeMaking,
    ::testing::Values(SharedMaking{"NewEmpty", &shared_new_empty_graph, "0.20.0", 8u},
                      SharedMaking{"FromStorage", [] { return shared_graph_from_storage(storage::GraphBackend()); }, "", 0u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphLifetime, ACopyKeepsTheIdentityAndNodesAndIsWrittenApart) {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "Person", Value::int64(1), Value::string("Ada"));
  DirGraphBuilder::session(g).generation = 4;

  // Taken between the two writes, so the copy holds Ada alone: 1 node against 2 in the original.
  const SharedGraph copy = shared_graph_copy(g);
  add_node(g, "Person", Value::int64(2), Value::string("Bob"));
  EXPECT_EQ(DirGraphBuilder::session(*copy).instance_id, DirGraphBuilder::session(g).instance_id);
  EXPECT_EQ(DirGraphBuilder::session(*copy).generation, 4u);
  EXPECT_EQ(storage::storage_node_count(graph_backend(*copy)), 1u);
  EXPECT_EQ(storage::storage_node_count(graph_backend(g)), 2u);
}

TEST(GraphLifetime, AReplacedRecordReadsAsTheReplacementAtItsOwnAddress) {
  SharedGraph live = shared(DirGraph::new_empty());
  add_node(*live, "Person", Value::int64(1), Value::string("Ada"));
  add_node(*live, "Person", Value::int64(2), Value::string("Bob"));
  DirGraph replacement = DirGraph::new_empty();
  add_node(replacement, "City", Value::int64(9), Value::string("Oslo"));
  // Read before the move, because the replacement gives up its record in the call below.
  const std::uint64_t replacement_instance = DirGraphBuilder::session(replacement).instance_id;
  const DirGraph* address = live.get();

  // Identity goes over along with the content: two persons give way to one city, and whoever holds
  // the pointer sees the new graph without having to fetch it again.
  replace_graph_record(*live, std::move(replacement));
  EXPECT_EQ(live.get(), address);
  EXPECT_EQ(DirGraphBuilder::session(*live).instance_id, replacement_instance);
  EXPECT_EQ(storage::storage_node_count(graph_backend(*live)), 1u);
}

TEST(DirGraphRecord, MakeMutCopiesASharedRecordAndLeavesTheOtherHolderUnchanged) {
  SharedGraph first = shared(DirGraph::new_empty());
  add_node(*first, "Person", Value::int64(1), Value::string("Ada"));
  SharedGraph second = first;

  // There are two holders here, so make_mut copies the record and points second at the copy. The
  // returned reference is to that copy, which is why the node added through it is counted in
  // second and not in first.
  DirGraph& writable = make_mut(second);
  EXPECT_NE(&writable, first.get());
  EXPECT_EQ(DirGraphBuilder::session(writable).instance_id, DirGraphBuilder::session(*first).instance_id);
  add_node(writable, "Person", Value::int64(2), Value::string("Bob"));
  EXPECT_EQ(storage::storage_node_count(graph_backend(*first)), 1u);
  EXPECT_EQ(storage::storage_node_count(graph_backend(*second)), 2u);

  // A sole holder is written in place.
  DirGraph* before = second.get();
  EXPECT_EQ(&make_mut(second), before);
}

TEST(DirGraphRecord, MakeMutFoldsIndexLayersOnceTheOtherCopyIsGone) {
  SharedGraph g = shared(DirGraph::new_empty());
  // Written while g is the sole holder; value 1 maps to node 0.
  DirGraphBuilder::indexes(*g).property_indices[PropertyIndexKey{"T", "p"}].nodes_mut(Value::int64(1)).push_back(0);
  SharedGraph reader = g;
  // reader still holds the record, so make_mut copies it and the write for value 2 goes into a
  // second layer above the one both share. Hence the count of 2, and hence reader finds nothing
  // under value 2.
  DirGraphBuilder::indexes(make_mut(g))
      .property_indices.at(PropertyIndexKey{"T", "p"})
      .nodes_mut(Value::int64(2))
      .push_back(1);
  EXPECT_EQ(DirGraphBuilder::indexes(*g).property_indices.at(PropertyIndexKey{"T", "p"}).layer_count(), 2u);
  EXPECT_EQ(DirGraphBuilder::indexes(*reader).property_indices.at(PropertyIndexKey{"T", "p"}).get(Value::int64(2)),
            nullptr);
  // Has to come before the next make_mut: folding happens only when no other holder is left. The
  // two layers then become one that still has both values.
  reader.reset();
  const LayeredIndex& folded = DirGraphBuilder::indexes(make_mut(g)).property_indices.at(PropertyIndexKey{"T", "p"});
  EXPECT_EQ(folded.layer_count(), 1u);
  EXPECT_NE(folded.get(Value::int64(1)), nullptr);
  EXPECT_NE(folded.get(Value::int64(2)), nullptr);
}

TEST(DirGraphRecord, TakingForWritingRaisesGenerationOnceEachTime) {
  SharedGraph g = shared(DirGraph::new_empty());
  // Each call raises the counter even though nothing is written through the result, so two calls
  // take it from 0 to 2.
  graph_mut(g);
  graph_mut(g);
  EXPECT_EQ(DirGraphBuilder::session(*g).generation, 2u);
  // Sets the counter outright instead of raising it, so 2 becomes 40.
  dir_graph::set_graph_generation_and_reset_view(*g, 40);
  EXPECT_EQ(DirGraphBuilder::session(*g).generation, 40u);
}

// What a statement sets in a copy's session (generation, valid-time default, last violation) stays the copy's.
TEST(DirGraphRecord, SessionSetOnACopyLeavesTheOriginalsSession) {
  DirGraph original = DirGraph::new_empty();
  set_graph_active_valid_time_default(original, ValidTimeDefault{ValidTimeDefault::Kind::All, {}});
  graph_last_violation_slot(original) = schema::LastViolation{"first", {}};
  // Made after the default and the violation are set, so the copy starts with kind All and the
  // message "first". The calls that follow change the copy alone.
  DirGraph copy(original);
  EXPECT_EQ(graph_instance_id(copy), graph_instance_id(original));
  EXPECT_EQ(graph_active_valid_time_default(copy).kind, ValidTimeDefault::Kind::All);

  raise_graph_generation(copy);
  // A default-constructed ValidTimeDefault has the kind Today, as the check below relies on.
  set_graph_active_valid_time_default(copy, ValidTimeDefault{});
  // Taking empties the slot, so the first call returns the message and the second returns nothing.
  // The restore then fills the copy's slot with "second", which leaves the two graphs with
  // different messages to compare.
  EXPECT_EQ(take_graph_last_violation(copy)->message, "first");
  EXPECT_FALSE(take_graph_last_violation(copy).has_value());
  restore_graph_last_violation(copy, schema::LastViolation{"second", {}});

  EXPECT_EQ(graph_generation(copy), graph_generation(original) + 1);
  EXPECT_EQ(graph_active_valid_time_default(copy).kind, ValidTimeDefault::Kind::Today);
  EXPECT_EQ(graph_active_valid_time_default(original).kind, ValidTimeDefault::Kind::All);
  EXPECT_EQ(graph_last_violation_slot(copy)->message, "second");
  EXPECT_EQ(graph_last_violation_slot(original)->message, "first");
  clear_graph_last_violation(copy);
  EXPECT_FALSE(graph_last_violation_slot(copy).has_value());
  EXPECT_TRUE(graph_last_violation_slot(original).has_value());
}

TEST(DirGraphRecord, TemporaryDirectoriesGoWithTheLastHolder) {
  tessel::testing::TempDir root;
  const auto listed = root / "spill";
  // The inner directory makes the listed one non-empty, so the cleanup must remove a whole tree.
  std::filesystem::create_directories(listed / "inner");
  {
    // Held by unique_ptr so that each record can be destroyed at a chosen point, with a check in
    // between.
    auto first = std::make_unique<DirGraph>(DirGraph::new_empty());
    temp_dirs_add(*DirGraphBuilder::store_tables(*first).temp_dirs, listed);
    // Listed but not created on disk, so the cleanup also meets a path that does not exist.
    temp_dirs_add(*DirGraphBuilder::store_tables(*first).temp_dirs, root / "never-created");
    auto copy = std::make_unique<DirGraph>(*first);
    // The record that listed the directory goes first. The copy shares the list, so the directory
    // has to last until the copy is gone too.
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(listed));
    copy.reset();
  }
  EXPECT_FALSE(std::filesystem::exists(listed));
}

// The store's tables live on the heap beside the container; a copy holds its own, so a writer's copy never
// changes what another holder reads, and a move hands them on whole.
TEST(DirGraphRecord, StoreTablesAreCopiedAndMovedWithTheRecord) {
  const InternedKey calls = InternedKey::from_name("CALLS");
  DirGraph g = DirGraph::new_empty();
  graph_set_column_memory_budget(g, 1024);
  graph_install_connection_types(g, {calls});
  record_graph_connection_endpoint_types(g, "CALLS", "Function", "Function", {});

  DirGraph copy(g);
  // From here to the checks only the copy is written: the budget is cleared, the threshold goes
  // from 0.3 to 0.5, the type set is emptied and USES joins the copied CALLS. The original must
  // still read 1024, 0.3, CALLS, and no USES.
  graph_set_column_memory_budget(copy, std::nullopt);
  graph_set_auto_vacuum_threshold(copy, 0.5);
  graph_install_connection_types(copy, {});
  record_graph_connection_endpoint_types(copy, "USES", "Function", "Type", {});
  EXPECT_EQ(graph_column_memory_budget(g), std::optional<std::uint64_t>(1024));
  EXPECT_EQ(graph_auto_vacuum_threshold(g), std::optional<double>(0.3));
  EXPECT_TRUE(graph_connection_types(g).contains(calls));
  EXPECT_FALSE(graph_connection_type_metadata(g)->contains("USES"));
  EXPECT_EQ(graph_column_memory_budget(copy), std::nullopt);
  EXPECT_TRUE(graph_connection_types(copy).empty());
  EXPECT_TRUE(graph_connection_type_metadata(copy)->contains("CALLS"));
  EXPECT_TRUE(graph_connection_type_metadata(copy)->contains("USES"));

  // The source of a move keeps a record of its own: its destructor still reads the temporary directories.
  DirGraph moved(std::move(g));
  // The moved record has the values set on g at the start, untouched by the changes made to the
  // copy.
  EXPECT_EQ(graph_column_memory_budget(moved), std::optional<std::uint64_t>(1024));
  EXPECT_TRUE(graph_connection_types(moved).contains(calls));
  EXPECT_TRUE(graph_connection_type_metadata(moved)->contains("CALLS"));
}

// The records stay behind the container's interface; only `DirGraphBuilder` reaches them. The count is
// taken on a record with every member in the open first, so each of its terms is seen to fire.
template <typename G>
constexpr int reachable_records =
    int(requires(G& g) { g.catalog; }) + int(requires(G& g) { g.indexes; }) +
    int(requires(G& g) { g.ontology_declarations; }) + int(requires(G& g) { g.ontology_state; }) +
    int(requires(G& g) { g.embeddings; }) +
    int(requires(G& g) { g.caches; }) + int(requires(G& g) { g.session; }) + int(requires(G& g) { g.provenance; }) +
    int(requires(G& g) { g.store; }) + int(requires(G& g) { g.store_tables; });

// The member names must match those tested above, but their types do not matter, so three of them
// are plain ints. Covering a further record takes a new term above, a new member here and a higher
// count below.
struct OpenRecords {
  Catalog catalog;
  GraphIndexes indexes;
  OntologyDeclarations ontology_declarations;
  OntologyState ontology_state;
  GraphEmbeddings embeddings;
  int caches = 0;
  WriteSession session;
  Provenance provenance;
  int store = 0;
  int store_tables = 0;
};
static_assert(reachable_records<OpenRecords> == 10);
// An inaccessible member makes its requires-expression false instead of stopping the build,
// because G is a template parameter. A record that became public would raise the count above 0 and
// fail to compile here.
static_assert(reachable_records<DirGraph> == 0);

// A write lists what it touched for the ontology's after-write checks only while those checks are on: with
// them off nothing collects (a long bulk load would otherwise hold every node it wrote).
TEST(DirGraphRecord, OntologyChangesAreListedOnlyWhileTheDeferredChecksAreOn) {
  struct Case {
    bool deferred_checks;
    // Expected length of each of the three lists after one note of each kind: 0 with the checks
    // off, 1 with them on.
    std::size_t listed;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
    // Puts the flag into any failure message, since both cases run the same lines.
    SCOPED_TRACE(c.deferred_checks);
    DirGraph g = DirGraph::new_empty();
    DirGraphBuilder::ontology_state(g).ontology_deferred_checks = c.deferred_checks;
    dir_graph::note_ontology_added_node(g, 4);
    dir_graph::note_ontology_added_relationship(g, 5);
    dir_graph::note_ontology_removed_relationship(g, {storage::InternedKey::from_name("R"), 1, 2});
    const OntologyChanges& changes = DirGraphBuilder::ontology_state(g).ontology_changes;
    EXPECT_EQ(changes.added_nodes.size(), c.listed);
    EXPECT_EQ(changes.added_relationships.size(), c.listed);
    EXPECT_EQ(changes.removed_relationships.size(), c.listed);
    // Runs in both cases, so clearing is also tried on lists that are already empty.
    dir_graph::clear_ontology_changes(g);
    EXPECT_TRUE(DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes.empty());
  }
}

}  // namespace
}  // namespace tessel::graph::dir_graph
