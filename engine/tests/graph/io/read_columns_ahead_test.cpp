#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "graph/io/deferred_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "support/temp_dir.hpp"

// A statement decodes the columns it names side by side before it runs, instead of one at a time at their first
// reads. It must answer, write and fail exactly as the same statement decoding them on demand.
namespace tessel::graph::io {
namespace {

using dir_graph::SharedGraph;
using storage::column_store::ColumnStore;

// The columns of `Fn` that are decoded: property names, "__id__" and "__title__".
std::set<std::string> decoded_fn_columns(const dir_graph::DirGraph& graph) {
  std::set<std::string> names;
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Fn"));
  if (store == nullptr) return names;
  for (std::size_t slot = 0; slot < store->columns.size(); ++slot) {
    if (store->columns[slot] != nullptr && !store->columns[slot]->is_deferred())
      names.insert(
          std::string(storage::column_store::resolve_key_name(graph_interner(graph), store->schema->keys()[slot])));
  }
  if (store->id_column != nullptr && !store->id_column->is_deferred()) names.insert("__id__");
  if (store->title_column != nullptr && !store->title_column->is_deferred()) names.insert("__title__");
  return names;
}

struct AheadCase {
  std::string name;
  std::string statement;
  // The columns of `Fn` decoded once the statement has run, whether or not a row reached them.
  std::set<std::string> decoded;
};
void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class ColumnsReadAhead : public ::testing::TestWithParam<std::tuple<AheadCase, int>> {};

// Each statement on the graph as opened answers as on the same file with every column decoded first, leaves
// the graph holding the same records, and has decoded the columns it names (even those no row reached).
TEST_P(ColumnsReadAhead, AnswerAsColumnsDecodedOnDemand) {
  const auto& [c, functions] = GetParam();
  tessel::testing::TempDir dir;
  SharedGraph original = testing::call_graph(functions);
  ASSERT_TRUE(save_graph_locked(original, dir / "g.tsl").has_value());
  SharedGraph lazy = testing::open_saved(dir / "g.tsl");
  SharedGraph decoded = testing::open_saved(dir / "g.tsl");
  ASSERT_TRUE(lazy && decoded);
  ASSERT_EQ(testing::graph_picture(*decoded), testing::graph_picture(*original));  // decodes every column
  // Columns the open decodes itself (the mixed one) are no statement's doing.
  const std::set<std::string> at_open = decoded_fn_columns(*lazy);

  EXPECT_EQ(testing::statement_answer(*lazy, c.statement), testing::statement_answer(*decoded, c.statement));
  std::set<std::string> by_statement;
  for (const std::string& name : decoded_fn_columns(*lazy))
    if (!at_open.contains(name)) by_statement.insert(name);
  EXPECT_EQ(by_statement, c.decoded);
  EXPECT_EQ(testing::graph_picture(*lazy), testing::graph_picture(*decoded));
}

const std::vector<AheadCase> kAheadCases = {
    {"FilterAndProjection", "MATCH (f:Fn) WHERE f.name = 'fn_77' RETURN f.id, f.path, f.lines",
     {"__id__", "name", "path", "lines"}},
    {"NoRowReachesTheProjection", "MATCH (f:Fn) WHERE f.name = 'none' RETURN f.path, f.score",
     {"name", "path", "score"}},
    {"IdLookup", "MATCH (c:Fn)-[:CALLS]->(f:Fn {id: 'f3'}) RETURN c.name, c.public ORDER BY c.name",
     {"__id__", "name", "public"}},
    {"OrderAndWith", "MATCH (f:Fn) WITH f WHERE f.lines > 290 RETURN f.name, f.score ORDER BY f.score DESC LIMIT 3",
     {"lines", "name", "score"}},
    // The write's copy of the store decodes every column it copies.
    {"Write", "MATCH (f:Fn) WHERE f.path STARTS WITH 'src/pkg4/mod2' SET f.lines = f.lines + 1 RETURN count(f)",
     {"lines", "name", "path", "public", "score"}},
    {"FailsInPlanning", "MATCH (f:Fn) WHERE f.name = $missing RETURN f.path", {}},
    {"ReadsNoColumn", "MATCH (f:Fn) RETURN count(f)", {}},
    {"UntypedNode", "MATCH (f) WHERE f.name = 'fn_5' RETURN f.path", {"name", "path"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, ColumnsReadAhead,
                         ::testing::Combine(::testing::ValuesIn(kAheadCases), ::testing::Values(300, 90'000)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + (std::get<1>(info.param) > 1000 ? "Framed" : "OneFrame");
                         });

// A column that fails to decode ahead fails the statement that names it with the text its first read gives,
// also when no row would have reached it; statements before it answer, every later one fails the same way.
TEST(ColumnsReadAheadFault, TheStatementNamingTheColumnFailsWithItsText) {
  for (const int functions : {300, 90'000}) {
    tessel::testing::TempDir dir;
    SharedGraph original = testing::call_graph(functions);
    ASSERT_TRUE(save_graph_locked(original, dir / "g.tsl").has_value());
    const auto broken = testing::with_section_payload(tessel::testing::read_file(dir / "g.tsl"), "columns:Fn",
                                                      [&](SectionBytes& payload) {
      for (const auto& record : storage::column_store::packed_records_within(payload)) {
        // The first text byte of `path`, after its row offsets and end offset, made invalid UTF-8.
        if (record.name == "path")
          payload[static_cast<std::size_t>(record.blob.data() - payload.data()) + 8 * (functions + 1)] = 0xFF;
      }
    });
    ASSERT_FALSE(broken.empty());
    tessel::testing::write_file(dir / "broken.tsl", broken);
    SharedGraph graph = testing::open_saved(dir / "broken.tsl");
    ASSERT_NE(graph, nullptr);

    const std::string fine = "MATCH (f:Fn) WHERE f.name = 'fn_9' RETURN f.lines, f.score";
    EXPECT_EQ(testing::statement_answer(*graph, fine), fine + " -> [[9,2.25]]");
    const std::string refused =
        " -> error: File I/O error: column 'path' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0";
    for (const std::string& statement : {std::string("MATCH (f:Fn) WHERE f.name = 'none' RETURN f.path, f.lines"),
                                         std::string("MATCH (f:Fn) WHERE f.name = 'fn_9' SET f.path = 'x', f.lines = 1"),
                                         fine}) {
      EXPECT_EQ(testing::statement_answer(*graph, statement), statement + refused) << functions << " functions";
    }
  }
}

}  // namespace
}  // namespace tessel::graph::io
