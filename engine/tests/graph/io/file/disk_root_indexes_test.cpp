#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/range_index_lookup.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/cypher_write.hpp"

// Declared indexes and constraints of a graph saved as a disk root: kept by every save and open, and
// answering lookups on the reopened graph with the rows a scan of the nodes gives.
namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::RangeBound;
using languages::cypher::statement::ExecuteOptions;


// Items whose `x` holds every kind a property index keeps apart (and `k` the same values), `n` integers only
// and `name` texts: an equality index on `k`, range indexes (each with its equality index) on the others, a
// uniqueness constraint on `n`.
const std::vector<std::string> kItemStatements{
    "CREATE (:Item {id: 'i01', x: 1, n: 10, name: 'apple'}), (:Item {id: 'i02', x: 2.5, n: 20, name: 'apricot'}),"
    " (:Item {id: 'i03', x: 3, n: 30, name: 'banana'}), (:Item {id: 'i04', x: 3.0, n: 40, name: 'blueberry'}),"
    " (:Item {id: 'i05', x: -7, n: 50, name: 'cherry'}), (:Item {id: 'i06', x: 'pear', n: 60, name: ''}),"
    " (:Item {id: 'i07', x: 'peach', n: 70}), (:Item {id: 'i08', x: '2024-06-01', n: 80, name: 'date'}),"
    " (:Item {id: 'i09', x: true, n: 90, name: 'elder'}), (:Item {id: 'i10', x: false, n: 100, name: 'fig'}),"
    " (:Item {id: 'i11', x: date('2024-01-01'), n: 110, name: 'grape'}), (:Item {id: 'i12', n: 120, name: 'kiwi'}),"
    " (:Item {id: 'i13', x: 9007199254740993, n: 130, name: 'lime'}), (:Item {id: 'i14', x: [1, 2], n: 140})",
    "MATCH (n:Item) SET n.k = n.x",
    "MATCH (a:Item {id: 'i01'}), (b:Item {id: 'i03'}) CREATE (a)-[:NEXT {w: 1}]->(b)",
    "MATCH (a:Item {id: 'i03'}), (b:Item {id: 'i06'}) CREATE (a)-[:NEXT {w: 2.5}]->(b)",
};
const std::vector<std::string> kItemDeclarations{
    "CREATE INDEX FOR (n:Item) ON (n.k)",        "CREATE RANGE INDEX FOR (n:Item) ON (n.x)",
    "CREATE RANGE INDEX FOR (n:Item) ON (n.name)",
    "CREATE RANGE INDEX FOR (n:Item) ON (n.n)",  "CREATE CONSTRAINT FOR (n:Item) REQUIRE n.n IS UNIQUE",
};

DirGraph item_graph(bool declared) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kItemStatements);
  if (declared) tessel::testing::run_writes(graph, kItemDeclarations);
  return graph;
}

// The root saved again from its reopened graph and opened once more.
std::shared_ptr<DirGraph> saved_and_reopened(tessel::testing::DiskModeGraph& disk) {
  auto saved = save_disk_dir_graph(*disk.graph);
  EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error());
  disk.graph.reset();
  auto opened = load_disk_graph_dir(disk.dir->path() / "graph");
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
  return opened ? std::move(*opened) : nullptr;
}

// Built equality indexes and those served from their persisted bundles.
std::size_t equality_index_count(const DirGraph& graph) {
  return dir_graph::graph_property_indices(graph).size() + dir_graph::graph_persisted_equality(graph).size();
}

struct RoundTripCase {
  const char* name;
  DirGraph (*build)();
};

class DiskRootRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Before the saves declared their indexes the reopened graph had none: the listing lost its index rows and a
// lookup scanned.
TEST_P(DiskRootRoundTrip, EverySaveAndOpenKeepsTheWholeListing) {
  const DirGraph memory = GetParam().build();
  const std::vector<std::string> expected = tessel::testing::whole_graph_listing(memory);
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(tessel::testing::whole_graph_listing(*disk.graph), expected);
  EXPECT_EQ(equality_index_count(*disk.graph), dir_graph::graph_property_indices(memory).size());
  EXPECT_EQ(dir_graph::graph_range_indices(*disk.graph).size(), dir_graph::graph_range_indices(memory).size());
  disk.graph = saved_and_reopened(disk);
  ASSERT_NE(disk.graph, nullptr);
  EXPECT_EQ(tessel::testing::whole_graph_listing(*disk.graph), expected);
  EXPECT_EQ(equality_index_count(*disk.graph), dir_graph::graph_property_indices(memory).size());
  EXPECT_EQ(dir_graph::graph_range_indices(*disk.graph).size(), dir_graph::graph_range_indices(memory).size());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DiskRootRoundTrip,
    ::testing::Values(RoundTripCase{"Items", [] { return item_graph(true); }},
                      RoundTripCase{"CodeGraph",
                                    [] {
                                      DirGraph graph = languages::cypher::statement::testing::build_code_graph();
                                      tessel::testing::run_writes(graph, {"CREATE INDEX FOR (n:Function) ON (n.name)",
                                                      "CREATE RANGE INDEX FOR (n:Function) ON (n.line)"});
                                      return graph;
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskRootRoundTrip, AnIndexDroppedBeforeTheSaveStaysDropped) {
  DirGraph memory = item_graph(true);
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  tessel::testing::run_writes(*disk.graph, {"DROP INDEX FOR (n:Item) ON (n.k)"});
  const std::vector<std::string> expected = tessel::testing::whole_graph_listing(*disk.graph);
  disk.graph = saved_and_reopened(disk);
  ASSERT_NE(disk.graph, nullptr);
  EXPECT_EQ(tessel::testing::whole_graph_listing(*disk.graph), expected);
  EXPECT_FALSE(dir_graph::has_equality_index(*disk.graph, "Item", "k"));
}

// How the statement finds its candidates: the WHERE's equalities, IN lists and comparisons move into the
// node pattern, where an equality or range index can answer them. A case that selects no row cannot show its
// road.
enum class Road { index, scan, not_checked };

void PrintTo(Road road, std::ostream* os) {
  *os << (road == Road::index ? "index" : road == Road::scan ? "scan" : "not checked");
}

struct PredicateCase {
  const char* name;
  const char* where;
  Road road;
  // Where the reopened root takes another road than the graph in memory: a text index it serves from its
  // bundle answers prefixes too.
  std::optional<Road> on_disk = std::nullopt;
};

class DiskRootLookups : public ::testing::TestWithParam<PredicateCase> {
 protected:
  static void SetUpTestSuite() {
    scan_ = new DirGraph(item_graph(false));
    disk_ = new tessel::testing::DiskModeGraph(tessel::testing::reopened_disk_mode_graph(item_graph(true)));
  }
  static void TearDownTestSuite() {
    delete scan_;
    delete disk_;
  }
  static std::string query(const char* where) {
    return std::string("MATCH (n:Item) WHERE ") + where + " RETURN n.id ORDER BY n.id";
  }
  static DirGraph* scan_;
  static tessel::testing::DiskModeGraph* disk_;
};
DirGraph* DiskRootLookups::scan_ = nullptr;
tessel::testing::DiskModeGraph* DiskRootLookups::disk_ = nullptr;

// The reference is the statement as written: no condition moved out of the WHERE, every row tested by it.
TEST_P(DiskRootLookups, AReopenedRootAnswersWithTheRowsOfAScan) {
  ASSERT_TRUE(dir_graph::has_equality_index(*disk_->graph, "Item", "k"));
  ExecuteOptions as_written;
  as_written.skip_passes = {"push_where_into_match"};
  const std::vector<std::string> want = tessel::testing::statement_rows(*scan_, query(GetParam().where), as_written);
  EXPECT_EQ(tessel::testing::statement_rows(*disk_->graph, query(GetParam().where)), want);
  EXPECT_EQ(tessel::testing::statement_rows(*scan_, query(GetParam().where)), want);
}

// Which road the statement takes shows in its plan: a row "IndexSeek :Item(<property>) <road>" when the node
// scan takes its candidates from an index of Item, none when it reads every Item. The plan asks the node
// scan's own choice.
class DiskRootRoads : public DiskRootLookups {};

Road road_of(const DirGraph& graph, const std::string& text) {
  for (const std::string& row : tessel::testing::statement_rows(graph, "EXPLAIN " + text))
    if (row.find("IndexSeek :Item(") != std::string::npos) return Road::index;
  return Road::scan;
}

TEST_P(DiskRootRoads, TheStatementIsAnsweredThroughTheIndexWhereOneServes) {
  EXPECT_EQ(road_of(*disk_->graph, query(GetParam().where)), GetParam().on_disk.value_or(GetParam().road));
}

TEST_P(DiskRootRoads, AnInMemoryGraphIsAnsweredThroughItsIndexWhereOneServes) {
  static const DirGraph memory = item_graph(true);
  EXPECT_EQ(road_of(memory, query(GetParam().where)), GetParam().road);
}

const PredicateCase kPredicates[] = {
        PredicateCase{"EqualInteger", "n.k = 3", Road::index}, PredicateCase{"EqualFloat", "n.k = 2.5", Road::index},
        PredicateCase{"EqualText", "n.k = 'pear'", Road::index}, PredicateCase{"EqualBoolean", "n.k = false", Road::index},
        PredicateCase{"EqualDate", "n.k = date('2024-01-01')", Road::scan},
        PredicateCase{"EqualTextSpellingADate", "n.k = '2024-01-01'", Road::index},
        PredicateCase{"In", "n.k IN [1, 'pear', false]", Road::index},
        PredicateCase{"InWithNull", "n.k IN [3, null]", Road::index},
        PredicateCase{"InEmpty", "n.k IN []", Road::not_checked},
        PredicateCase{"InWithADate", "n.k IN [1, date('2024-01-01')]", Road::scan},
        PredicateCase{"InOnARangeIndexedProperty", "n.x IN [1, 'pear']", Road::index},
        PredicateCase{"GreaterThanFloat", "n.x > 2.5", Road::index}, PredicateCase{"AtLeastInteger", "n.x >= 3", Road::index},
        PredicateCase{"LessThanInteger", "n.x < 3", Road::index}, PredicateCase{"AtMostInteger", "n.x <= 1", Road::index},
        PredicateCase{"Between", "n.x > 1 AND n.x < 4", Road::index},
        PredicateCase{"BetweenWrittenBackwards", "4 > n.x AND 1 < n.x", Road::index},
        PredicateCase{"FromText", "n.x >= 'p'", Road::index}, PredicateCase{"BelowText", "n.x < 'pear'", Road::index},
        PredicateCase{"AtMostFalse", "n.x <= false", Road::index}, PredicateCase{"AtLeastTrue", "n.x >= true", Road::index},
        PredicateCase{"BoundAgainstNull", "n.x > null OR n.n = 10", Road::scan},
        PredicateCase{"BoundAgainstAList", "n.x < [2] AND n.n < 50", Road::not_checked},
        PredicateCase{"BoundOnAnUnindexedProperty", "n.k > 2", Road::scan},
        PredicateCase{"FromTextSpellingADate", "n.x >= '2024-01-01'", Road::scan},
        PredicateCase{"BeyondExactIntegers", "n.x > 9007199254740992", Road::scan},
        PredicateCase{"BelowHugeFloat", "n.x < 1e300", Road::scan},
        PredicateCase{"AfterDate", "n.x > date('2023-01-01')", Road::scan},
        PredicateCase{"StartsWith", "n.x STARTS WITH 'pe'", Road::scan},
        PredicateCase{"IsNull", "n.x IS NULL", Road::scan}, PredicateCase{"IsNotNull", "n.x IS NOT NULL", Road::scan},
        PredicateCase{"IntegersBetween", "n.n > 15 AND n.n <= 40", Road::index},
        PredicateCase{"IntegersFrom", "n.n >= 125", Road::index},
        PredicateCase{"NameFrom", "n.name >= 'b'", Road::index}, PredicateCase{"NameEmpty", "n.name = ''", Road::index},
        PredicateCase{"NameStartsWith", "n.name STARTS WITH 'ap'", Road::scan, Road::index}};

// The cases whose road is checked: those that select some rows, so that the rows of the lookups above
// show the index's answers too.
std::vector<PredicateCase> road_checked_predicates() {
  std::vector<PredicateCase> checked;
  for (const PredicateCase& predicate : kPredicates)
    if (predicate.road != Road::not_checked) checked.push_back(predicate);
  return checked;
}

INSTANTIATE_TEST_SUITE_P(Predicates, DiskRootLookups, ::testing::ValuesIn(kPredicates),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Predicates, DiskRootRoads, ::testing::ValuesIn(road_checked_predicates()),
                         [](const auto& info) { return std::string(info.param.name); });

// Node ids in the order given, joined by spaces.
template <typename Nodes>
std::string ids_of(const DirGraph& graph, const Nodes& nodes) {
  std::string text;
  for (const auto node : nodes) {
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    const auto id = view ? storage::node_view_id(*view).into_owned() : std::nullopt;
    text += (text.empty() ? "" : " ") + (id ? datatypes::value_debug(*id) : std::string("?"));
  }
  return text;
}

// The answers of the range index itself, as node ids: each node once, in the order of its keys; "-" when it
// cannot serve.
std::string lookup_ids(const DirGraph& graph, const RangeBound& lower, const RangeBound& upper) {
  const auto nodes = dir_graph::range_index_lookup(graph, "Item", "x", lower, upper);
  return nodes ? ids_of(graph, *nodes) : "-";
}

struct RangeCase {
  const char* name;
  RangeBound lower;
  RangeBound upper;
  const char* ids;
};

class RangeIndexLookup : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeIndexLookup, GivesTheNodesWithinTheBoundsOrCannotServe) {
  static const DirGraph graph = item_graph(true);
  EXPECT_EQ(lookup_ids(graph, GetParam().lower, GetParam().upper), GetParam().ids);
}

constexpr double kTwoTo53 = 9007199254740992.0;

INSTANTIATE_TEST_SUITE_P(
    Bounds, RangeIndexLookup,
    ::testing::Values(
        // Integers from 3 and floats above 2.5; the float 2.5 itself is excluded.
        RangeCase{"AboveAFloat", RangeBound::excluded(Value::float64(2.5)), RangeBound::unbounded(),
                  "String(\"i03\") String(\"i13\") String(\"i04\")"},
        RangeCase{"EqualBounds", RangeBound::included(Value::int64(3)), RangeBound::included(Value::int64(3)),
                  "String(\"i03\") String(\"i04\")"},
        RangeCase{"EmptyOpenInterval", RangeBound::excluded(Value::int64(5)), RangeBound::excluded(Value::int64(5)), ""},
        RangeCase{"FallingBounds", RangeBound::included(Value::int64(6)), RangeBound::included(Value::int64(5)), ""},
        RangeCase{"AtMostFalse", RangeBound::unbounded(), RangeBound::included(Value::boolean(false)),
                  "String(\"i10\")"},
        RangeCase{"TextsFromB", RangeBound::included(Value::string("b")), RangeBound::unbounded(),
                  "String(\"i07\") String(\"i06\")"},
        RangeCase{"TextReadingAsADate", RangeBound::included(Value::string("2024-01-01")), RangeBound::unbounded(), "-"},
        RangeCase{"ExactLimit", RangeBound::included(Value::float64(kTwoTo53)), RangeBound::unbounded(), "-"},
        RangeCase{"HugeUpper", RangeBound::unbounded(), RangeBound::excluded(Value::float64(1e300)), "-"},
        RangeCase{"NotANumber", RangeBound::excluded(Value::float64(std::numeric_limits<double>::quiet_NaN())),
                  RangeBound::unbounded(), "-"},
        RangeCase{"TextAgainstNumber", RangeBound::included(Value::string("a")), RangeBound::included(Value::int64(3)),
                  "-"},
        RangeCase{"ADate", RangeBound::included(Value::date(datatypes::Date{0})), RangeBound::unbounded(), "-"},
        RangeCase{"Everything", RangeBound::unbounded(), RangeBound::unbounded(),
                  "String(\"i10\") String(\"i09\") String(\"i05\") String(\"i01\") String(\"i03\") String(\"i13\") "
                  "String(\"i02\") String(\"i04\") String(\"i08\") String(\"i07\") String(\"i06\") String(\"i11\") "
                  "String(\"i14\")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeIndexLookup, APropertyNamingTheTypeOrWithoutARangeIndexCannotServe) {
  const DirGraph graph = item_graph(true);
  for (const char* property : {"type", "node_type", "label", "name_missing"}) {
    EXPECT_FALSE(dir_graph::range_index_lookup(graph, "Item", property, RangeBound::included(Value::int64(0)),
                                               RangeBound::unbounded()))
        << property;
  }
}

// The node scan's own choice: a comparison is answered by the range index once no equality index serves.
TEST(IndexCandidateNodes, AComparisonIsAnsweredByTheRangeIndexOfAReopenedRoot) {
  auto disk = tessel::testing::reopened_disk_mode_graph(item_graph(true));
  const DirGraph plain = item_graph(false);
  languages::cypher::pattern::ResolvedProperties conditions;
  conditions.conditions.emplace_back("n", languages::cypher::ElementCondition{
                                              languages::cypher::condition::GreaterOrEqual{Value::int64(125)}});
  const auto hit = languages::cypher::pattern::index_candidate_nodes(*disk.graph, "Item", conditions, nullptr, nullptr);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->nodes.size(), 2u);
  EXPECT_EQ(hit->index, (languages::cypher::pattern::IndexChoice{languages::cypher::pattern::IndexRoad::Range, "n"}));
  EXPECT_FALSE(languages::cypher::pattern::index_candidate_nodes(plain, "Item", conditions, nullptr, nullptr).has_value());
}

// An IN list ahead of every other road: an empty list admits nothing without an index, the id and a property
// with an equality index are looked up value by value, and one value the index cannot answer (a date) or a
// property without an equality index leaves the choice to the next road.
struct InCase {
  const char* name;
  const char* property;
  std::vector<Value> values;
  const char* ids;  // the candidates' ids in node order, "-" for no index answer
  const char* road;  // the road named, "" for none
};

class IndexCandidateIn : public ::testing::TestWithParam<InCase> {};

TEST_P(IndexCandidateIn, AnInListIsLookedUpValueByValue) {
  static const auto disk = new tessel::testing::DiskModeGraph(tessel::testing::reopened_disk_mode_graph(item_graph(true)));
  const DirGraph& graph = *disk->graph;
  languages::cypher::pattern::ResolvedProperties conditions;
  conditions.conditions.emplace_back(GetParam().property,
                                     languages::cypher::ElementCondition{languages::cypher::condition::In{
                                         languages::cypher::MembershipSet::from_values(GetParam().values)}});
  const auto hit = languages::cypher::pattern::index_candidate_nodes(graph, "Item", conditions, nullptr, nullptr);
  EXPECT_EQ(hit ? ids_of(graph, hit->nodes) : "-", GetParam().ids);
  EXPECT_EQ(hit && hit->index ? std::string(languages::cypher::pattern::index_road_name(hit->index->road)) : "",
            GetParam().road);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, IndexCandidateIn,
    ::testing::Values(
        InCase{"Empty", "zzz", {}, "", ""},
        InCase{"Ids", "id", {Value::string("i09"), Value::string("i02"), Value::string("nope"), Value::string("i02")},
               "String(\"i02\") String(\"i09\")", "id IN"},
        InCase{"IndexedValues", "k", {Value::string("pear"), Value::int64(3), Value::null()},
               "String(\"i03\") String(\"i04\") String(\"i06\")", "equality IN"},
        InCase{"AValueTheIndexCannotAnswer", "k", {Value::int64(3), Value::date(datatypes::Date{19723})}, "-", ""},
        InCase{"NoEqualityIndex", "missing", {Value::int64(3)}, "-", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io
