#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/temp_dir.hpp"

// A WHERE on a single-node MATCH is tested on the node's stored cells (compiled scan predicates) rather than
// on a bound row. Every statement here must give exactly the rows, in the same order, and the same errors as
// the general evaluator gives for the same predicate row by row (a CASE over the unfiltered MATCH), on random
// graphs holding nulls, missing properties, several kinds in one property, NaN and texts that share prefixes,
// built in memory, through CREATE, and saved and loaded again.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

const char* const kTexts[] = {"", "a", "ab", "abc", "abd", "b", "src/pkg1/", "src/pkg1/m.py", "src/pkg10/m.py", "5"};

Value text_value(Draw& draw) { return Value::string(kTexts[draw.below(std::size(kTexts))]); }

// Mostly integers, with every other kind mixed into the same property in some seeds.
Value number_value(Draw& draw, bool mixed) {
  if (draw.one_in(5)) return Value::null();
  if (!mixed) return Value::int64(static_cast<std::int64_t>(draw.below(7)) - 3);
  switch (draw.below(7)) {
    case 0: return Value::float64(std::nan(""));
    case 1: return Value::float64(static_cast<double>(draw.below(5)) - 1.5);
    case 2: return text_value(draw);
    case 3: return Value::boolean(draw.one_in(2));
    case 4: return Value::int64(std::numeric_limits<std::int64_t>::min());
    default: return Value::int64(static_cast<std::int64_t>(draw.below(7)) - 3);
  }
}

struct DifferentialCase {
  std::uint64_t seed = 0;
  bool mixed = false;
  bool loaded = false;
  // Enough nodes for a scan to read several blocks, in two batches with Class nodes (holding the same
  // properties) between them, some nodes deleted, some cells rewritten and some nodes made after the deletes.
  bool large = false;
  // After the load: nodes deleted, nodes made in their slots one at a time, and a statement that made nodes
  // rolled back, so that scans read rows added, cut and vacated after the store's rows were attached.
  bool written_after_load = false;
  // The graph is also written into a disk root (and, when `disk_reopened`, saved and opened from it): the
  // scans there must give the rows the general evaluator gives on the graph in memory.
  bool disk = false;
  bool disk_reopened = false;
};
void PrintTo(const DifferentialCase& c, std::ostream* os) { *os << c.seed; }

// Nodes of one type through the batch road: id field "key", title field "caption"; `x` a number (of mixed
// kinds when `mixed`), `s` a text (sometimes a number), `name` present on some nodes only, `type` on a few.
void add_random_nodes(DirGraph& graph, Draw& draw, bool mixed, const std::string& type, const std::string& prefix,
                      std::size_t count) {
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back({Value::string(prefix + std::to_string(i)),
                    draw.one_in(6) ? Value::null() : Value::string("cap" + std::to_string(draw.below(3))),
                    number_value(draw, mixed),
                    draw.one_in(5) ? Value::null() : (mixed && draw.one_in(6) ? Value::int64(5) : text_value(draw)),
                    draw.one_in(2) ? Value::null() : text_value(draw),
                    draw.one_in(8) ? Value::string("custom") : Value::null()});
  }
  auto added = mutation::add_nodes_batch(graph, frame_of({"key", "caption", "x", "s", "name", "type"}, std::move(rows)),
                                         type, "key", "caption", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
}

