#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_slice_copy.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/pattern/valid_slice_build.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "support/valid_time_declarations.hpp"

// Graph algorithms under FOR VALID_TIME AS OF run on the valid slice: their answers equal those of the same
// algorithm on a graph that holds only the valid part, built here by hand from the interval table with the
// half-open rule written out; the slice is kept per valid set across statements, and its caps refuse with
// their exact texts.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace slice_cases {

using cypher::testing::case_name;

using features::temporal::SliceCaps;
using features::temporal::TemporalConfig;
using features::temporal::ValidInstant;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;
using features::temporal::testing::day;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;

// A calendar day as yyyymmdd; 0 is an open bound.
using Ymd = std::uint32_t;

Value bound_value(Ymd ymd) {
  return ymd == 0 ? Value::null() : date(static_cast<std::int32_t>(ymd / 10000), ymd / 100 % 100, ymd % 100);
}

// Half-open: valid from `from` (inclusive) until `to` (exclusive), an open bound reaching as far as it goes.
bool valid_at(Ymd from, Ymd to, Ymd at) { return (from == 0 || from <= at) && (to == 0 || at < to); }

struct FunctionRow {
  const char* id;
  Ymd vf;
  Ymd vt;
};

struct CallRow {
  const char* source;
  const char* target;
  const char* type;  // CALLS is declared (since..until); REFS is not
  Ymd since;
  Ymd until;
};

// Every node is a declared Function whose interval starts in 2016 or later, so in 2015 nothing is valid.
const std::vector<FunctionRow> kFunctions = {
    {"f0", 20160101, 0},        {"f1", 20160101, 20190101}, {"f2", 20170101, 0},        {"f3", 20180101, 20200101},
    {"f4", 20160601, 20170601}, {"f5", 20190101, 0},        {"f6", 20160101, 0},
};

const std::vector<CallRow> kCalls = {
    {"f0", "f1", "CALLS", 20160101, 0}, {"f1", "f2", "CALLS", 20170101, 20180601}, {"f2", "f0", "CALLS", 0, 0},
    {"f2", "f3", "CALLS", 20180101, 0}, {"f3", "f5", "CALLS", 20190101, 0},        {"f0", "f0", "CALLS", 20160101, 0},
    {"f4", "f0", "CALLS", 0, 0},        {"f5", "f2", "CALLS", 0, 20190601},        {"f1", "f3", "REFS", 0, 0},
    {"f5", "f0", "REFS", 0, 0},         {"f2", "f1", "CALLS", 20170101, 0},
};

