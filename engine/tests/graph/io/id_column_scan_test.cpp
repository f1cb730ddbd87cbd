#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/id_column_scan.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/mutation/node_batch.hpp"
#include "param/query_params.hpp"
#include "support/cypher_write.hpp"
#include "support/temp_dir.hpp"
#include "support/valid_time_declarations.hpp"

// A lone id lookup on a graph opened from a file is answered by one scan of the type's ids instead of building
// the type's id index: the scan must answer exactly as the index does, for every form a key takes, and the
// index is built from the second lookup on.
namespace tessel::graph::io::id_column_scan {
namespace {

namespace statement = languages::cypher::statement;

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;

constexpr auto kOne = dir_graph::IdLookups::One;

Value text(const std::string& s) { return Value::string(s); }
Value day(std::int32_t y, std::uint32_t m, std::uint32_t d) { return Value::date(*datatypes::date_from_ymd(y, m, d)); }

constexpr int kBulk = 40'000;

// Bulk node i (w = i) holds the id "b<i>" unless i is picked for another kind of id below. The ids that repeat
// lie in different read ranges of the scan (16,384 members each), so the first holder is decided across them.
Value bulk_id(int i) {
  switch (i) {
    case 100: case 30'000: return text("dup-a");
    case 1'000: case 1'500: return text("dup-b");
    case 200: return Value::int64(5);
    case 35'000: return Value::float64(5.0);
    case 300: return text("2024-01-05");
    case 310: return day(2024, 2, 7);
    case 400: return text("inner");
    case 401: return text("[\"inner\"]");
    case 500: return text("t-hidden");
    case 600: case 36'000: return text("t-v");
    default: break;
  }
  if (i % 29 == 0) return Value::null();
  if (i % 23 == 0) return text("[\"L" + std::to_string(i) + "\"]");
  if (i % 19 == 0) return Value::unique_id(static_cast<std::uint32_t>(1'000'000 + i));
  if (i % 17 == 0) return Value::float64(2'000'000.0 + i);
  if (i % 13 == 0) return Value::int64(3'000'000 + i);
  if (i % 11 == 0) return text("a-much-longer-identifier-" + std::to_string(i));
  return text("b" + std::to_string(i));
}

// Valid from 2021 on; the two versions of "t-v" follow one another at the start of 2020.
std::vector<std::pair<std::string, Value>> bulk_properties(int i) {
  std::vector<std::pair<std::string, Value>> props{{"w", Value::int64(i)}};
  if (i == 500) props.emplace_back("vf", day(2021, 1, 1));
  if (i == 600) {
    props.emplace_back("vf", day(2019, 1, 1));
    props.emplace_back("vt", day(2020, 1, 1));
  }
  if (i == 36'000) props.emplace_back("vf", day(2020, 1, 1));
  return props;
}

// The saved graph every test opens: the Bulk nodes with nodes of another type (one holding a Bulk text id)
// among them, a Bulk node whose slot was vacated before the save, and a type loaded through a node batch
// whose id column goes by the alias "code".
class IdColumnScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tessel::testing::TempDir();
    SharedGraph graph = testing::sample_graph();
    for (int i = 0; i < kBulk; ++i) {
      const storage::NodeIndex node = testing::add_node(*graph, "Bulk", bulk_id(i), Value::null(), bulk_properties(i));
      if (i == 7) storage::storage_remove_node(graph_backend_for_write(*graph), node);
      if (i % 9'000 == 0) testing::add_node(*graph, "Other", text("b" + std::to_string(i + 1)), Value::null());
    }
    auto frame = datatypes::DataFrame::from_rows(
        {"code", "name"}, {{text("c1"), text("one")}, {text("c2"), text("two")}, {text("c3"), text("three")}});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    const auto added = mutation::add_nodes_batch(*graph, std::move(*frame), "Aliased", "code", "name", std::nullopt);
    ASSERT_TRUE(added.has_value()) << added.error();
    ASSERT_TRUE(save_graph_locked(graph, path()).has_value());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path path() { return dir_->path() / "g.tsl"; }

  // The graph opened afresh: no id index built, no lookup made.
  static DirGraph& opened(SharedGraph& holder) {
    auto loaded = load_graph_path(path(), LoadOptions{});
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
    holder = std::move(*loaded);
    return dir_graph::make_mut(holder);
  }

  static inline tessel::testing::TempDir* dir_ = nullptr;
};

bool indexed(const DirGraph& graph, std::string_view type) { return graph_id_indices(graph).has_type(type); }

// The w of each node, ascending (-1 for a node without one).
std::vector<std::int64_t> ws_of(const DirGraph& graph, const std::vector<std::optional<storage::NodeIndex>>& nodes) {
  std::vector<std::int64_t> out;
  for (const auto& node : nodes) {
    if (!node) continue;
    const auto view = storage::storage_node_view(graph_backend(graph), *node);
    const Value w = view ? dir_graph::node_property_by_name(graph, *view, "w") : Value::null();
    out.push_back(w.is(datatypes::ValueKind::Int64) ? w.as_int64() : -1);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

struct KeyCase {
  std::string name;
  Value value;
  // The w of every node the lookup answers (-1 and -2: the nodes added after the open).
  std::vector<std::int64_t> answers;
  // Whether a key of the value is held by more than one node.
  bool repeated = false;
};

// Every key of a looked-up value finds on the scan what the type's index finds for it, and the nodes are the
// first holders of the id in type-index order.
TEST_F(IdColumnScanTest, EveryKeyFindsWhatTheIndexFinds) {
  SharedGraph holder;
  DirGraph& graph = opened(holder);
  // Nodes added through the graph's own road hold their ids in their records, not in the column; a slot
  // vacated after the open stays among the type's members.
  testing::add_node(graph, "Bulk", text("late"), Value::null(), {{"w", Value::int64(-1)}});
  testing::add_node(graph, "Bulk", text("b9"), Value::null(), {{"w", Value::int64(-2)}});
  const auto b8 = dir_graph::find_id_keys(graph, "Bulk", std::vector<Value>{text("b8")}, kOne, nullptr);
  ASSERT_TRUE(b8 && (*b8)[0]);
  storage::storage_remove_node(graph_backend_for_write(graph), *(*b8)[0]);

  std::uint64_t with_id = 0;
  const dir_graph::IdIndex index = dir_graph::build_id_index(graph, "Bulk", with_id);
  const std::vector<KeyCase> cases = {
      {"short text", text("b5"), {5}},
      {"long text", text("a-much-longer-identifier-11"), {11}},
      {"text no node holds", text("b40000"), {}},
      {"text of another type's node", text("b1"), {1}},
      {"text of a slot vacated before the save", text("b7"), {}},
      {"text of a slot vacated after the open", text("b8"), {}},
      {"text of a node added after the open", text("late"), {-1}},
      {"text held in the column and by a node added after the open", text("b9"), {9}, true},
      {"a number as an Int64", Value::int64(3'000'013), {13}},
      {"the same number as a Float64", Value::float64(3'000'013.0), {13}},
      {"the same number as a UniqueId", Value::unique_id(3'000'013), {13}},
      {"a number held as a Float64", Value::int64(2'000'017), {17}},
      {"a number held as a UniqueId", Value::float64(1'000'019.0), {19}},
      {"a number is not its text", text("3000013"), {}},
      {"a fraction", Value::float64(3'000'013.5), {}},
      {"the text of a list text", text("L46"), {46}},
      {"a list text", text("[\"L46\"]"), {46}},
      {"a text and its list text on two nodes", text("inner"), {400, 401}},
      {"a text held as a date", text("2024-02-07"), {310}},
      {"a date held as a text", text("2024-01-05"), {300}},
      {"a text repeated in two read ranges", text("dup-a"), {100}, true},
      {"a text repeated in one read range", text("dup-b"), {1'000}, true},
      {"a number repeated in two forms", Value::int64(5), {200}, true},
      {"a boolean", Value::boolean(true), {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto keys = dir_graph::equality_lookup_keys(c.value);
    ASSERT_TRUE(keys.has_value());
    const auto scan = dir_graph::scan_id_column(graph, "Bulk", *keys);
    ASSERT_TRUE(scan.has_value());
    ASSERT_EQ(scan->nodes.size(), keys->size());
    for (std::size_t k = 0; k < keys->size(); ++k) EXPECT_EQ(scan->nodes[k], index.find((*keys)[k])) << "key " << k;
    EXPECT_EQ(ws_of(graph, scan->nodes), c.answers);
    EXPECT_EQ(scan->repeated, c.repeated);
  }
  // No scan serves a type the storage does not hold, nor is the lookup answered.
  const std::vector<Value> keys{text("b5")};
  EXPECT_FALSE(dir_graph::scan_id_column(graph, "Nope", keys).has_value());
  EXPECT_FALSE(dir_graph::find_id_keys(graph, "Nope", keys, kOne, nullptr).has_value());
}

// The first lookup of a key one node holds builds no index; the second does, and its build reports the
// type's repeated ids then. A key held twice, or a list of ids, builds the index at once, with the same warning.
TEST_F(IdColumnScanTest, TheSecondLookupBuildsTheIndexAndReportsTheRepeats) {
  const std::vector<Value> unique{text("b5")};
  const std::vector<Value> repeated{text("dup-a")};
  SharedGraph holder;
  DirGraph& graph = opened(holder);
  // What the index's build reports: "dup-a", "dup-b", the number 5, "t-v" and the null id are each held more
  // than once.
  std::uint64_t with_id = 0;
  const std::size_t distinct = dir_graph::build_id_index(graph, "Bulk", with_id).size();
  ASSERT_GT(with_id, distinct + 4);
  const std::vector<std::pair<std::string, std::string>> repeats{
      {"Bulk", dir_graph::duplicate_id_message(with_id - distinct, "Bulk")}};

  dir_graph::DuplicateIdCollector first;
  const auto once = dir_graph::find_id_keys(graph, "Bulk", unique, kOne, &first);
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(ws_of(graph, *once), std::vector<std::int64_t>{5});
  EXPECT_FALSE(indexed(graph, "Bulk"));
  EXPECT_TRUE(first.take().empty());

  // A copy of the record (one that still shares the storage, as readers' copies do) starts from what the
  // record holds: its first lookup is the second.
  const DirGraph copy(std::as_const(graph));
  ASSERT_NE(graph_backend(copy).memory_graph(), nullptr);
  dir_graph::DuplicateIdCollector in_copy;
  EXPECT_EQ(dir_graph::find_id_keys(copy, "Bulk", unique, kOne, &in_copy), once);
  EXPECT_TRUE(indexed(copy, "Bulk"));
  EXPECT_EQ(in_copy.take(), repeats);
  EXPECT_FALSE(indexed(graph, "Bulk"));

  dir_graph::DuplicateIdCollector second;
  EXPECT_EQ(dir_graph::find_id_keys(graph, "Bulk", unique, kOne, &second), once);
  EXPECT_TRUE(indexed(graph, "Bulk"));
  EXPECT_EQ(second.take(), repeats);
  // Another type is looked up for the first time.
  EXPECT_TRUE(dir_graph::find_id_keys(graph, "Other", unique, kOne, nullptr).has_value());
  EXPECT_FALSE(indexed(graph, "Other"));

  SharedGraph fresh_holder;
  DirGraph& fresh = opened(fresh_holder);
  dir_graph::DuplicateIdCollector at_once;
  const auto held_twice = dir_graph::find_id_keys(fresh, "Bulk", repeated, kOne, &at_once);
  ASSERT_TRUE(held_twice.has_value());
  EXPECT_EQ(ws_of(fresh, *held_twice), std::vector<std::int64_t>{100});
  EXPECT_TRUE(indexed(fresh, "Bulk"));
  EXPECT_EQ(at_once.take(), repeats);

  // The first of many lookups in turn builds the index at once.
  SharedGraph listed_holder;
  DirGraph& listed = opened(listed_holder);
  dir_graph::DuplicateIdCollector for_many;
  EXPECT_EQ(dir_graph::find_id_keys(listed, "Bulk", unique, dir_graph::IdLookups::Many, &for_many), once);
  EXPECT_TRUE(indexed(listed, "Bulk"));
  EXPECT_EQ(for_many.take(), repeats);
}

// Readers share one record on any thread: of lookups racing on a graph opened afresh one scans and the rest
// build the index (or find it built), and every one of them answers alike.
TEST_F(IdColumnScanTest, LookupsRacingOnOneRecordAnswerAlike) {
  SharedGraph holder;
  const DirGraph& graph = opened(holder);
  const std::vector<Value> keys = *dir_graph::equality_lookup_keys(text("L46"));
  constexpr int kReaders = 6;
  std::vector<std::optional<std::vector<std::optional<storage::NodeIndex>>>> answers(kReaders);
  std::vector<dir_graph::DuplicateIdCollector> collectors(kReaders);
  {
    std::vector<std::jthread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&, r] {
        answers[r] = dir_graph::find_id_keys(graph, "Bulk", keys, kOne, &collectors[r]);
      });
    }
  }
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(ws_of(graph, *answer), (std::vector<std::int64_t>{46}));
    EXPECT_EQ(*answer, answers.front());
  }
  EXPECT_TRUE(indexed(graph, "Bulk"));
}

// A type written to after the open is looked up again soon: its first lookup builds the index, as before.
TEST_F(IdColumnScanTest, AWriteToTheTypeBuildsTheIndexOnTheFirstLookup) {
  SharedGraph holder;
  DirGraph& graph = opened(holder);
  tessel::testing::run_write(graph, "CREATE (:Bulk {id: 'fresh', w: -5})");
  dir_graph::DuplicateIdCollector repeats;
  const auto found = dir_graph::find_id_keys(graph, "Bulk", std::vector<Value>{text("fresh")}, kOne, &repeats);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(ws_of(graph, *found), std::vector<std::int64_t>{-5});
  EXPECT_TRUE(indexed(graph, "Bulk"));
  EXPECT_EQ(repeats.take().size(), 1u);
}

struct StatementCase {
  std::string name;
  std::string statement;
  std::string id;
  // The number of rows it answers.
  std::size_t rows;
  // Whether the statement's first run builds the type's index (a repeated id, or a row filter that hides the
  // node found and so asks for the versions of its id).
  bool builds = false;
};

std::vector<std::string> answer_of(const DirGraph& graph, const StatementCase& c, std::vector<std::string>* warnings) {
  param::QueryParams params;
  params.insert_or_assign("id", text(c.id));
  statement::ExecuteOptions options;
  options.params = &params;
  const auto result = statement::execute_read(graph, c.statement, options);
  if (!result) return {"error: " + result.error().message()};
  std::vector<std::string> rows;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& cell : row) line += datatypes::value_debug(cell) + " ";
    rows.push_back(line);
  }
  std::sort(rows.begin(), rows.end());
  if (warnings != nullptr) *warnings = result->warnings;
  return rows;
}

class IdAnchorStatements : public IdColumnScanTest, public ::testing::WithParamInterface<StatementCase> {};

// A statement anchored on an id answers alike on a graph opened afresh (its first lookup scans) and on one
// whose index was built before it, under a valid-time row filter too; only the first warns of the repeats
// when its lookup scanned.
TEST_P(IdAnchorStatements, AnswerAsThroughTheIndex) {
  const StatementCase& c = GetParam();
  SharedGraph scanned_holder;
  SharedGraph indexed_holder;
  DirGraph& scanned = opened(scanned_holder);
  DirGraph& built = opened(indexed_holder);
  for (DirGraph* graph : {&scanned, &built}) {
    tessel::testing::declare_node_valid_time(
        *graph, "Bulk",
        features::temporal::TemporalConfig{"vf", "vt", features::temporal::ValidityConvention::HalfOpen, std::nullopt,
                                           std::nullopt});
  }
  dir_graph::DuplicateIdCollector building;
  ASSERT_NE(dir_graph::current_id_index(built, c.statement.find(":Aliased") != std::string::npos ? "Aliased" : "Bulk",
                                        &building),
            nullptr);

  std::vector<std::string> warnings;
  const auto want = answer_of(built, c, nullptr);
  ASSERT_EQ(want.size(), c.rows) << (want.empty() ? "no rows" : want.front());
  EXPECT_EQ(answer_of(scanned, c, &warnings), want);
  EXPECT_EQ(indexed(scanned, "Bulk") || indexed(scanned, "Aliased"), c.builds);
  EXPECT_EQ(!warnings.empty(), c.builds && c.statement.find(":Bulk") != std::string::npos);
}

const char* const kAnchored = "MATCH (n:Bulk {id: $id}) RETURN n.w";
const char* const kValidIn2020 = "FOR VALID_TIME AS OF date('2020-06-01') MATCH (n:Bulk {id: $id}) RETURN n.w";

INSTANTIATE_TEST_SUITE_P(
    Cases, IdAnchorStatements,
    ::testing::Values(StatementCase{"Unique", kAnchored, "b5", 1}, StatementCase{"Absent", kAnchored, "b40000", 0},
                      StatementCase{"Repeated", kAnchored, "dup-a", 1, true},
                      StatementCase{"ListText", kAnchored, "L46", 1},
                      StatementCase{"ListOfOne", "MATCH (n:Bulk) WHERE n.id IN [$id] RETURN n.w", "b5", 1},
                      StatementCase{"ListOfTwo", "MATCH (n:Bulk) WHERE n.id IN [$id, 'b6'] RETURN n.w", "b5", 2, true},
                      StatementCase{"Unlabelled", "MATCH (n {id: $id}) RETURN n.w", "b4", 1},
                      StatementCase{"AliasedTypeById", "MATCH (n:Aliased {id: $id}) RETURN n.name", "c2", 1},
                      StatementCase{"AliasedTypeByAlias", "MATCH (n:Aliased {code: $id}) RETURN n.name", "c2", 1},
                      StatementCase{"VisibleUnderTheFilter", kValidIn2020, "b5", 1},
                      StatementCase{"HiddenUnderTheFilter", kValidIn2020, "t-hidden", 0, true},
                      StatementCase{"LaterVersionUnderTheFilter", kValidIn2020, "t-v", 1, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io::id_column_scan