dir_graph::SharedGraph random_scan_graph(const DifferentialCase& c) {
  Draw draw(c.seed);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  if (!c.large) {
    add_random_nodes(graph, draw, c.mixed, "Function", "k", 40 + draw.below(40));
  } else {
    add_random_nodes(graph, draw, c.mixed, "Function", "k", 1500 + draw.below(300));
    add_random_nodes(graph, draw, c.mixed, "Class", "cls", 300);
    add_random_nodes(graph, draw, c.mixed, "Function", "m", 1200 + draw.below(300));
    // Vacant slots and absent column rows in the middle of the label, some of them then reused.
    std::string keys;
    for (std::size_t i = 0; i < 60; ++i)
      keys += (keys.empty() ? "'" : ", '") + std::string(draw.one_in(2) ? "k" : "m") + std::to_string(draw.below(1200)) + "'";
    auto deleted = write::execute_mut(graph, "MATCH (n) WHERE n.key IN [" + keys + "] DETACH DELETE n", ExecuteOptions{});
    if (!deleted) throw std::runtime_error(deleted.error().message());
    // Texts rewritten at another length (kept beside the column's bytes) and numbers set in place.
    for (const char* set : {"MATCH (n:Function) WHERE n.key ENDS WITH '7' SET n.s = 'src/pkg1/' + n.key",
                            "MATCH (n:Function) WHERE n.key ENDS WITH '3' SET n.x = 2"}) {
      auto changed = write::execute_mut(graph, set, ExecuteOptions{});
      if (!changed) throw std::runtime_error(changed.error().message());
    }
  }
  // Nodes made one at a time by CREATE, with their own sets of properties.
  std::string create = "CREATE ";
  for (std::size_t i = 0; i < 12; ++i) {
    if (i > 0) create += ", ";
    create += "(:Function {key: 'c" + std::to_string(i) + "'";
    if (!draw.one_in(3)) create += ", x: " + std::to_string(static_cast<int>(draw.below(7)) - 3);
    if (!draw.one_in(3)) create += ", s: '" + std::string(kTexts[draw.below(std::size(kTexts))]) + "'";
    create += "})";
  }
  auto created = write::execute_mut(graph, create, ExecuteOptions{});
  if (!created) throw std::runtime_error(created.error().message());
  return graph_handle;
}

// The same graph after a save and a load, as a user's graph is queried.
dir_graph::SharedGraph saved_and_loaded(dir_graph::SharedGraph graph) {
  tessel::testing::TempDir dir;
  if (!io::save_graph_locked(graph, dir / "g.tsl")) throw std::runtime_error("save failed");
  auto loaded = io::load_graph_path(dir / "g.tsl", io::LoadOptions{});
  if (!loaded) throw std::runtime_error(loaded.error().message);
  return std::move(*loaded);
}

const param::QueryParams kParams{{"k", Value::int64(0)}, {"prefix", Value::string("src/pkg1/")},
                                 {"text", Value::string("ab")}, {"none", Value::null()}};

// Writes on a loaded graph: DETACH DELETE of some nodes, CREATE of new ones (which take the vacated slots),
// and a CREATE in a statement that then fails, whose rows are cut again.
void write_after_load(DirGraph& graph, Draw& draw) {
  std::string keys;
  for (std::size_t i = 0; i < 40; ++i)
    keys += (keys.empty() ? "'" : ", '") + std::string(draw.one_in(2) ? "k" : "m") + std::to_string(draw.below(1200)) + "'";
  std::string create = "CREATE ";
  for (std::size_t i = 0; i < 30; ++i) {
    if (i > 0) create += ", ";
    create += "(:Function {key: 'w" + std::to_string(i) + "', x: " + std::to_string(static_cast<int>(draw.below(7)) - 3) +
              ", s: '" + std::string(kTexts[draw.below(std::size(kTexts))]) + "'})";
  }
  for (const std::string& statement : {"MATCH (n) WHERE n.key IN [" + keys + "] DETACH DELETE n", create,
                                       std::string("MATCH (n:Function) WHERE n.key ENDS WITH '1' SET n.x = 1")}) {
    auto done = write::execute_mut(graph, statement, ExecuteOptions{});
    if (!done) throw std::runtime_error(done.error().message());
  }
  auto failed = write::execute_mut(
      graph, "UNWIND range(1, 5) AS i CREATE (:Function {key: 'r' + toString(i), x: 2, s: 'ab'}) WITH i RETURN i / 0",
      ExecuteOptions{});
  if (failed) throw std::runtime_error("a division by zero did not fail the statement");
}

