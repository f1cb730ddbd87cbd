/*
 * Checks that comparing property "v" with numbers keeps the same nodes whether "v" sits in typed
 * columns or in each node's own map. One graph is loaded in batches that shape its columns, and a
 * twin with map-held properties is derived from it; both are built once and shared by the two
 * parameterized suites. The first suite compiles a condition into a column filter, checks how the
 * filter will compare, then tests nodes one at a time. The second runs whole Cypher statements
 * through the engine. Each case states its ids once, and both graphs must give exactly those.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graph/languages/cypher/pattern/column_filter.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/node_property_tester.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "item_graph_fixture.hpp"

// Comparisons of a stored number property against numbers, on cells read as stored (int64 and float64
// columns) and on values (nodes holding their own maps, and a column of mixed kinds): both must keep the
// same nodes, and the nodes the Cypher comparison rules keep.
namespace tessel::graph::languages::cypher::pattern::testing {
namespace {

using cypher::testing::case_name;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// 2^53 + 1 has no double of its own: read as a double it would be 2^53.
constexpr std::int64_t kPastDoubles = 9'007'199'254'740'993;
// The double that w4 would round to. If the cell were converted before comparing, the two would be
// equal, so "above" would lose w4 and "equals" would wrongly gain it.
const Value kTwoTo53 = Value::float64(9'007'199'254'740'992.0);

// Property "v" of three types, each loaded through the node batch road so that "v" is a column of one kind:
//   Whole (int64):   w1 1, w2 2, w3 3, w4 2^53+1, w5 -5, w6 null, w7 no v (a later batch)
//   Real (float64):  r1 2.5, r2 3.0, r3 -0.0, r4 NaN, r5 1e300, r6 null, r7 no v
//   Mixed (mixed):   m1 "abc", m2 "3", m3 null, then later batches m4 2, m5 2.5, m6 no v
void add_batch(DirGraph& graph, const char* type, std::vector<std::string> columns,
               std::vector<std::vector<Value>> rows) {
  auto frame = datatypes::DataFrame::from_rows(std::move(columns), std::move(rows));
  // Throwing ends the load at once, so no comparison runs on a graph that is only partly filled.
  if (!frame) throw std::runtime_error(frame.error());
  auto added = mutation::add_nodes_batch(graph, std::move(*frame), type, "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
}

// Nodes `<prefix><first>`, `<prefix><first + 1>`, ... holding the values as "v", in one batch; an empty list
// adds one node without "v".
void add_values(DirGraph& graph, const char* type, const char* prefix, std::size_t first,
                const std::vector<Value>& values) {
  // Ids count on from `first`: prefix "w", first 1 and i = 3 give "w4". A later batch of the same
  // type must therefore start past the ids already used.
  const auto id = [&](std::size_t i) { return Value::string(prefix + std::to_string(first + i)); };
  const auto name = [&](std::size_t i) { return Value::string("n" + id(i).as_string()); };
  // The frame has no "v" column here, so the node lacks the property altogether. That differs from
  // a `Value()` in the list, which loads an explicit null.
  if (values.empty()) return add_batch(graph, type, {"id", "name"}, {{id(0), name(0)}});
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < values.size(); ++i) rows.push_back({id(i), name(i), values[i]});
  add_batch(graph, type, {"id", "name", "v"}, std::move(rows));
}

dir_graph::SharedGraph number_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The position in the list fixes the id the cases refer to: the fourth value becomes w4 and the
  // closing null w6. Inserting a value in the middle would shift every expected id after it.
  add_values(graph, "Whole", "w", 1,
             {Value::int64(1), Value::int64(2), Value::int64(3), Value::int64(kPastDoubles), Value::int64(-5),
              Value()});
  // A batch has one set of columns for all its rows, so the node without "v" needs a batch of its
  // own.
  add_values(graph, "Whole", "w", 7, {});
  add_values(graph, "Real", "r", 1,
             {Value::float64(2.5), Value::float64(3.0), Value::float64(-0.0), Value::float64(kNaN),
              Value::float64(1e300), Value()});
  add_values(graph, "Real", "r", 7, {});
  // Numbers written where texts were stored widen the column to mixed cells.
  add_values(graph, "Mixed", "m", 1, {Value::string("abc"), Value::string("3"), Value()});
  // These numbers must come after the texts and in batches of their own, because it is the later
  // write of another kind that widens the column.
  add_values(graph, "Mixed", "m", 4, {Value::int64(2)});
  add_values(graph, "Mixed", "m", 5, {Value::float64(2.5)});
  add_values(graph, "Mixed", "m", 6, {});
  return graph_handle;
}

// Not a gtest fixture itself but a second base for both suites, which is why the two graphs are
// static and shared. The tests only read them, so no case can disturb another.
class NumberGraphTest {
 protected:
  static void build() {
    // Each suite calls this from its own set-up; the second call finds the graphs and returns.
    if (columns_) return;
    columns_ = number_graph();
    // The twin is derived from the column graph, so `columns_` has to be assigned first.
    twin_ = map_twin(*columns_, {"Whole", "Real", "Mixed"});
  }
  static std::string id_of(const DirGraph& graph, NodeIndex node) {
    // The result is dereferenced unchecked: the node must exist and its id must be a string.
    return storage::storage_node_id(graph_backend(graph), node)->as_string();
  }
  inline static dir_graph::SharedGraph columns_;
  inline static dir_graph::SharedGraph twin_;
};

// The fixture must give the column kinds the cases below are about.
TEST(NumberGraphColumns, HoldOneKindPerType) {
  const dir_graph::SharedGraph graph_handle = number_graph();
  const DirGraph& graph = *graph_handle;
  // Answers "none" when the type has no column store or no "v" column, so a broken fixture shows
  // up as a failed comparison and not as a null dereference.
  const auto kind_of = [&](const char* type) {
    const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(type));
    if (store == nullptr || !store->schema) return std::string("none");
    // The schema gives the position of "v", and the same position indexes the store's columns.
    const auto slot = store->schema->slot_of(storage::InternedKey::from_name("v").value);
    return slot ? std::string(store->columns[*slot]->kind_name()) : std::string("none");
  };
  EXPECT_EQ(kind_of("Whole"), "int64");
  EXPECT_EQ(kind_of("Real"), "float64");
  EXPECT_EQ(kind_of("Mixed"), "mixed");
}

// ---- the per-node test: cells as stored against values ----

// Whether the column test compares the stored cell itself or makes a value of it first.
enum class Road { cell, value };

struct NumberCase {
  std::string label;
  const char* type;
  ElementCondition condition;
  Road road;
  // Compared as a whole vector, so the ids must stand in the order in which the type's nodes are
  // visited.
  std::vector<std::string> kept;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.label; }

class NumberCells : public ::testing::TestWithParam<NumberCase>, protected NumberGraphTest {
 protected:
  static void SetUpTestSuite() { build(); }
  static std::vector<std::string> kept_by(const DirGraph& graph, const NumberCase& c) {
    const PatternConditions conditions = {{"v", c.condition}};
    // A new tester for each call, so that nothing it may keep between nodes carries over to the
    // other graph or another condition.
    NodePropertyTester tester;
    std::vector<std::string> kept;
    for (const NodeIndex node : nodes_of(graph, c.type))
      if (tester.matches(graph, node, conditions)) kept.push_back(id_of(graph, node));
    return kept;
  }
};

TEST_P(NumberCells, KeepTheNodesTheValueComparisonKeeps) {
  const NumberCase& c = GetParam();
  const PatternConditions conditions = {{"v", c.condition}};
  // This filter is only inspected, to see which road it takes; the kept nodes come from the tester
  // in `kept_by`.
  const auto filter = column_filter_build(*columns_, storage::InternedKey::from_name(c.type), conditions);
  // Has to be fatal, since the next line reads the first entry.
  ASSERT_TRUE(filter && filter->entries) << "the map compiles into a column test";
  // A number held by the entry marks the comparison on the stored cell; without one, a value is
  // made first.
  EXPECT_EQ(filter->entries->front().number.has_value(), c.road == Road::cell);
  EXPECT_EQ(kept_by(*columns_, c), c.kept) << "cells as stored";
  EXPECT_EQ(kept_by(*twin_, c), c.kept) << "nodes with their own maps";
}

// Must stay below the constants it uses, as objects in one source file are initialized in order of
// definition. The bounds sit where a conversion would show. With >= 2.5, truncating the bound to 2
// would let w2 in. The largest int64 rounds up to 2^63 as a double, and only r5 (1e300) lies above
// it. A NaN bound keeps nothing, even as one end of a range, and null or absent "v" is kept only
// under `NullOr`.
const std::vector<NumberCase> kNumberCases = {
    {"int above int", "Whole", Gt(Value::int64(2)), Road::cell, {"w3", "w4"}},
    {"int above unique id", "Whole", Gt(Value::unique_id(2)), Road::cell, {"w3", "w4"}},
    {"int at least a fraction", "Whole", Ge(Value::float64(2.5)), Road::cell, {"w3", "w4"}},
    {"int below a fraction", "Whole", Lt(Value::float64(2.5)), Road::cell, {"w1", "w2", "w5"}},
    {"int at most a negative float", "Whole", Le(Value::float64(-5.0)), Road::cell, {"w5"}},
    {"int equals a whole float", "Whole", Equal(Value::float64(3.0)), Road::cell, {"w3"}},
    {"int never equals a fraction", "Whole", Equal(Value::float64(2.5)), Road::cell, {}},
    {"int equals int", "Whole", Equal(Value::int64(3)), Road::cell, {"w3"}},
    {"int past doubles above its rounding", "Whole", Gt(kTwoTo53), Road::cell, {"w4"}},
    {"int past doubles unequal to its rounding", "Whole", Equal(kTwoTo53), Road::cell, {}},
    {"int range fraction to int", "Whole", Between(Value::float64(1.5), false, Value::int64(3), true), Road::cell,
     {"w2", "w3"}},
    {"int range half open", "Whole", Between(Value::int64(1), true, Value::int64(3), false), Road::cell, {"w1", "w2"}},
    {"int against NaN above", "Whole", Gt(Value::float64(kNaN)), Road::cell, {}},
    {"int against NaN at most", "Whole", Le(Value::float64(kNaN)), Road::cell, {}},
    {"int range with a NaN end", "Whole", Between(Value::int64(0), true, Value::float64(kNaN), true), Road::cell, {}},
    {"int above infinity", "Whole", Gt(Value::float64(kInf)), Road::cell, {}},
    {"int below infinity", "Whole", Lt(Value::float64(kInf)), Road::cell, {"w1", "w2", "w3", "w4", "w5"}},
    {"int against text", "Whole", Gt(Value::string("a")), Road::value, {}},
    {"int null or above", "Whole", NullOr(Gt(Value::int64(2))), Road::cell, {"w3", "w4", "w6", "w7"}},
    {"float above int", "Real", Gt(Value::int64(2)), Road::cell, {"r1", "r2", "r5"}},
    {"float equals int", "Real", Equal(Value::int64(3)), Road::cell, {"r2"}},
    {"negative zero equals zero", "Real", Equal(Value::int64(0)), Road::cell, {"r3"}},
    {"float at least zero", "Real", Ge(Value::float64(0.0)), Road::cell, {"r1", "r2", "r3", "r5"}},
    {"nothing below zero", "Real", Lt(Value::int64(0)), Road::cell, {}},
    {"float at most a float", "Real", Le(Value::float64(2.5)), Road::cell, {"r1", "r3"}},
    {"float open range", "Real", Between(Value::int64(2), false, Value::float64(3.0), false), Road::cell, {"r1"}},
    {"float above the largest int", "Real", Gt(Value::int64(std::numeric_limits<std::int64_t>::max())), Road::cell,
     {"r5"}},
    {"float against NaN", "Real", Lt(Value::float64(kNaN)), Road::cell, {}},
    {"NaN equals nothing", "Real", Equal(Value::float64(kNaN)), Road::cell, {}},
    {"float null or below zero", "Real", NullOr(Lt(Value::int64(0))), Road::cell, {"r6", "r7"}},
    {"mixed above int", "Mixed", Gt(Value::int64(2)), Road::value, {"m5"}},
    {"mixed at least a float", "Mixed", Ge(Value::float64(2.0)), Road::value, {"m4", "m5"}},
    {"mixed above text", "Mixed", Gt(Value::string("a")), Road::value, {"m1"}},
    {"text never equals a number", "Mixed", Equal(Value::int64(3)), Road::value, {}},
};

// gtest refuses spaces in test names, so the labels go through `case_name`. The resulting names
// must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, NumberCells, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- whole statements ----

struct NumberStatement {
  std::string label;
  std::string text;
  // The first column of each row, in the order returned.
  std::vector<std::string> ids;
};

void PrintTo(const NumberStatement& c, std::ostream* out) { *out << c.text; }

class NumberStatements : public ::testing::TestWithParam<NumberStatement>, protected NumberGraphTest {
 protected:
  static void SetUpTestSuite() { build(); }
  static std::vector<std::string> ids_of(const DirGraph& graph, const std::string& text) {
    // Every statement gets both parameters, whether it uses them or not. They are static, so the
    // pointer stored in the options stays valid throughout the query.
    static const param::QueryParams params{{"nan", Value::float64(kNaN)}, {"half", Value::float64(2.5)}};
    statement::ExecuteOptions options;
    options.params = &params;
    auto result = test_engine().query(graph, text, options);
    // A failed statement becomes a single row holding its message. It then differs from any
    // expected list, even the empty one, and the message appears in the test output.
    if (!result) return {"error: " + result.error().message()};
    std::vector<std::string> ids;
    for (const auto& row : result->rows) ids.push_back(row.at(0).as_string());
    return ids;
  }
};

// Row order counts in this comparison, so a statement that returns more than one row needs an
// ORDER BY.
TEST_P(NumberStatements, KeepTheRowsOfTheComparison) {
  const NumberStatement& c = GetParam();
  EXPECT_EQ(ids_of(*columns_, c.text), c.ids) << "cells as stored";
  EXPECT_EQ(ids_of(*twin_, c.text), c.ids) << "nodes with their own maps";
}

// The two bounds > 2 and <= 3 keep r1 (2.5) and r2 (3.0) but drop r5 (1e300). The last statement
// names no type, so one query meets all three column kinds: m4 holds exactly 2 and fails, the
// texts m1 and m2 do not compare with a number, and the ids sort as text, m before r before w.
const std::vector<NumberStatement> kNumberStatements = {
    {"at least a fraction", "MATCH (n:Whole) WHERE n.v >= 2.5 RETURN n.id ORDER BY n.id", {"w3", "w4"}},
    {"below a fraction", "MATCH (n:Whole) WHERE n.v < 2.5 RETURN n.id ORDER BY n.id", {"w1", "w2", "w5"}},
    {"below a fraction parameter", "MATCH (n:Whole) WHERE n.v < $half RETURN n.id ORDER BY n.id", {"w1", "w2", "w5"}},
    {"past doubles", "MATCH (n:Whole) WHERE n.v > 9007199254740992.0 RETURN n.id", {"w4"}},
    {"map equality with a float", "MATCH (n:Whole {v: 3.0}) RETURN n.id", {"w3"}},
    {"two bounds make a range", "MATCH (n:Real) WHERE n.v > 2 AND n.v <= 3 RETURN n.id ORDER BY n.id", {"r1", "r2"}},
    {"negative zero", "MATCH (n:Real) WHERE n.v = 0 RETURN n.id", {"r3"}},
    {"NaN parameter", "MATCH (n:Real) WHERE n.v > $nan RETURN n.id", {}},
    {"every type", "MATCH (n) WHERE n.v > 2 RETURN n.id ORDER BY n.id", {"m5", "r1", "r2", "r5", "w3", "w4"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, NumberStatements, ::testing::ValuesIn(kNumberStatements),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern::testing