// The graph of the rows that `keep` admits; the source graph keeps every row and declares the intervals.
DirGraph function_graph(std::optional<Ymd> as_of) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  for (const FunctionRow& f : kFunctions)
    if (!as_of || valid_at(f.vf, f.vt, *as_of))
      rows.push_back({Value::string(f.id), Value::string(std::string("name of ") + f.id), bound_value(f.vf), bound_value(f.vt)});
  if (!rows.empty()) {
    auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "vf", "vt"}, std::move(rows)), "Function",
                                           "id", "name", std::nullopt);
    if (!added) throw std::runtime_error(added.error());
  }
  const auto valid_node = [&](const char* id) {
    for (const FunctionRow& f : kFunctions)
      if (std::string(f.id) == id) return !as_of || valid_at(f.vf, f.vt, *as_of);
    return false;
  };
  for (const CallRow& c : kCalls) {
    const bool declared = std::string(c.type) == "CALLS";
    if (as_of && (!valid_node(c.source) || !valid_node(c.target) || (declared && !valid_at(c.since, c.until, *as_of))))
      continue;
    std::vector<std::pair<std::string, Value>> properties;
    if (c.since != 0) properties.emplace_back("since", bound_value(c.since));
    if (c.until != 0) properties.emplace_back("until", bound_value(c.until));
    add_edge(graph, node_of(graph, "Function", c.source), node_of(graph, "Function", c.target), c.type,
             std::move(properties));
  }
  if (!as_of) {
    declare_node_valid_time(graph, "Function",
                            TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
    declare_relationship_valid_time(
        graph, "CALLS", TemporalConfig{"since", "until", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  }
  return graph;
}

std::string as_of(Ymd ymd) {
  const auto two = [](std::uint32_t n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return "FOR VALID_TIME AS OF date('" + std::to_string(ymd / 10000) + "-" + two(ymd / 100 % 100) + "-" +
         two(ymd % 100) + "') ";
}

struct AlgorithmCase {
  std::string label;
  std::string call;  // the statement after the context
  bool ordered;
};

void PrintTo(const AlgorithmCase& c, std::ostream* out) { *out << c.call; }

const std::vector<AlgorithmCase> kAlgorithms = {
    // Rounded, since the slice may sum a node's incoming shares in another order than the hand-built graph.
    {"pagerank",
     "CALL pagerank() YIELD node, score RETURN node.id AS id, round(score * 1000000000.0) AS s ORDER BY id", true},
    {"degree", "CALL degree() YIELD node, score RETURN node.id AS id, score ORDER BY id", true},
    {"components",
     "CALL connected_components() YIELD node, component WITH component, node.id AS id ORDER BY id "
     "WITH component, collect(id) AS ids RETURN ids",
     false},
    {"degree with properties of the nodes",
     "CALL degree() YIELD node, score RETURN node.id AS id, node.name AS name, node.vf AS vf, score ORDER BY id",
     true},
};

const std::vector<Ymd> kInstants = {20150601, 20160701, 20170301, 20180301, 20190301, 20210101};

class ValidSliceAlgorithms : public ::testing::TestWithParam<std::tuple<AlgorithmCase, Ymd>> {
 protected:
  static void SetUpTestSuite() { graph_ = std::make_unique<DirGraph>(function_graph(std::nullopt)); }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static std::unique_ptr<DirGraph> graph_;
};

TEST_P(ValidSliceAlgorithms, EqualTheAlgorithmOnTheValidPart) {
  const auto& [c, instant] = GetParam();
  const DirGraph valid_part = function_graph(instant);
  const std::vector<std::string> want = rows_of(valid_part, c.call, c.ordered);
  if (instant == kInstants.front()) {
    EXPECT_TRUE(want.empty()) << "the first instant is meant to hold nothing";
  } else {
    ASSERT_FALSE(want.empty());
  }
  EXPECT_EQ(rows_of(*graph_, as_of(instant) + c.call, c.ordered), want);
}

INSTANTIATE_TEST_SUITE_P(Instants, ValidSliceAlgorithms,
                         ::testing::Combine(::testing::ValuesIn(kAlgorithms), ::testing::ValuesIn(kInstants)),
                         [](const auto& info) {
                           return case_name(std::get<0>(info.param).label) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The nodes an algorithm answers are the statement graph's own: later clauses read them there.
TEST(ValidSliceCall, NodeAnswersAreTheStatementGraphsNodes) {
  const DirGraph graph = function_graph(std::nullopt);
  EXPECT_EQ(rows_of(graph,
                    as_of(20190301) + "CALL degree() YIELD node, score MATCH (node)-[:REFS]->(m) "
                                      "RETURN node.id, m.id",
                    false),
            in_order({cells({S("f5"), S("f0")})}, false));
}

TEST(ValidSliceCall, UnderEveryVersionTheAlgorithmSeesEveryRow) {
  const DirGraph graph = function_graph(std::nullopt);
  EXPECT_EQ(rows_of(graph, "FOR VALID_TIME ALL CALL degree() YIELD node RETURN count(node) AS c", true),
            std::vector<std::string>{I(static_cast<std::int64_t>(kFunctions.size()))});
}

// 2019-03-01 and 2019-04-01 move no interval boundary, so the second statement reuses the first one's slice;
// 2021 holds another valid set.
TEST(ValidSliceCall, StatementsWithTheSameValidSetShareOneSlice) {
  const DirGraph graph = function_graph(std::nullopt);
  const std::string call = "CALL degree() YIELD node, score RETURN node.id, score";
  ASSERT_FALSE(rows_of(graph, as_of(20190301) + call, false).empty());
  const auto first = temporal_caches(graph).slices();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_FALSE(rows_of(graph, as_of(20190401) + call, false).empty());
  const auto second = temporal_caches(graph).slices();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.front(), first.front());
  ASSERT_FALSE(rows_of(graph, as_of(20210101) + call, false).empty());
  EXPECT_EQ(temporal_caches(graph).slices().size(), 2u);
}

TEST(ValidSliceCall, TwoAlgorithmCallsOfOneStatementReadOneSlice) {
  const DirGraph graph = function_graph(std::nullopt);
  EXPECT_EQ(rows_of(graph,
                    as_of(20190301) + "CALL degree() YIELD node AS a WITH count(a) AS n "
                                      "CALL pagerank() YIELD node AS b RETURN n, count(b) AS m",
                    true),
            std::vector<std::string>{cells({I(5), I(5)})});
  EXPECT_EQ(temporal_caches(graph).slices().size(), 1u);
}

// The statement-level refusal carries the procedure's name; the cap is read from the environment, so it is
// set in a child process of the test.
TEST(ValidSliceCallDeathTest, AStatementOverTheByteCapFailsWithTheCapMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("TESSEL_TEMPORAL_SLICE_MAX_BYTES", "0", 1);
        const DirGraph graph = function_graph(std::nullopt);
        std::cerr << failure_message(graph, as_of(20190301) + "CALL pagerank() YIELD node RETURN node") << "\n";
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "CALL pagerank\\(\\) under FOR VALID_TIME AS OF: the valid slice would take about 1 MiB, over the 0 MiB "
      "slice cap \\(TESSEL_TEMPORAL_SLICE_MAX_BYTES\\)");
}

// ---- the slice itself ----

class ValidSliceBuild : public ::testing::Test {
 protected:
  static ValidInstant on(Ymd ymd) {
    return ValidInstant::date(day(static_cast<std::int32_t>(ymd / 10000), ymd / 100 % 100, ymd % 100));
  }
  DirGraph graph_ = function_graph(std::nullopt);
};

// f3 is valid in 2019 but f1 is not, so REFS f1->f3 stays out; the self-loop f0->f0 is valid and kept.
TEST_F(ValidSliceBuild, HoldsTheValidNodesAndTheValidRelationshipsBetweenThem) {
  auto slice = pattern::valid_time_slice_build(graph_, on(20190301), SliceCaps{});
  ASSERT_TRUE(slice) << slice.error();
  const DirGraph& held = *(*slice)->graph;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < (*slice)->node_map.size(); ++i) {
    const NodeIndex source = (*slice)->node_map[i];
    EXPECT_EQ(storage::storage_node_id(graph_backend(held), static_cast<NodeIndex>(i)),
              storage::storage_node_id(graph_backend(graph_), source));
    EXPECT_EQ(storage::storage_node_title(graph_backend(held), static_cast<NodeIndex>(i)),
              storage::storage_node_title(graph_backend(graph_), source));
    ids.push_back(storage::storage_node_id(graph_backend(held), static_cast<NodeIndex>(i))->as_string());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"f0", "f2", "f3", "f5", "f6"}));
  EXPECT_EQ(rows_of(held, "MATCH (a)-[r]->(b) RETURN a.id, type(r), b.id", false),
            in_order({cells({S("f0"), S("CALLS"), S("f0")}), cells({S("f2"), S("CALLS"), S("f0")}),
                      cells({S("f2"), S("CALLS"), S("f3")}), cells({S("f3"), S("CALLS"), S("f5")}),
                      cells({S("f5"), S("CALLS"), S("f2")}), cells({S("f5"), S("REFS"), S("f0")})},
                     false));
  // The slice declares nothing, so a statement on it is not filtered.
  EXPECT_TRUE(graph_catalogue(held).valid_time_registry().empty());
  const auto types = storage::disk::type_indices_get(graph_type_indices(held), "Function");
  ASSERT_TRUE(types.has_value());
  // Every slice node once, under its type.
  std::vector<std::uint32_t> every((*slice)->node_map.size());
  for (std::uint32_t i = 0; i < every.size(); ++i) every[i] = i;
  EXPECT_EQ(storage::disk::type_indices_view_to_vec(*types), every);
}