// Predicates over `n`: every compiled form, partly compiled trees, and the stand-in reads.
const char* const kPredicates[] = {
    "n.x > $k",
    "n.x >= 0 AND n.x <= 2",
    "$k < n.x",
    "n.x = 1 OR n.x = -1",
    "n.x <> 0",
    "n.x = 1.5 XOR n.s = 'ab'",
    "NOT n.x < 0",
    "NOT (n.x = $none)",
    "n.s STARTS WITH $prefix",
    "n.s STARTS WITH 'ab'",
    "n.s STARTS WITH ''",
    "NOT n.s STARTS WITH 'a'",
    "n.s ENDS WITH 'b' OR n.s CONTAINS 'pkg1'",
    "n.s CONTAINS ''",
    "n.s STARTS WITH $none",
    "n.s = '5'",
    "n.x = '5'",
    "'m' < n.s",
    "n.s >= $text AND n.s < 'b'",
    "n.x > $k AND n.s STARTS WITH $prefix",
    "n.x IS NULL",
    "n.s IS NOT NULL AND n.x IS NULL",
    "n.x IN [1, 2, 'a']",
    "n.x IN []",
    "NOT n.x IN [1, null]",
    "n.x IN [1, 2.0, -3]",
    "NOT n.x IN [0, 2.0, null]",
    "n.x + 1 > 2",
    "n.x * 2 - n.x = n.x",
    "n.x % 2 = 1",
    "-n.x > 0",
    "n.s + 'z' = 'abz'",
    "n.s || '!' = 'a!'",
    "n.x / 0 = 1",
    "n.x =~ '1.*'",
    "n.s =~ 'a.*'",
    "n.name STARTS WITH 'cap'",
    "n.name = 'ab'",
    "n.type = 'Function'",
    "n.label STARTS WITH 'F' AND n.node_type = 'Function'",
    "n.key STARTS WITH 'k1'",
    "n.id = 'k3' OR n.key = 'c2'",
    "n.caption = 'cap1'",
    "n.title STARTS WITH 'cap'",
    "toInteger(n.x) > 0 AND n.s STARTS WITH 'a'",
    "size(n.s) > 1 OR n.x > 1",
    "n:Function AND n.x > 0",
    "n.missing IS NULL AND n.x > 0",
};

// Each node's answer by the general evaluator, in scan order: its key when the predicate holds, else none.
// A failure ends the list with its message.
struct Truths {
  std::vector<std::optional<std::string>> kept;
  std::optional<std::string> failure;
};

Truths row_by_row_truths(const DirGraph& graph, const std::string& node, const std::string& predicate) {
  const std::string keep = "CASE WHEN " + predicate + " THEN 1 ELSE 0 END";
  const auto take = [](const CypherResult& result, Truths& out) {
    for (const auto& row : result.rows)
      out.kept.push_back(row[1] == Value::int64(1) ? std::optional(datatypes::value_debug(row[0])) : std::nullopt);
  };
  Truths out;
  ExecuteOptions options;
  options.params = &kParams;
  if (const auto all = execute_read(graph, "MATCH (" + node + ") RETURN n.key, " + keep, options)) {
    take(*all, out);
    return out;
  }
  // A failing node: the nodes before it one at a time, so that a limit reached before it is seen as such.
  for (std::int64_t i = 0;; ++i) {
    param::QueryParams params = kParams;
    params.emplace("i", Value::int64(i));
    options.params = &params;
    const auto one = execute_read(graph, "MATCH (" + node + ") WITH n SKIP $i LIMIT 1 RETURN n.key, " + keep, options);
    if (!one) {
      out.failure = "<error: " + one.error().message() + ">";
      return out;
    }
    if (one->rows.empty()) return out;
    take(*one, out);
  }
}

// The rows the general evaluator keeps, the first `limit` when given, or its failure when it meets one first.
std::vector<std::string> row_by_row(const DirGraph& graph, const std::string& node, const std::string& predicate,
                                    std::optional<std::size_t> limit) {
  const Truths truths = row_by_row_truths(graph, node, predicate);
  std::vector<std::string> kept;
  for (const auto& key : truths.kept) {
    if (limit && kept.size() == *limit) return kept;
    if (key) kept.push_back(*key);
  }
  if (limit && kept.size() == *limit) return kept;
  if (truths.failure) return {*truths.failure};
  return kept;
}

