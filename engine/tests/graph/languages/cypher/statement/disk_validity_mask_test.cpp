#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/pattern/disk_validity_mask.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/pattern/valid_slice_build.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/cypher_write.hpp"
#include "support/valid_time_declarations.hpp"

// A disk-mode graph keeps no endpoint index, so what its declarations hide at an instant is scanned once into
// a mask of one bit per slot, capped in bytes before anything is read and kept per instant; retrieval reads
// it for nodes and relationships alike.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace disk_mask_cases {

using features::temporal::TemporalConfig;
using features::temporal::ValidInstant;
using features::temporal::ValidityConvention;
using features::temporal::testing::day;

// Sets one environment variable for the length of a test.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    if (value == nullptr) ::unsetenv(name);
    else ::setenv(name, value, 1);
  }
  ~EnvScope() { ::unsetenv(name_); }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
};

constexpr const char* kCapVariable = "TESSEL_TEMPORAL_DISK_MASK_MAX_BYTES";

struct CapCase {
  const char* value;  // null: unset
  std::uint64_t cap;
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << (c.value == nullptr ? "<unset>" : c.value); }

class DiskMaskByteCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(DiskMaskByteCap, ReadsTheVariableAtEachCall) {
  const EnvScope scope(kCapVariable, GetParam().value);
  EXPECT_EQ(pattern::disk_mask_byte_cap(), GetParam().cap);
}

INSTANTIATE_TEST_SUITE_P(Values, DiskMaskByteCap,
                         ::testing::Values(CapCase{nullptr, 67108864}, CapCase{"+4096", 4096}, CapCase{"0", 0},
                                           CapCase{"-1", 67108864}, CapCase{"", 67108864}, CapCase{"+", 67108864},
                                           CapCase{"64k", 67108864}, CapCase{"18446744073709551616", 67108864}));

TEST(DiskMaskBytes, OneWordPerSixtyFourSlotsOfEachKind) {
  EXPECT_EQ(pattern::disk_mask_bytes(0, 0), 0u);
  EXPECT_EQ(pattern::disk_mask_bytes(65, 64), 24u);
  EXPECT_EQ(pattern::disk_mask_bytes(64, 1), 16u);
}

using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;
using tessel::testing::run_write;

const TemporalConfig kBounds{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};

// As of 2013: a is valid, b ended in 2012 and c starts in 2014; a->b is valid itself (its end b is not),
// a->c starts in 2015 and the undeclared LINKS hides nothing of its own.
// `extra` is written before anything is declared.
DirGraph declared_graph(const std::string& extra = "") {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (a:Fn {id: 'a', vf: date('2010-01-01')}), (b:Fn {id: 'b', vf: date('2010-01-01'), vt: "
            "date('2012-01-01')}), (c:Fn {id: 'c', vf: date('2014-01-01')}), (a)-[:CALLS {vf: date('2011-01-01')}]->(b),"
            " (a)-[:CALLS {vf: date('2015-01-01')}]->(c), (c)-[:LINKS]->(a)");
  if (!extra.empty()) run_write(graph, extra);
  declare_node_valid_time(graph, "Fn", kBounds);
  declare_relationship_valid_time(graph, "CALLS", kBounds);
  return graph;
}

ValidInstant year(std::int32_t y) { return ValidInstant::date(day(y, 6, 1)); }

// The ids of the nodes the filter admits, and "source->target" of the relationships whose own bit is set.
std::string admitted(const DirGraph& graph, const pattern::RowFilter* filter) {
  std::string out;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = storage::storage_node_indices_next(nodes))
    if (filter == nullptr || !filter->admitted_nodes || filter->admitted_nodes->admits(*node))
      out += storage::storage_node_id(graph_backend(graph), *node)->as_string() + " ";
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next())
    if (filter == nullptr || !filter->admitted_relationships || filter->admitted_relationships->admits(edge->index))
      out += storage::storage_node_id(graph_backend(graph), edge->source)->as_string() + "->" +
             storage::storage_node_id(graph_backend(graph), edge->target)->as_string() + " ";
  return out;
}

struct MaskCase {
  std::string label;
  bool reopened;
  std::int32_t year;
  std::string admitted;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.label; }

class DiskWholeGraphMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DiskWholeGraphMask, HidesWhatEachRowsOwnDeclarationHides) {
  const MaskCase& c = GetParam();
  const auto disk = c.reopened ? tessel::testing::reopened_disk_mode_graph(declared_graph())
                               : tessel::testing::disk_mode_graph(declared_graph());
  const DirGraph& graph = *disk.graph;
  ASSERT_TRUE(pattern::is_disk_mode(graph));
  auto validity = pattern::valid_time_mask_build(graph, year(c.year));
  ASSERT_TRUE(validity) << validity.error();
  EXPECT_TRUE(validity->per_row);
  EXPECT_TRUE(validity->covered.empty());
  // Every new instant is scanned, also one that hides nothing, and its mask kept.
  ASSERT_NE(validity->filter, nullptr);
  EXPECT_TRUE(validity->filter->node_guards.empty());
  EXPECT_TRUE(validity->filter->edge_guard_groups.empty());
  EXPECT_EQ(admitted(graph, validity->filter.get()), c.admitted);
  EXPECT_EQ(temporal_caches(graph).disk_mask_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Instants, DiskWholeGraphMask,
    ::testing::Values(
        MaskCase{"a relationship valid itself keeps its bit beside an end that is not", false, 2013,
                 "a a->b c->a "},
        MaskCase{"the same read from the saved root", true, 2013, "a a->b c->a "},
        MaskCase{"nothing valid yet", false, 2009, "c->a "},
        MaskCase{"everything valid but the ended node", false, 2016, "a c a->b a->c c->a "}),
    [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(DiskWholeGraphMaskQueue, AThirdInstantDropsTheFirstAndAWriteEmptiesIt) {
  const auto disk = tessel::testing::disk_mode_graph(declared_graph());
  const DirGraph& graph = *disk.graph;
  const std::uint64_t stamp = graph_generation(graph);
  ASSERT_TRUE(pattern::valid_time_mask_build(graph, year(2013)));
  const auto first = temporal_caches(graph).find_disk_mask(stamp, year(2013));
  ASSERT_NE(first, nullptr);
  // The same instant is answered from the queue.
  auto again = pattern::valid_time_mask_build(graph, year(2013));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->filter->admitted_nodes.get(), &first->nodes);
  ASSERT_TRUE(pattern::valid_time_mask_build(graph, year(2014)));
  ASSERT_TRUE(pattern::valid_time_mask_build(graph, year(2015)));
  EXPECT_EQ(temporal_caches(graph).disk_mask_count(), 2u);
  EXPECT_EQ(temporal_caches(graph).find_disk_mask(stamp, year(2013)), nullptr);
  EXPECT_NE(temporal_caches(graph).find_disk_mask(stamp, year(2015)), nullptr);
  EXPECT_EQ(temporal_caches(graph).find_disk_mask(stamp + 1, year(2015)), nullptr);
}

// 65 nodes in a chain of 64 relationships: 2 words of node bits and 1 of relationship bits.
DirGraph chain_graph(bool declared) {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph, "UNWIND range(1, 65) AS i CREATE (:Fn {id: i, vf: date('2010-01-01')})");
  run_write(graph, "MATCH (a:Fn), (b:Fn) WHERE b.id = a.id + 1 CREATE (a)-[:CALLS]->(b)");
  if (declared) declare_node_valid_time(graph, "Fn", kBounds);
  return graph;
}

std::string over_cap(std::uint64_t cap) {
  return "a valid-time filter over this Disk-mode graph needs a mask of 24 bytes (65 node and 64 relationship "
         "slots), over the Disk mask cap of " +
         std::to_string(cap) + " bytes (TESSEL_TEMPORAL_DISK_MASK_MAX_BYTES); run it on an in-memory graph";
}

struct DiskCapCase {
  std::string label;
  const char* cap;
  bool declared;
  std::string want;  // the error, or "<filter>" / "<no filter>"
};

void PrintTo(const DiskCapCase& c, std::ostream* out) { *out << c.label; }

class DiskMaskCap : public ::testing::TestWithParam<DiskCapCase> {};

TEST_P(DiskMaskCap, IsCheckedBeforeTheDeclarationsAreRead) {
  const DiskCapCase& c = GetParam();
  const auto disk = tessel::testing::disk_mode_graph(chain_graph(c.declared));
  const EnvScope scope(kCapVariable, c.cap);
  auto validity = pattern::valid_time_mask_build(*disk.graph, year(2013));
  const std::string got = !validity ? validity.error() : validity->filter ? "<filter>" : "<no filter>";
  EXPECT_EQ(got, c.want);
  // A refused build keeps nothing, and neither does a graph whose declarations are none.
  EXPECT_EQ(temporal_caches(*disk.graph).disk_mask_count(), got == "<filter>" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Caps, DiskMaskCap,
                         ::testing::Values(DiskCapCase{"an estimate equal to the cap passes", "24", true, "<filter>"},
                                           DiskCapCase{"one byte less fails", "23", true, over_cap(23)},
                                           DiskCapCase{"a zero cap fails", "0", true, over_cap(0)},
                                           DiskCapCase{"no declaration within the cap", "24", false, "<no filter>"},
                                           DiskCapCase{"no declaration over the cap", "23", false, over_cap(23)}),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(DiskMaskCap, AnEmptyGraphPassesAZeroCap) {
  DirGraph empty = DirGraph::new_empty();
  declare_node_valid_time(empty, "Fn", kBounds);
  const auto disk = tessel::testing::disk_mode_graph(empty);
  const EnvScope scope(kCapVariable, "0");
  auto validity = pattern::valid_time_mask_build(*disk.graph, year(2013));
  ASSERT_TRUE(validity) << validity.error();
}

// A declared bound that is no date or date-time makes the scan fail with the row test's text, for a node bound
// as for a relationship bound (here between two nodes valid at the instant, which the slices visit too); nothing is kept, so the next build fails the same way. The slices in memory and
// on disk, and an algorithm run as of the instant, fail with the same text rather than leave the row out unseen.
struct UnreadableBoundCase {
  std::string name;
  std::string write;
  std::string message;
};
void PrintTo(const UnreadableBoundCase& c, std::ostream* out) { *out << c.name; }

class UnreadableBound : public ::testing::TestWithParam<UnreadableBoundCase> {};

TEST_P(UnreadableBound, FailsTheMasksAndSlicesWithTheRowTestsText) {
  const UnreadableBoundCase& c = GetParam();
  const std::string kinds = " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";
  const DirGraph memory = declared_graph(c.write);
  const auto disk = tessel::testing::disk_mode_graph(memory);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto mask = pattern::valid_time_mask_build(*disk.graph, year(2013));
    ASSERT_FALSE(mask) << "attempt " << attempt;
    EXPECT_EQ(mask.error(), c.message + kinds);
    EXPECT_EQ(temporal_caches(*disk.graph).disk_mask_count(), 0u);
  }
  for (const DirGraph* graph : std::vector<const DirGraph*>{&memory, disk.graph.get()}) {
    auto slice = pattern::valid_time_slice_build(*graph, year(2013), features::temporal::SliceCaps{});
    ASSERT_FALSE(slice) << (graph == &memory ? "in memory" : "on disk");
    EXPECT_EQ(slice.error(), c.message + kinds);
  }
  EXPECT_EQ(failure_message(memory, "FOR VALID_TIME AS OF date('2013-06-01') CALL degree() YIELD node, score "
                                    "RETURN count(*) AS n"),
            "Cypher execution error: CALL degree() under FOR VALID_TIME AS OF: " + c.message + kinds);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, UnreadableBound,
    ::testing::Values(
        UnreadableBoundCase{"relationship_from", "MATCH (a:Fn {id: 'a'}) CREATE (a)-[:CALLS {vf: 'soon'}]->(a)",
                            "FOR VALID_TIME AS OF: relationship from node 'a', 'soon' (STRING)"},
        UnreadableBoundCase{"node_from", "CREATE (:Fn {id: 'd', vf: 'soon'})",
                            "FOR VALID_TIME AS OF: node 'd', property 'vf': 'soon' (STRING)"},
        UnreadableBoundCase{"node_to", "CREATE (:Fn {id: 'e', vf: date('2011-01-01'), vt: 7})",
                            "FOR VALID_TIME AS OF: node 'e', property 'vt': 7 (INTEGER)"}),
    [](const auto& info) { return info.param.name; });

// The slice of a disk-mode graph holds what the slice of the same graph in memory holds.
TEST(DiskWholeGraphMask, TheSliceOfADiskGraphIsTheSliceInMemory) {
  const DirGraph memory = declared_graph();
  const auto disk = tessel::testing::disk_mode_graph(memory);
  for (const std::int32_t y : {2009, 2013, 2016}) {
    auto in_memory = pattern::valid_time_slice_build(memory, year(y), features::temporal::SliceCaps{});
    auto on_disk = pattern::valid_time_slice_build(*disk.graph, year(y), features::temporal::SliceCaps{});
    ASSERT_TRUE(in_memory) << in_memory.error();
    ASSERT_TRUE(on_disk) << on_disk.error();
    const std::string edges = "MATCH (a)-[r]->(b) RETURN a.id, type(r), b.id";
    EXPECT_EQ(rows_of(*(*on_disk)->graph, edges, false), rows_of(*(*in_memory)->graph, edges, false)) << y;
    EXPECT_EQ(rows_of(*(*on_disk)->graph, "MATCH (n) RETURN n.id", false),
              rows_of(*(*in_memory)->graph, "MATCH (n) RETURN n.id", false))
        << y;
  }
}

// ---- retrieval ----

std::optional<storage::EdgeIndex> edge_from(const DirGraph& graph, const std::string& source, const std::string& target) {
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next())
    if (storage::storage_node_id(graph_backend(graph), edge->source)->as_string() == source &&
        storage::storage_node_id(graph_backend(graph), edge->target)->as_string() == target)
      return edge->index;
  return std::nullopt;
}

// Under a statement's instant, retrieval on a disk-mode graph ranks relationships through their own
// declarations as well as their ends: a->c starts after the instant and is not admitted, with both ends
// valid in 2016.
TEST(DiskRetrievalMask, HidesARelationshipItsOwnDeclarationHides) {
  const DirGraph graph =
      declared_graph("MATCH (c:Fn {id: 'c'}), (a:Fn {id: 'a'}) CREATE (a)-[:CALLS {vf: date('2030-01-01')}]->(c)");
  const auto disk = tessel::testing::disk_mode_graph(graph);
  const param::QueryParams none;
  const executor::CypherExecutor ex = read_executor(*disk.graph, none);
  const Plan plan = plan_of(*disk.graph, "FOR VALID_TIME AS OF date('2016-06-01') MATCH (n) RETURN n", false);
  ASSERT_TRUE(pattern::resolve_valid_time_context(ex, plan.context));
  ASSERT_NE(ex.valid_time->filter(), nullptr);
  auto mask = pattern::retrieval_valid_time_mask(ex, "CALLS");
  ASSERT_TRUE(mask) << std::string(mask.error());
  ASSERT_NE(*mask, nullptr);
  // Two CALLS from a to c: one from 2015, valid; one from 2030, not.
  std::vector<bool> calls_to_c;
  auto edges = storage::storage_edge_references(graph_backend(*disk.graph));
  while (const auto edge = edges.next())
    if (storage::storage_node_id(graph_backend(*disk.graph), edge->target)->as_string() == "c")
      calls_to_c.push_back(pattern::hop_admits_edge_index(**mask, *disk.graph, edge->index));
  EXPECT_EQ(calls_to_c, (std::vector<bool>{true, false}));
  const auto ended = edge_from(*disk.graph, "a", "b");
  ASSERT_TRUE(ended);
  EXPECT_FALSE(pattern::hop_admits_edge_index(**mask, *disk.graph, *ended));
}

// A relationship type whose declarations contradict each other refuses the whole graph's mask; retrieval
// that does not rank that type still gets its own mask, which is not kept beside the whole graph's.
TEST(DiskRetrievalMask, AContradictingTypeElsewhereLeavesRetrievalItsOwnMask) {
  DirGraph graph = declared_graph();
  declare_relationship_valid_time(graph, "LINKS", kBounds);
  declare_relationship_valid_time(
      graph, "LINKS", TemporalConfig{"since", "until", ValidityConvention::Closed, std::nullopt, std::nullopt});
  const auto disk = tessel::testing::disk_mode_graph(graph);
  ASSERT_FALSE(pattern::valid_time_mask_build(*disk.graph, year(2013)));
  auto nodes_only = pattern::valid_time_retrieval_mask(*disk.graph, year(2013), std::nullopt);
  ASSERT_TRUE(nodes_only) << nodes_only.error();
  ASSERT_NE(*nodes_only, nullptr);
  EXPECT_EQ(admitted(*disk.graph, nodes_only->get()), "a a->b a->c c->a ");
  auto with_calls = pattern::valid_time_retrieval_mask(*disk.graph, year(2013), "CALLS");
  ASSERT_TRUE(with_calls) << with_calls.error();
  EXPECT_EQ(admitted(*disk.graph, with_calls->get()), "a a->b c->a ");
  EXPECT_EQ(temporal_caches(*disk.graph).disk_mask_count(), 0u);
  auto refused = pattern::valid_time_retrieval_mask(*disk.graph, year(2013), "LINKS");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("relationship type 'LINKS' holds several declarations"), std::string::npos);
}

TEST(RetrievalMaskInMemory, RelationshipDeclarationsAloneGiveNoNodeFilter) {
  DirGraph graph = declared_graph();
  ASSERT_TRUE(
      dir_graph::remove_valid_time_declaration(graph, {features::temporal::DeclarationKind::Node, "Fn", std::nullopt}));
  auto mask = pattern::valid_time_retrieval_mask(graph, year(2013), std::nullopt);
  ASSERT_TRUE(mask) << mask.error();
  EXPECT_EQ(*mask, nullptr);
}

}  // namespace disk_mask_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