TEST_F(ValidSliceBuild, AnInstantWithNothingValidGivesAnEmptySlice) {
  auto slice = pattern::valid_time_slice_build(graph_, on(20150601), SliceCaps{0, 0});
  ASSERT_TRUE(slice) << slice.error();
  EXPECT_TRUE((*slice)->node_map.empty());
  EXPECT_EQ(storage::storage_node_count(graph_backend(*(*slice)->graph)), 0u);
}

TEST_F(ValidSliceBuild, OneValidNodeOverAZeroByteCapFailsAtTheEstimate) {
  auto slice = pattern::valid_time_slice_build(graph_, on(20160701), SliceCaps{0, 0});
  ASSERT_FALSE(slice);
  EXPECT_EQ(slice.error(),
            "the valid slice would take about 1 MiB, over the 0 MiB slice cap (TESSEL_TEMPORAL_SLICE_MAX_BYTES)");
  EXPECT_TRUE(temporal_caches(graph_).slices().empty());
}

TEST_F(ValidSliceBuild, AWriteToTheGraphMakesTheNextBuildCopyAnew) {
  auto first = pattern::valid_time_slice_build(graph_, on(20190301), SliceCaps{});
  ASSERT_TRUE(first) << first.error();
  auto again = pattern::valid_time_slice_build(graph_, on(20190301), SliceCaps{});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  dir_graph::raise_graph_generation(graph_);  // what every write does: the kept slice no longer describes the graph
  auto after = pattern::valid_time_slice_build(graph_, on(20190301), SliceCaps{});
  ASSERT_TRUE(after);
  EXPECT_NE(*after, *first);
  EXPECT_EQ((*after)->node_map, (*first)->node_map);
  EXPECT_EQ(temporal_caches(graph_).slices().size(), 1u);
}