std::vector<std::string> scanned(const DirGraph& graph, const std::string& node, const std::string& predicate,
                                 std::optional<std::size_t> limit) {
  ExecuteOptions options;
  options.params = &kParams;
  const std::string text = "MATCH (" + node + ") WHERE " + predicate + " RETURN n.key AS key" +
                           (limit ? " LIMIT " + std::to_string(*limit) : std::string());
  return rows_of(graph, text, true, options);
}

class ScanWhereDifferential : public ::testing::TestWithParam<DifferentialCase> {};

TEST_P(ScanWhereDifferential, GivesTheRowsAndErrorsOfTheRowByRowEvaluation) {
  const DifferentialCase& c = GetParam();
  dir_graph::SharedGraph shared = random_scan_graph(c);
  if (c.loaded) shared = saved_and_loaded(std::move(shared));
  if (c.written_after_load) {
    Draw draw(c.seed + 100);
    write_after_load(dir_graph::make_mut(shared), draw);
  }
  const DirGraph& graph = *shared;
  std::optional<tessel::testing::DiskModeGraph> disk;
  if (c.disk) {
    disk = c.disk_reopened ? tessel::testing::reopened_disk_mode_graph(graph) : tessel::testing::disk_mode_graph(graph);
  }
  const DirGraph& scanned_graph = disk ? std::as_const(*disk->graph) : graph;
  std::vector<std::optional<std::size_t>> limits{std::nullopt, 3};
  std::vector<std::string> nodes{"n:Function"};
  if (c.large) {
    // A limit met only after several blocks, and a scan over every node (runs of two types in one block).
    limits.push_back(1100);
    nodes.push_back("n");
  }
  for (const std::string& node : nodes) {
    for (const char* predicate : kPredicates) {
      for (const std::optional<std::size_t> limit : limits) {
        EXPECT_EQ(scanned(scanned_graph, node, predicate, limit), row_by_row(graph, node, predicate, limit))
            << "MATCH (" << node << ") WHERE " << predicate << (limit ? " LIMIT " + std::to_string(*limit) : "");
      }
    }
  }
}

std::vector<DifferentialCase> differential_cases() {
  std::vector<DifferentialCase> out;
  for (std::uint64_t seed = 1; seed <= 6; ++seed)
    for (const bool mixed : {false, true})
      for (const bool loaded : {false, true}) out.push_back({seed, mixed, loaded, false});
  for (const bool mixed : {false, true})
    for (const bool loaded : {false, true}) out.push_back({7, mixed, loaded, true});
  for (const bool mixed : {false, true}) out.push_back({8, mixed, true, true, true});
  // Disk twins: a few seeds of each shape, as written into a root and as opened from it again.
  for (const bool reopened : {false, true}) {
    for (const std::uint64_t seed : {1, 2}) {
      for (const bool mixed : {false, true}) out.push_back({seed, mixed, false, false, false, true, reopened});
    }
    for (const bool mixed : {false, true}) out.push_back({7, mixed, true, true, false, true, reopened});
    for (const bool mixed : {false, true}) out.push_back({8, mixed, true, true, true, true, reopened});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(RandomGraphs, ScanWhereDifferential, ::testing::ValuesIn(differential_cases()),
                         [](const auto& info) {
                           return "seed" + std::to_string(info.param.seed) + (info.param.mixed ? "_mixed" : "_plain") +
                                  (info.param.loaded ? "_loaded" : "_built") + (info.param.large ? "_large" : "") +
                                  (info.param.written_after_load ? "_written" : "") +
                                  (info.param.disk ? (info.param.disk_reopened ? "_reopened_disk" : "_disk") : "");
                         });

// ---- what compiles, and that the answers are exact ----

struct ShapeCase {
  std::string predicate;
  std::string shape;  // the compiled tree's outline
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.predicate; }

std::string outline(const executor::ScanExpr& e) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, executor::scan::Slot>) return "Slot" + std::to_string(x.index);
        else if constexpr (std::is_same_v<T, executor::scan::Literal>) return "Literal";
        else if constexpr (std::is_same_v<T, executor::scan::Arith>) return "Arith(" + outline(*x.left) + "," + outline(*x.right) + ")";
        else if constexpr (std::is_same_v<T, executor::scan::Neg>) return "Neg(" + outline(*x.operand) + ")";
        else return "Fallback";
      },
      e.v);
}

