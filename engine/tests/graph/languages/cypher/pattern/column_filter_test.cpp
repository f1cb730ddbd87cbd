/*
 * Checks that conditions compiled to column filters decide exactly as the per-property test does.
 * The same items are stored twice, in column rows and with a map on each node, and both graphs
 * must give the same answers. The tests go from single rows, through rows the filter has to hand
 * back as undecided, to whole statements run on both graphs. The last ones cover a stored name
 * column that falls back on the title, and the conversion of timestamps to whole microseconds. A
 * test that changes a store builds its own graph, because the pair is shared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/column_filter.hpp"
#include "graph/languages/cypher/pattern/node_property_match.hpp"
#include "graph/languages/cypher/pattern/node_property_tester.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "item_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::pattern::testing {
namespace {

using cypher::testing::case_name;
using storage::column_store::ColumnKind;

// Gives the answers as words, so that a failed EXPECT_STREQ prints "match" or "undecided" and not
// a number. The final return is reached only by a value outside the three enumerators.
const char* shown(RowMatch m) {
  switch (m) {
    case RowMatch::no_match: return "no match";
    case RowMatch::match: return "match";
    case RowMatch::undecided: return "undecided";
  }
  return "?";
}

// Holds the pair of graphs that the row and statement suites read: `columns_` with its properties
// in columns, and `twin_`, made from it, with a map on each node. As static members of this base
// class they are one pair for both suites, so a test must not alter them.
class ItemGraphTest {
 protected:
  static void build() {
    // Both suites call this from SetUpTestSuite; whichever runs second finds the pair already
    // built and keeps it.
    if (columns_) return;
    columns_ = item_graph();
    twin_ = map_twin(*columns_);
  }
  static storage::InternedKey item_type() { return storage::InternedKey::from_name("Item"); }
  // Needs a node that exists and is stored as a column row, since both lookups are dereferenced.
  // Call it with `columns_`, not with `twin_`, whose nodes carry their own maps.
  static std::uint32_t row_of(const DirGraph& graph, NodeIndex node) {
    return storage::storage_node_record(graph_backend(graph), node)->column_row()->row;
  }
  // The node's answer when every property goes through the per-property test.
  static bool per_property(const DirGraph& graph, NodeIndex node, const ColumnFilter& filter) {
    // This is the reference answer: every property must match, and the first that fails ends the
    // walk. It reads `filter.properties` and not the compiled entries, so the column road has no
    // part in it.
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    for (const auto& property : filter.properties)
      if (!node_property_matches(graph, *view, filter.type_name, property, false)) return false;
    return true;
  }
  inline static dir_graph::SharedGraph columns_;
  inline static dir_graph::SharedGraph twin_;
};

// The fixture must give the column kinds the cases below are about.
TEST(ItemGraphColumns, HoldTheKindsTheFilterCasesNeed) {
  const dir_graph::SharedGraph graph_handle = item_graph();
  const DirGraph& graph = *graph_handle;
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Item"));
  ASSERT_NE(store, nullptr);
  const auto kind_of = [&](std::string_view name) {
    // A property without a slot in the schema answers "none", so a fixture that lost a column
    // fails with a readable text instead of reading a column that is not there.
    const auto slot = store->schema->slot_of(storage::InternedKey::from_name(name).value);
    return slot ? std::string(store->columns[*slot]->kind_name()) : std::string("none");
  };
  // The cases lean on these kinds. "Starts with '3'" misses on `lines` because its cells are
  // integers, and `tag` has to be mixed to hold both a text and the integer 5.
  EXPECT_EQ(kind_of("lines"), "int64");
  EXPECT_EQ(kind_of("kind"), "string");
  EXPECT_EQ(kind_of("score"), "float64");
  EXPECT_EQ(kind_of("flag"), "bool");
  EXPECT_EQ(kind_of("born"), "timestamp");
  EXPECT_EQ(kind_of("tag"), "mixed");
  // Ids sit in a column of their own and the record's id is null. This is what lets the row tests
  // pass a Null id kind to the filter.
  ASSERT_NE(store->id_column, nullptr);
  EXPECT_TRUE(storage::storage_node_record(graph_backend(graph), item(graph, "i0"))->id().is_null());
}

// ---- the row test against the per-property test ----

struct RowCase {
  std::string label;
  PatternConditions conditions;
  std::string node;
  bool compiled;
  RowMatch row;  // the row test's answer when compiled
  bool matches;  // the node's final answer, with and without column filters
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.label; }

class ColumnFilterRows : public ::testing::TestWithParam<RowCase>, protected ItemGraphTest {
 protected:
  // Runs before the first case of the suite, so the graphs exist by the time a case reads
  // `columns_`.
  static void SetUpTestSuite() { build(); }
};

TEST_P(ColumnFilterRows, DecidesWhatThePerPropertyTestDecides) {
  const RowCase& c = GetParam();
  const NodeIndex node = item(*columns_, c.node);
  // Two things can be missing: the whole filter, when the graph does not know the type, and its
  // entries, when a condition cannot be compiled. The type is known here, so only the entries may
  // be absent.
  const auto filter = column_filter_build(*columns_, item_type(), c.conditions);
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->entries.has_value(), c.compiled);
  if (filter->entries) {
    // The Null kinds tell the filter that the node's record keeps no value of its own to set
    // against the columns; one of the undecided setups below passes a string kind instead.
    const RowMatch row =
        column_filter_matches_row(*filter, datatypes::ValueKind::Null, datatypes::ValueKind::Null, row_of(*columns_, node));
    EXPECT_STREQ(shown(row), shown(c.row));
    // An undecided row carries no verdict to compare. Any other answer must agree with the
    // reference test as well as with the table, so a wrong table entry cannot hide a difference
    // between the two.
    if (row != RowMatch::undecided) {
      EXPECT_EQ(row == RowMatch::match, per_property(*columns_, node, *filter)) << "row test and per-property test differ";
    }
  }
  // The final answer is checked even when nothing compiled: a condition on `type` has no entries,
  // yet item i0 must still match 'Item'.
  NodePropertyTester on_columns;
  EXPECT_EQ(on_columns.matches(*columns_, node, c.conditions), c.matches) << "column-backed node";
  NodePropertyTester on_maps;
  // Looked up again by id, because `node` was found in `columns_` and the twin is a separate
  // graph.
  EXPECT_EQ(on_maps.matches(*twin_, item(*twin_, c.node), c.conditions), c.matches) << "node with its own map";
}

// Midnight on 1 January 2020, the `born` value of item i0. It must stay above kRows, which copies
// it while the globals are initialised in order.
const Value kBorn0 = ts(2020, 1, 1, 0);

const std::vector<RowCase> kRows = {
    {"int equality", {{"lines", Equal(Value::int64(3))}}, "i0", true, RowMatch::match, true},
    {"int equality other row", {{"lines", Equal(Value::int64(3))}}, "i1", true, RowMatch::no_match, false},
    {"int equals float across kinds", {{"lines", Equal(Value::float64(3.0))}}, "i0", true, RowMatch::match, true},
    {"null cell never equals", {{"lines", Equal(Value::int64(3))}}, "i3", true, RowMatch::no_match, false},
    {"null cell passes null or", {{"lines", NullOr(Equal(Value::int64(3)))}}, "i3", true, RowMatch::match, true},
    {"null or inner still tested", {{"lines", NullOr(Equal(Value::int64(3)))}}, "i1", true, RowMatch::no_match, false},
    {"float score equals int", {{"score", Equal(Value::int64(3))}}, "i1", true, RowMatch::match, true},
    {"bool equality", {{"flag", Equal(Value::boolean(false))}}, "i1", true, RowMatch::match, true},
    {"text equality on string column", {{"kind", Equal(Value::string("function"))}}, "i0", true, RowMatch::match, true},
    {"single list text equals its item", {{"kind", Equal(Value::string("function"))}}, "i3", true, RowMatch::match, true},
    {"date looking text goes general", {{"kind", Equal(Value::string("2024-01-15"))}}, "i2", true, RowMatch::match, true},
    {"date shaped text is still text against text", {{"kind", Equal(Value::string("20240115"))}}, "i2", true,
     RowMatch::no_match, false},
    {"eight digit text against timestamp", {{"born", Equal(Value::string("20200101"))}}, "i0", true, RowMatch::match,
     true},
    {"starts with on string column", {{"kind", Starts("fun")}}, "i0", true, RowMatch::match, true},
    {"ends with miss", {{"kind", Ends("fun")}}, "i0", true, RowMatch::no_match, false},
    {"contains on string column", {{"kind", Has("las")}}, "i1", true, RowMatch::match, true},
    {"starts with on int64 column", {{"lines", Starts("3")}}, "i0", true, RowMatch::no_match, false},
    {"text equality on int64 column", {{"lines", Equal(Value::string("3"))}}, "i0", true, RowMatch::no_match, false},
    {"starts with on mixed column text", {{"tag", Starts("xy")}}, "i2", true, RowMatch::match, true},
    {"starts with on mixed column int", {{"tag", Starts("5")}}, "i4", true, RowMatch::no_match, false},
    {"mixed column equals int", {{"tag", Equal(Value::int64(5))}}, "i4", true, RowMatch::match, true},
    {"timestamp equal", {{"born", Equal(kBorn0)}}, "i0", true, RowMatch::match, true},
    {"timestamp greater", {{"born", Gt(kBorn0)}}, "i3", true, RowMatch::match, true},
    {"timestamp greater misses equal", {{"born", Gt(kBorn0)}}, "i0", true, RowMatch::no_match, false},
    {"timestamp at most", {{"born", Le(kBorn0)}}, "i0", true, RowMatch::match, true},
    {"timestamp below", {{"born", Lt(kBorn0)}}, "i0", true, RowMatch::no_match, false},
    {"timestamp at least", {{"born", Ge(ts(2020, 1, 1, 1))}}, "i3", true, RowMatch::match, true},
    {"timestamp null cell", {{"born", Gt(kBorn0)}}, "i2", true, RowMatch::no_match, false},
    {"range exclusive lower at cell", {{"born", Between(kBorn0, false, ts(2030, 1, 1, 0), false)}}, "i0", true,
     RowMatch::no_match, false},
    {"range inclusive lower at cell", {{"born", Between(kBorn0, true, ts(2030, 1, 1, 0), false)}}, "i0", true,
     RowMatch::match, true},
    {"range exclusive upper at cell", {{"born", Between(ts(2019, 1, 1, 0), true, kBorn0, false)}}, "i0", true,
     RowMatch::no_match, false},
    {"timestamp with 500 ns is general", {{"born", Equal(ts(2020, 1, 1, 0, 500))}}, "i0", true, RowMatch::no_match,
     false},
    {"date text against timestamp", {{"born", Equal(Value::string("2020-01-01"))}}, "i0", true, RowMatch::match, true},
    {"date against timestamp midnight", {{"born", Equal(Value::date(*datatypes::date_from_ymd(2020, 1, 1)))}}, "i0",
     true, RowMatch::match, true},
    {"int range on int column", {{"lines", Between(Value::int64(3), true, Value::int64(10), false)}}, "i1", true,
     RowMatch::no_match, false},
    {"in list", {{"lines", In({Value::int64(1), Value::int64(10)})}}, "i1", true, RowMatch::match, true},
    {"in list with null member", {{"lines", In({Value(), Value::int64(4)})}}, "i0", true, RowMatch::no_match, false},
    {"id column compiles", {{"id", Equal(Value::string("i1"))}}, "i1", true, RowMatch::match, true},
    {"title column compiles", {{"title", Equal(Value::string("beta"))}}, "i1", true, RowMatch::match, true},
    {"name is the title alias", {{"name", Equal(Value::string("gamma"))}}, "i2", true, RowMatch::match, true},
    {"type never compiles", {{"type", Equal(Value::string("Item"))}}, "i0", false, RowMatch::undecided, true},
    {"unknown column never compiles", {{"missing", Equal(Value::int64(1))}}, "i0", false, RowMatch::undecided, false},
    {"missing property passes null or", {{"missing", NullOr(Equal(Value::int64(1)))}}, "i0", false,
     RowMatch::undecided, true},
    {"one bad property drops all entries", {{"lines", Equal(Value::int64(3))}, {"label", Equal(Value::string("Item"))}},
     "i0", false, RowMatch::undecided, true},
    {"every entry must pass", {{"lines", Equal(Value::int64(3))}, {"kind", Equal(Value::string("class"))}}, "i0", true,
     RowMatch::no_match, false},
    {"missing cells of a later batch", {{"lines", Equal(Value::int64(3))}}, "i4", true, RowMatch::no_match, false},
    {"missing cell of a later batch under null or", {{"lines", NullOr(Equal(Value::int64(3)))}}, "i4", true,
     RowMatch::match, true},
    {"two entries pass", {{"flag", Equal(Value::boolean(true))}, {"maybe", Equal(Value::int64(1))}}, "i2", true,
     RowMatch::match, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColumnFilterRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- rows the filter must leave to the per-property test ----

enum class Setup { record_holds_id, absent_row, second_segment };

// `setup` says what is changed before the filter is asked, and `row` is the answer expected of the
// filter alone. The per-property test is not run here.
struct UndecidedCase {
  std::string label;
  PatternConditions conditions;
  Setup setup;
  RowMatch row;
};

void PrintTo(const UndecidedCase& c, std::ostream* out) { *out << c.label; }

// Does without the shared pair, since two of the three setups change the column store and would
// spoil it for the other suites.
class ColumnFilterUndecided : public ::testing::TestWithParam<UndecidedCase> {};

TEST_P(ColumnFilterUndecided, LeavesTheRowToThePerPropertyTest) {
  const UndecidedCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = item_graph();
  DirGraph& graph = *graph_handle;
  const auto type = storage::InternedKey::from_name("Item");
  const auto store = storage::storage_column_store(graph_backend(graph), type);
  std::uint32_t row = 1;
  auto id_kind = datatypes::ValueKind::Null;
  switch (c.setup) {
    // Only the kind passed to the filter changes; the record and the store stay as they were.
    case Setup::record_holds_id: id_kind = datatypes::ValueKind::String; break;
    case Setup::absent_row: store->mark_absent(row); break;
    case Setup::second_segment:
      // Hangs a copy of the store behind it as a second segment. The copy is made before `next` is
      // assigned, and clearing the copy's own `next` makes it the end of the chain.
      store->next = std::make_shared<storage::column_store::ColumnStore>(store->copy());
      store->next->next.reset();
      row = store->rows;  // the first row of the following segment
      break;
  }
  // Built after the setup, so that the filter is made from the store as the case left it.
  const auto filter = column_filter_build(graph, type, c.conditions);
  ASSERT_TRUE(filter && filter->entries);
  EXPECT_STREQ(shown(column_filter_matches_row(*filter, id_kind, datatypes::ValueKind::Null, row)),
               shown(c.row));
}

// A record that holds its own id leaves a condition on `id` undecided, while one on `lines` is
// still settled by its column. An absent row refuses a plain comparison outright, but a null-or
// condition could pass there, so that row goes to the per-property test. The row in the second
// segment is undecided even with a plain comparison.
const std::vector<UndecidedCase> kUndecided = {
    {"record holding its id", {{"id", Equal(Value::string("i1"))}}, Setup::record_holds_id, RowMatch::undecided},
    {"record holding its id other columns decide", {{"lines", Equal(Value::int64(10))}}, Setup::record_holds_id,
     RowMatch::match},
    {"absent row under null or", {{"lines", NullOr(Equal(Value::int64(10)))}}, Setup::absent_row, RowMatch::undecided},
    {"absent row is no match", {{"lines", Equal(Value::int64(10))}}, Setup::absent_row, RowMatch::no_match},
    {"row of a second segment", {{"lines", Equal(Value::int64(3))}}, Setup::second_segment, RowMatch::undecided},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColumnFilterUndecided, ::testing::ValuesIn(kUndecided),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- whole statements: column filters against the per-property test ----

class ColumnFilterStatements : public ::testing::TestWithParam<StatementCase>, protected ItemGraphTest {
 protected:
  static void SetUpTestSuite() { build(); }
  // Runs a statement and spells each row as the debug texts of its cells, each followed by a
  // separator, so that answers from the two graphs compare as plain text. A statement that fails
  // gives a single row with its message, which then shows in the test output.
  static std::vector<std::string> rows_of(const DirGraph& graph, const std::string& text) {
    // The options take the address of these parameters, so they must live through the call. `$n`
    // is 3 and `$k` is "function" for all statements, whether they use them or not.
    static const param::QueryParams params{{"n", Value::int64(3)}, {"k", Value::string("function")}};
    statement::ExecuteOptions options;
    options.params = &params;
    auto result = statement::execute_read(graph, text, options);
    if (!result) return {"error: " + result.error().message()};
    std::vector<std::string> out;
    for (const auto& row : result->rows) {
      std::string line;
      for (const Value& cell : row) line += datatypes::value_debug(cell) + " | ";
      out.push_back(std::move(line));
    }
    return out;
  }
};

// Rows are compared in order and the statements have no ORDER BY, so both graphs must also be
// scanned in the same order. The LIMIT 1 case depends on it most, as it keeps only the first item
// found.
TEST_P(ColumnFilterStatements, GiveTheRowsOfNodesWithTheirOwnMaps) {
  const auto on_columns = rows_of(*columns_, GetParam().text);
  EXPECT_EQ(on_columns, rows_of(*twin_, GetParam().text));
  // Two empty answers would agree without proving anything. The case where nothing matches
  // therefore returns count(n), which gives one row holding 0.
  EXPECT_FALSE(on_columns.empty());
}

// The texts probe how values compare across kinds. '2020-01-01' has to find timestamps in `born`,
// while in `kind`, a text column, '2024-01-15' is compared as text and finds i2. 'function' finds
// i0 and also i3, whose cell is a one-element list text of that word.
const std::vector<StatementCase> kColumnFilterStatements = {
    {"int property", "MATCH (n:Item {lines: 3}) RETURN n.name"},
    {"parameter", "MATCH (n:Item {lines: $n}) RETURN n.name"},
    {"pushed where", "MATCH (n:Item) WHERE n.kind = $k RETURN n.name"},
    {"single list text", "MATCH (n:Item {kind: 'function'}) RETURN n.id"},
    {"date text against timestamps", "MATCH (n:Item {born: '2020-01-01'}) RETURN n.name"},
    {"date shaped text against text", "MATCH (n:Item {kind: '2024-01-15'}) RETURN n.name"},
    {"float against int", "MATCH (n:Item {score: 3}) RETURN n.name"},
    {"bool", "MATCH (n:Item {flag: true}) RETURN n.name"},
    {"title by alias", "MATCH (n:Item {name: 'delta'}) RETURN n.id"},
    {"title by field", "MATCH (n:Item {title: 'beta'}) RETURN n.id"},
    {"id", "MATCH (n:Item {id: 'i2'}) RETURN n.name"},
    {"type name", "MATCH (n:Item {type: 'Item', lines: 10}) RETURN n.name"},
    {"mixed column", "MATCH (n:Item {tag: 5}) RETURN n.id"},
    {"no label", "MATCH (n {lines: 3}) RETURN n.name"},
    {"limit", "MATCH (n:Item {flag: false}) RETURN n.name LIMIT 1"},
    {"nothing matches", "MATCH (n:Item {lines: 99}) RETURN count(n)"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ColumnFilterStatements, ::testing::ValuesIn(kColumnFilterStatements),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(ColumnFilterBuild, GivesNoneForATypeTheGraphCannotName) {
  const dir_graph::SharedGraph graph_handle = item_graph();
  const DirGraph& graph = *graph_handle;
  // The result is no filter at all, unlike a known type with conditions that cannot be compiled,
  // which gives a filter without entries.
  EXPECT_FALSE(column_filter_build(graph, storage::InternedKey::from_name("NoSuchType"), {}).has_value());
}

// ---- a stored "name" column: rows without the cell read the title ----

// Docs store "name" as a column of their own beside the title; d1 and d3 hold no name, so theirs is the title.
dir_graph::SharedGraph doc_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The batch call below names "title" as the title column, so "name" is stored as an ordinary
  // property beside it. Value() is a null and leaves the row without a name.
  auto frame = datatypes::DataFrame::from_rows(
      {"id", "title", "name"}, {{Value::string("d0"), Value::string("Alpha"), Value::string("x")},
                                {Value::string("d1"), Value::string("x"), Value()},
                                {Value::string("d2"), Value::string("y"), Value::string("xz")},
                                {Value::string("d3"), Value::string("xy"), Value()}});
  if (!frame) throw std::runtime_error(frame.error());
  auto added = mutation::add_nodes_batch(graph, std::move(*frame), "Doc", "id", "title", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  return graph_handle;
}

// Each parameter pairs a WHERE condition with the ids it must return, in ascending order because
// the statement sorts by id.
class ColumnFilterStoredName : public ::testing::TestWithParam<std::pair<std::string, std::vector<std::string>>> {};

TEST_P(ColumnFilterStoredName, ReadsTheTitleWhereTheRowHasNoName) {
  const dir_graph::SharedGraph graph_handle = doc_graph();
  const DirGraph& graph = *graph_handle;
  const auto& [condition, ids] = GetParam();
  // Built only to show that a condition on the stored name compiles. The ids checked further down
  // come from the statement, so the fallback on the title is tested through the engine and not on
  // this object.
  const auto filter = column_filter_build(graph, storage::InternedKey::from_name("Doc"),
                                          {{"name", Equal(Value::string("x"))}});
  ASSERT_TRUE(filter && filter->entries) << "the stored name column compiles";
  const std::string text = "MATCH (n:Doc) WHERE " + condition + " RETURN n.id ORDER BY n.id";
  const auto result = statement::execute_read(graph, text, statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  std::vector<std::string> got;
  for (const auto& row : result->rows) got.push_back(row.at(0).as_string());
  EXPECT_EQ(got, ids) << text;
}

// The names as read are "x" for d0, "x" for d1 from its title, "xz" for d2 and "xy" for d3 from
// its title, so all four start with 'x'. 'Alpha' finds nothing: it is the title of d0, which has a
// name of its own. Cases are named by index because the conditions hold spaces and quotes, which
// test names may not.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ColumnFilterStoredName,
    ::testing::Values(std::pair<std::string, std::vector<std::string>>{"n.name = 'x'", {"d0", "d1"}},
                      std::pair<std::string, std::vector<std::string>>{"n.name STARTS WITH 'x'", {"d0", "d1", "d2", "d3"}},
                      std::pair<std::string, std::vector<std::string>>{"n.name IN ['xy', 'xz']", {"d2", "d3"}},
                      std::pair<std::string, std::vector<std::string>>{"n.name = 'Alpha'", {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- timestamps as microseconds ----

struct MicrosCase {
  // `at` is given as days since the epoch, second of the day and nanoseconds; `micros` is empty
  // where no exact count of microseconds exists.
  std::string label;
  datatypes::LocalDateTime at;
  std::optional<std::int64_t> micros;
};

void PrintTo(const MicrosCase& c, std::ostream* out) { *out << c.label; }

class EpochMicros : public ::testing::TestWithParam<MicrosCase> {};

// Compares optionals, so a time that cannot be converted must give nullopt and not 0, which is the
// valid count for the epoch itself.
TEST_P(EpochMicros, CountsWholeMicrosecondsOnly) {
  EXPECT_EQ(datetime_exact_epoch_micros(GetParam().at), GetParam().micros);
}

// Day 1, second 1 and 1,000 ns make 86,401 seconds and one microsecond, so 86,401,000,001. Day -1
// at second 86,399 is one second before the epoch, -1,000,000, and its 999,999 microseconds bring
// that to -1. A fraction of 500 ns is half a microsecond and has no exact count, and a nanosecond
// field of a full 1,000,000,000, the leap second, is refused too.
const std::vector<MicrosCase> kMicros = {
    {"epoch", {datatypes::Date{0}, 0, 0}, 0},
    {"one day one second one micro", {datatypes::Date{1}, 1, 1000}, 86'401'000'001},
    {"before the epoch", {datatypes::Date{-1}, 86'399, 999'999'000}, -1},
    {"sub microsecond fraction", {datatypes::Date{0}, 0, 500}, std::nullopt},
    {"leap second", {datatypes::Date{0}, 86'399, 1'000'000'000}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, EpochMicros, ::testing::ValuesIn(kMicros),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern::testing
