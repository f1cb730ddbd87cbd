/*
 * Checks that a fused top-k plan over text_bm25() returns the rows of the same statement planned
 * without fusion. TextTopKRoad does this on generated graphs, then calls the operator's two
 * entries directly to see whether the index answered, as the case's flag says. The other tests
 * cover one statement under a row ceiling and the exact order on hand-written documents. Steps run
 * in a fixed order: add nodes, build the index, apply a case's setup, then plan and run, because
 * several cases depend on whether the index still agrees with the nodes.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "ranked_rows_ceiling.hpp"
#include "graph/languages/cypher/executor/operators/fused/retrieval_match.hpp"
#include "graph/languages/cypher/executor/operators/fused/text_bm25_short_road.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// The text_bm25() top-k answered from the node text index: where it applies, and that it gives the rows of
// the clause-by-clause run both where it applies and where it declines.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// "Parse" is stored capitalised while a case searches for 'parse', and another searches for 'JSON
// json', so both roads are also compared on words that differ in case.
constexpr std::array<const char*, 6> kDocWords{"graph", "Parse", "json", "write", "index", "read"};

// Throws instead of using an ASSERT macro, since those work only in functions returning void and
// indexed_docs_graph, which returns a graph, calls this. gtest reports the exception as a failure
// of the running test, with the statement in its text.
void must_write(DirGraph& graph, const std::string& text) {
  const param::QueryParams params;
  ExecuteOptions options;
  // options keeps only a pointer to params, so params has to outlive the call below. It stays
  // empty: the statements carry their values as literals.
  options.params = &params;
  auto result = write::execute_mut(graph, text, options);
  if (!result) throw std::runtime_error(text + ": " + result.error().message());
}

// Functions that each hold a text doc of a few repeated words (so that scores tie), two files, CALLS between
// functions, and a text index over doc that covers every function.
dir_graph::SharedGraph indexed_docs_graph(std::uint64_t seed, std::size_t functions) {
  // Documents and edges all draw from this one source, so changing the number of draws a document
  // takes can change later documents and the edges for the same seed.
  Draw draw(seed);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < functions; ++i) {
    std::string doc;
    // n is drawn once, in the loop's initialiser, and is at least 1, so no document is empty. For
    // n = 2 and word draws 0 and 2 the document is "graph json".
    for (std::size_t w = 0, n = 1 + draw.below(4); w < n; ++w) doc += std::string(w > 0 ? " " : "") + kDocWords[draw.below(kDocWords.size())];
    // Names cycle through name0, name1 and name2. With 9 functions the property filter on name1
    // still finds three rows, fn:1, fn:4 and fn:7, more than that case's LIMIT 2.
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(i % 3)), Value::string(doc)});
  }
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "doc"}, std::move(rows)), "Function", "id",
                                         "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // Two files make a cross product with Function list each function twice, which the case about
  // rows repeating a node relies on.
  auto files = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{Value::string("file:0"), Value::string("a")},
                                                                          {Value::string("file:1"), Value::string("b")}}),
                                         "File", "id", "name", std::nullopt);
  if (!files) throw std::runtime_error(files.error());
  // Both ends are drawn independently, so a function may call itself and a pair may come up more
  // than once.
  for (std::size_t c = 0; c < functions; ++c)
    add_edge(graph, node_of(graph, "Function", "fn:" + std::to_string(draw.below(functions))),
             node_of(graph, "Function", "fn:" + std::to_string(draw.below(functions))), "CALLS");
  // Must follow the adding of the functions, so that the index starts out covering them all.
  // Whatever a case writes later is not in it until a refresh.
  must_write(graph, "CALL db.node_text_index.build({type: 'Function', text_column: 'doc'}) YIELD indexed RETURN indexed");
  return graph_handle;
}

struct RoadCase {
  std::string label;
  // Must plan as a match step followed by a TextBm25TopK step even where indexed is false, because
  // the test asserts that shape for every case. Declining is a choice made when the plan runs, not
  // by the planner.
  std::string text;
  bool indexed = false;             // the index answers, over the label's nodes and over the MATCH rows alike
  // These run after the index build, so a write here can leave the index behind the nodes. A
  // refresh in the list has to come after the write it should pick up.
  std::vector<std::string> setup;   // statements run on the graph before
};

void PrintTo(const RoadCase& c, std::ostream* out) { *out << c.text; }

// No graph is shared between cases, since setup statements write to it; each run builds its own.
class TextTopKRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(TextTopKRoad, GivesTheRowsOfTheClauseByClauseRunWhereverItApplies) {
  const RoadCase& c = GetParam();
  // The limits in the cases fit these sizes: LIMIT 9 just fits the smallest graph and LIMIT 500
  // exceeds the largest. A size under 9 would push the zero-score case beyond its documents, and
  // its flag would no longer hold. Setup also needs fn:3 to exist.
  for (const auto& [seed, size] : std::vector<std::pair<std::uint64_t, std::size_t>>{{1, 9}, {2, 40}, {3, 130}}) {
    SCOPED_TRACE("graph seed " + std::to_string(seed));
    const dir_graph::SharedGraph graph_handle = indexed_docs_graph(seed, size);
    DirGraph& graph = *graph_handle;
    for (const std::string& statement : c.setup) must_write(graph, statement);
    // The plan without fusion is the reference for all later comparisons on this graph.
    const Plan plain = planned(graph, c.text, Fusions::Off);
    const PlanRun want = run_plan_rows(graph, plain, kNoParams);
    ASSERT_EQ(want.error, "");
    // Without this, two empty results would agree and the comparison would show nothing.
    ASSERT_FALSE(want.rows.empty());
    const Plan fused = planned(graph, c.text, Fusions::On);
    expect_same_rows(want, run_plan_rows(graph, fused, kNoParams), true);

    // Which road the fused plan takes, asked of each of its two entries.
    ASSERT_GE(fused.steps.size(), 2u) << render_steps(fused.steps);
    const KeptMatch match = fused.steps[0].kept_required_match();
    const auto* ranking = fused.steps[1].as<fused::TextBm25TopK>();
    ASSERT_TRUE(match && ranking != nullptr) << render_steps(fused.steps);
    const executor::CypherExecutor ex = read_executor(graph, kNoParams);
    // The result has two layers: an empty outer one means the index declined and the caller must
    // rank another way, while the inner one holds either the rows or an error.
    const auto driven = execute_retrieval_match(ex, *match, *ranking);
    EXPECT_EQ(driven.has_value(), c.indexed);
    if (driven) {
      ASSERT_TRUE(driven->has_value()) << driven->error();
      // Compared as a sequence, so tied scores must also come out in the order of the reference
      // run.
      EXPECT_EQ(shown_rows(rows_to_table(ex, std::move(**driven))), want.rows);
    }
    // The second entry ranks rows that a MATCH has already produced. It can decline twice, first
    // when no indexed ranking is offered and then when it sees the actual nodes; either way this
    // stays false.
    bool rows_road = false;
    if (const auto indexed = indexed_bm25_ranking(ex, *ranking)) {
      auto matched = execute_match(ex, *match, MatchHints{}, executor::ResultSet{}, {});
      ASSERT_TRUE(matched.has_value()) << matched.error();
      std::vector<executor::NodeIndex> nodes;
      // One entry per row, in row order and with repeats kept, so a position in nodes is also a
      // position in matched->rows. Crossing 9 functions with 2 files gives 18 entries, each node
      // twice.
      for (const executor::ResultRow& row : matched->rows) nodes.push_back(row.node_binding(indexed->variable)->node);
      auto kept = indexed_bm25_kept_positions(ex, *indexed, nodes, ranking->limit);
      ASSERT_TRUE(kept.has_value()) << kept.error();
      rows_road = kept->has_value();
      if (*kept) {
        // Rows without a matching word still fill the limit: LIMIT 9 over 40 functions keeps 9
        // positions however few documents hold the word.
        EXPECT_EQ((*kept)->size(), std::min<std::size_t>(ranking->limit, nodes.size()));
      }
    }
    EXPECT_EQ(rows_road, c.indexed);
  }
}

// Some cases differ only in the index's state. A changed doc followed by a refresh is answered by
// the index; the same kind of change without one is not. The node 'bare' has no doc, so even a
// refresh leaves it outside the index and the statement is declined.
INSTANTIATE_TEST_SUITE_P(
    Statements, TextTopKRoad,
    ::testing::Values(
        RoadCase{"score column", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph parse') AS s ORDER BY s DESC LIMIT 5", true, {}},
        RoadCase{"ordered by the call", "MATCH (f:Function) RETURN f.id AS id ORDER BY text_bm25(f, 'doc', 'JSON json write') DESC LIMIT 4", true, {}},
        RoadCase{"node and literal columns", "MATCH (f:Function) RETURN f, 1 AS one, text_bm25(f, 'doc', 'index') AS s ORDER BY s DESC LIMIT 3", true, {}},
        // Fewer matching documents than the limit: zero-score rows fill up, in node order.
        RoadCase{"filled with zero scores", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'read') AS s ORDER BY s DESC LIMIT 9", true, {}},
        RoadCase{"no word known", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'nowhere') AS s ORDER BY s DESC LIMIT 2", true, {}},
        RoadCase{"a refreshed index", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3", true,
                 {"MATCH (f:Function {id: 'fn:3'}) SET f.doc = 'graph graph'",
                  "CALL db.node_text_index.refresh({type: 'Function', text_column: 'doc'}) YIELD refreshed RETURN refreshed"}},
        // Shapes and states the index does not answer.
        RoadCase{"ascending", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s LIMIT 3", false, {}},
        RoadCase{"null query", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', null) AS s ORDER BY s DESC LIMIT 3", false, {}},
        RoadCase{"query of the row", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', f.name) AS s ORDER BY s DESC LIMIT 3", false, {}},
        RoadCase{"limit beyond the documents", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 500", false, {}},
        RoadCase{"a computed column", "MATCH (f:Function) RETURN toUpper(f.doc) AS d, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3", false, {}},
        RoadCase{"a property filter", "MATCH (f:Function {name: 'name1'}) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 2", false, {}},
        RoadCase{"rows repeating a node", "MATCH (f:Function), (g:File) RETURN f.id AS id, g.id AS file, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3", false, {}},
        RoadCase{"a node added after the build", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3", false,
                 {"CREATE (:Function {id: 'late', name: 'x', doc: 'graph graph graph'})"}},
        RoadCase{"a doc written after the build", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3", false,
                 {"MATCH (f:Function {id: 'fn:0'}) SET f.doc = 'graph graph graph'"}},
        RoadCase{"a node the index does not hold", "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3", false,
                 {"CREATE (:Function {id: 'bare', name: 'x'})",
                  "CALL db.node_text_index.refresh({type: 'Function', text_column: 'doc'}) YIELD refreshed RETURN refreshed"}}),
    [](const auto& info) { return case_name(info.param.label); });

// The statement takes the index's road through the clause pipeline: under a row-set ceiling that the label's
// rows pass, the clause-by-clause run is refused while the ranked run makes only the kept rows.
TEST(TextTopKPipeline, RanksALabelWhoseRowsPassTheCeiling) {
  // The count of 400 has to stay above the ceiling that the helper applies, or the run without
  // fusion would no longer be refused. The LIMIT of 3 keeps the ranked result far below it.
  const dir_graph::SharedGraph graph_handle = indexed_docs_graph(3, 400);
  const DirGraph& graph = *graph_handle;
  const std::string text =
      "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph index') AS s ORDER BY s DESC LIMIT 3";
  expect_ranked_under_row_ceiling(graph, text);
}

// The ranking itself on a graph small enough to spell out.
struct RankedCase {
  std::string label;
  std::vector<std::string> docs;  // of fn:0, fn:1, ...
  // Has to fuse and be answered by the index; unlike RoadCase, there is no flag for a declined
  // statement.
  std::string text;
  // Rendered ids in exact result order, so each statement returns f.id as its only column.
  std::vector<std::string> rows;
};

void PrintTo(const RankedCase& c, std::ostream* out) { *out << c.text; }

class TextTopKRanking : public ::testing::TestWithParam<RankedCase> {};

TEST_P(TextTopKRanking, KeepsTheBestDocumentsThenTheFirstOthers) {
  const RankedCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < c.docs.size(); ++i)
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::string(c.docs[i])});
  // The frame has no name column, so id is passed in that place too.
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "doc"}, std::move(rows)), "Function", "id", "id", std::nullopt);
  ASSERT_TRUE(added.has_value()) << added.error();
  must_write(graph, "CALL db.node_text_index.build({type: 'Function', text_column: 'doc'}) YIELD indexed RETURN indexed");
  const executor::CypherExecutor ex = read_executor(graph, kNoParams);
  const Plan plan = planned(graph, c.text, Fusions::On);
  // Relies on the plan having the match first and the ranking second, and dereferences both
  // directly, so a new case must be a statement that fuses this way.
  const auto driven = execute_retrieval_match(ex, *plan.steps[0].kept_required_match(), *plan.steps[1].as<fused::TextBm25TopK>());
  ASSERT_TRUE(driven.has_value() && driven->has_value());
  EXPECT_EQ(shown_rows(rows_to_table(ex, std::move(**driven))), c.rows);
  // Holds the run without fusion to the same written order, so the expected rows do not rest on
  // the index alone.
  EXPECT_EQ(run_plan_rows(graph, planned(graph, c.text, Fusions::Off), kNoParams).rows, c.rows);
}

// In the first case fn:2 leads because both its words match, then fn:5 with one of two, then fn:7
// with one of four, as BM25 favours frequent terms and shorter documents. In the second, fn:1,
// fn:3 and fn:4 have identical text and tie, so LIMIT 2 keeps the first two and drops fn:4.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTopKRanking,
    ::testing::Values(
        // Three of ten hold the word: those by score, then the two first of the others with score 0.0.
        RankedCase{"matches then zero scores",
                   {"other", "words", "graph graph", "none", "here", "graph parse", "x", "graph parse read write", "y", "z"},
                   "MATCH (f:Function) RETURN f.id AS id ORDER BY text_bm25(f, 'doc', 'graph') DESC LIMIT 5",
                   {S("fn:2"), S("fn:5"), S("fn:7"), S("fn:0"), S("fn:1")}},
        RankedCase{"equal scores by node order",
                   {"x", "alpha beta", "y", "alpha beta", "alpha beta"},
                   "MATCH (f:Function) RETURN f.id AS id ORDER BY text_bm25(f, 'doc', 'alpha') DESC LIMIT 2",
                   {S("fn:1"), S("fn:3")}}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