std::string outline(const executor::ScanPredicate& p) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        namespace scan = executor::scan;
        if constexpr (std::is_same_v<T, scan::And>) return "And(" + outline(*x.left) + "," + outline(*x.right) + ")";
        else if constexpr (std::is_same_v<T, scan::Or>) return "Or(" + outline(*x.left) + "," + outline(*x.right) + ")";
        else if constexpr (std::is_same_v<T, scan::Xor>) return "Xor(" + outline(*x.left) + "," + outline(*x.right) + ")";
        else if constexpr (std::is_same_v<T, scan::Not>) return "Not(" + outline(*x.operand) + ")";
        else if constexpr (std::is_same_v<T, scan::Compare>)
          return std::string(x.int_side == scan::IntSide::none ? "Compare(" : "IntCompare(") + outline(*x.left) + "," +
                 outline(*x.right) + ")";
        else if constexpr (std::is_same_v<T, scan::SlotStringTest>)
          return "Text" + std::to_string(static_cast<int>(x.op)) + "(Slot" + std::to_string(x.slot) + ",'" + x.literal + "')";
        else if constexpr (std::is_same_v<T, scan::IsNull>) return "IsNull(" + outline(*x.operand) + ")";
        else if constexpr (std::is_same_v<T, scan::IsNotNull>) return "IsNotNull(" + outline(*x.operand) + ")";
        else if constexpr (std::is_same_v<T, scan::In>) return "In(" + outline(*x.operand) + ")";
        else return "Fallback";
      },
      p.v);
}

const Predicate& where_of(const CypherQuery& query) {
  for (const Clause& clause : query.clauses) {
    if (const auto* match = clause.as<MatchClause>(); match && match->where_clause) return match->where_clause->predicate;
    if (const auto* where = clause.as<WhereClause>()) return where->predicate;
  }
  throw std::runtime_error("no WHERE");
}

class ScanPredicateShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ScanPredicateShape, CompilesWhatReadsTheScannedNode) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &kParams;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  const CypherQuery query = cypher::testing::parse_ok("MATCH (n:Function) WHERE " + GetParam().predicate + " RETURN n");
  executor::ScanCompiler compiler = executor::make_scan_compiler(ex, "n");
  const executor::ScanPredicate compiled = executor::compile_scan_predicate(compiler, where_of(query));
  EXPECT_EQ(outline(compiled), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(
    Predicates, ScanPredicateShape,
    ::testing::Values(
        ShapeCase{"n.complexity > $k AND n.file_path STARTS WITH $prefix", "And(IntCompare(Slot0,Literal),Text6(Slot1,'src/pkg1/'))"},
        ShapeCase{"$k < n.lines", "IntCompare(Literal,Slot0)"},
        ShapeCase{"n.lines = 1.5", "Compare(Slot0,Literal)"},
        ShapeCase{"n.a ENDS WITH 'x' OR n.a CONTAINS 'y'", "Or(Text7(Slot0,'x'),Text8(Slot0,'y'))"},
        ShapeCase{"n.a STARTS WITH $none", "Fallback"},
        ShapeCase{"n.a STARTS WITH m.b", "Fallback"},
        ShapeCase{"m.a > 1", "Compare(Fallback,Literal)"},
        ShapeCase{"-n.a + m.b > 1", "Compare(Arith(Neg(Slot0),Fallback),Literal)"},
        ShapeCase{"size(n.a) > 1 AND n.b IS NULL", "And(Compare(Fallback,Literal),IsNull(Slot0))"},
        ShapeCase{"n.a IN [1, 2]", "In(Slot0)"},
        ShapeCase{"NOT n:Function XOR n.a =~ 'x'", "Xor(Not(Fallback),Compare(Slot0,Literal))"}),
    [](const auto& info) { return case_name(info.param.predicate); });

TEST(ScanPredicateShape, EveryLeafFallsBackOnAGraphWithASpatialConfiguration) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  dir_graph::merge_spatial_config(graph, "Place", dir_graph::SpatialConfig{});
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &kParams;
  const CypherQuery query = cypher::testing::parse_ok("MATCH (n:Function) WHERE n.lines > 3 AND n.name STARTS WITH 'm' RETURN n");
  executor::ScanCompiler compiler = executor::make_scan_compiler(ex, "n");
  EXPECT_EQ(outline(executor::compile_scan_predicate(compiler, where_of(query))), "Fallback");
  // The statement still answers through the general evaluator.
  EXPECT_EQ(rows_of(graph, "MATCH (n:Function) WHERE n.lines > 3 AND n.name STARTS WITH 'm' RETURN n.name", false),
            std::vector<std::string>{S("main")});
}