// Two nodes joined both ways: four elements, so a cap of three stops at the second relationship.
struct ElementCapCase {
  std::uint64_t cap;
  std::string want;  // empty: the selection passes
};
void PrintTo(const ElementCapCase& c, std::ostream* os) { *os << "cap=" << c.cap; }

class SliceElementCap : public ::testing::TestWithParam<ElementCapCase> {};

TEST_P(SliceElementCap, StopsWhenTheNextElementWouldPassTheCap) {
  DirGraph graph = DirGraph::new_empty();
  auto added = mutation::add_nodes_batch(graph, frame_of({"id"}, {{Value::string("a")}, {Value::string("b")}}),
                                         "Function", "id", "id", std::nullopt);
  ASSERT_TRUE(added) << added.error();
  add_edge(graph, node_of(graph, "Function", "a"), node_of(graph, "Function", "b"), "CALLS");
  add_edge(graph, node_of(graph, "Function", "b"), node_of(graph, "Function", "a"), "CALLS");
  const auto selection = dir_graph::valid_slice_select(graph, {}, {}, GetParam().cap, SliceCaps{}.max_bytes);
  if (GetParam().want.empty()) {
    ASSERT_TRUE(selection) << selection.error();
    EXPECT_EQ(selection->nodes.size() + selection->relationships.size(), 4u);
  } else {
    ASSERT_FALSE(selection);
    EXPECT_EQ(selection.error(), GetParam().want);
  }
}

std::string element_cap_text(int cap) {
  return "the valid slice would hold more than " + std::to_string(cap) +
         " nodes and relationships, the Disk-mode slice cap (TESSEL_TEMPORAL_DISK_SLICE_MAX_ELEMENTS); run it on an "
         "in-memory graph, or narrow the declared types";
}

INSTANTIATE_TEST_SUITE_P(Caps, SliceElementCap,
                         ::testing::Values(ElementCapCase{4, ""}, ElementCapCase{3, element_cap_text(3)},
                                           ElementCapCase{1, element_cap_text(1)},
                                           ElementCapCase{0, element_cap_text(0)}));

TEST(SliceElementCap, AppliesOnlyToADiskModeGraph) {
  EXPECT_EQ(dir_graph::slice_element_cap(DirGraph::new_empty(), SliceCaps{0, 0}), std::nullopt);
}

}  // namespace slice_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