// Exact answers that both roads must give, so that a fault shared by both cannot hide.
struct ExactCase {
  std::string predicate;
  std::vector<std::string> names;  // sorted
};
void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.predicate; }

class ScanWhereExact : public SharedCodeGraphTest<ExactCase> {};

TEST_P(ScanWhereExact, KeepsTheNodesThePredicateHolds) {
  EXPECT_EQ(rows_of(*graph_, "MATCH (n:Function) WHERE " + GetParam().predicate + " RETURN n.name", false),
            in_order(GetParam().names, false));
}
TEST_P(ScanWhereExact, KeepsTheNodesThePredicateHoldsOnADiskGraph) {
  for (const DirGraph* graph : {&disk_graph(), &reopened_disk_graph()}) {
    EXPECT_EQ(rows_of(*graph, "MATCH (n:Function) WHERE " + GetParam().predicate + " RETURN n.name", false),
              in_order(GetParam().names, false));
  }
}
TEST_P(ScanWhereExact, KeepsTheNodesThePredicateHoldsOnAMappedGraph) {
  EXPECT_EQ(rows_of(mapped_graph(), "MATCH (n:Function) WHERE " + GetParam().predicate + " RETURN n.name", false),
            in_order(GetParam().names, false));
}

INSTANTIATE_TEST_SUITE_P(
    CodeGraph, ScanWhereExact,
    ::testing::Values(ExactCase{"n.lines > 8 AND n.name STARTS WITH 'm'", {S("main")}},
                      ExactCase{"'m' < n.name", {S("main"), S("ping"), S("pong"), S("recur"), S("right"), S("util")}},
                      ExactCase{"n.lines >= 12 OR n.name ENDS WITH 'ng'", {S("helper"), S("main"), S("ping"), S("pong")}},
                      ExactCase{"n.type = 'Function' AND n.lines = 1", {S("lonely")}},
                      ExactCase{"n.id STARTS WITH 'fn:l'", {S("left"), S("lonely")}},
                      ExactCase{"-n.lines < -12", {S("main")}},
                      ExactCase{"n.lines IN [2, 3] AND NOT n.name CONTAINS 'i'", {S("left"), S("pong")}}),
    [](const auto& info) { return case_name(info.param.predicate); });

TEST(ScanWhereExact, NegatingTheSmallestIntegerFailsWithTheOverflowText) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  ASSERT_TRUE(write::execute_mut(graph, "CREATE (:Function {id: 'fn:min', x: -9223372036854775807 - 1})", ExecuteOptions{}));
  EXPECT_EQ(failure_message(graph, "MATCH (n:Function) WHERE -n.x > 0 RETURN n.id LIMIT 5"),
            "Cypher execution error: Integer overflow in negation: -(-9223372036854775808) is outside the 64-bit "
            "integer range");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
