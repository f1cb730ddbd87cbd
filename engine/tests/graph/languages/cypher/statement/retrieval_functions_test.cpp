/*
 * Runs the BM25, vector score and vector math functions inside whole Cypher statements and
 * compares rows, warnings and error texts with what is expected. Most tests go through run, which
 * executes a statement that may write and folds the outcome into an Answer; must_run is the same
 * path for setup steps that have to succeed. The differential tests plan one statement several
 * ways instead and execute each plan over the same data. Every test makes its own graph, from a
 * seeded draw, by hand or empty, so writes, drops and deletes in one cannot reach another.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "ranked_rows_ceiling.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_mode_graph.hpp"

// text_bm25() and vector_score() inside statements: every plan of a retrieval statement, with all fusions, with
// each fusion pass left out in turn and with none, gives the rows of the clause-by-clause plan; the argument
// refusals carry their texts; a failed statement leaves no index behind.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// So few words make documents share and repeat terms. The mixed case matters: the query 'vector
// index' finds Index only when both sides are folded to one case.
constexpr std::array<const char*, 8> kWords{"parse", "JSON", "write", "read", "graph", "Index", "vector", "alpha"};
// The matching query vectors below are written out with four numbers, the refusal texts quote
// dimension 4, and one test reads e[3] as the last component, so all of these change with this
// constant.
constexpr std::size_t kDimension = 4;

// A non-empty error means that the statement failed, and rows and warnings are then empty. A test
// that expects at least one row therefore notices a failure even when it compares rows alone.
struct Answer {
  std::string error;
  std::vector<std::string> rows;
  std::vector<std::string> warnings;
};

Answer run(DirGraph& graph, const std::string& text, const param::QueryParams& params = {}) {
  ExecuteOptions options;
  // options keeps only the address of params. With the default argument that is a temporary, which
  // lives until the full expression that calls run ends, so it outlives execute_mut; options must
  // not be kept beyond this call.
  options.params = &params;
  auto result = write::execute_mut(graph, text, options);
  if (!result) return {result.error().message(), {}, {}};
  return {"", shown_rows(*result), result->warnings};
}

// Throws instead of asserting, since a fatal GoogleTest assertion would only leave this helper and
// let the caller go on with a half-built graph. GoogleTest reports the exception as a failure of
// the running test, with the statement in its text.
void must_run(DirGraph& graph, const std::string& text, const param::QueryParams& params = {}) {
  const Answer answer = run(graph, text, params);
  if (!answer.error.empty()) throw std::runtime_error(text + ": " + answer.error);
}

// Functions whose doc holds a few words drawn with repeats and mixed case, some without a doc, some with a
// list doc, one with a number; CALLS between them; a text index over doc and four-component vectors of small
// integers (so that scores tie) for most of them.
dir_graph::SharedGraph retrieval_graph(std::uint64_t seed, std::size_t functions) {
  // One generator feeds docs, edges and vectors in turn, so the number and order of draws are part
  // of the fixture. An added or moved draw changes what follows for a seed, and tests rely on what
  // comes out, such as seed 6 with 30 functions leaving some of them without a vector.
  Draw draw(seed);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < functions; ++i) {
    std::string doc;
    const std::size_t words = 1 + draw.below(6);
    for (std::size_t w = 0; w < words; ++w) doc += (w > 0 ? (draw.one_in(3) ? ", " : " ") : "") + std::string(kWords[draw.below(kWords.size())]);
    // i % 3 gives the names name0, name1 and name2, so the statements with f.name <> 'name0' leave
    // out every third function, starting with fn:0. The doc text has been drawn even where a null
    // replaces it here.
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(i % 3)),
                    draw.one_in(6) ? Value::null() : Value::string(doc)});
  }
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "doc"}, std::move(rows)), "Function", "id",
                                         "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // Twice as many CALLS as functions, which is where the 20 in the refusal texts for a graph of 10
  // comes from. Both ends are drawn on their own, so loops and parallel edges can occur. k numbers
  // the edges from 0 and later serves as the index of the edge's vector.
  for (std::size_t c = 0; c < functions * 2; ++c)
    add_edge(graph, node_of(graph, "Function", "fn:" + std::to_string(draw.below(functions))),
             node_of(graph, "Function", "fn:" + std::to_string(draw.below(functions))), "CALLS",
             {{"k", Value::int64(static_cast<std::int64_t>(c))}, {"why", Value::string("calls")}});
  // These two overwrite whatever was drawn, and both run before the build so that the index meets
  // a list with a null in it and a number. They need at least three functions: with fewer, a MATCH
  // finds nothing and its statement succeeds without a change.
  must_run(graph, "MATCH (f:Function {id: 'fn:1'}) SET f.doc = ['graph', null, 'Parse graph']");
  must_run(graph, "MATCH (f:Function {id: 'fn:2'}) SET f.doc = 7");
  // The index is built after the last write to doc. Nothing below may touch doc again, because
  // tests count changes from here: with 10 functions, one CREATE is expected to bring the delta to
  // exactly 1.
  must_run(graph, "CALL db.node_text_index.build({type: 'Function', text_column: 'doc'}) YIELD indexed RETURN indexed");
  Value::List entries;
  for (std::size_t i = 0; i < functions; ++i) {
    // A skipped function gets no entry and so no stored vector, and its vector scores are null.
    // The ranking statements have to cope with both kinds of node.
    if (draw.one_in(5)) continue;
    Value::List vector;
    // A draw of 0 to 4 becomes -2 to 2. The cast stands before the subtraction so that a draw of 0
    // gives -2.0 even where the draw is unsigned.
    for (std::size_t d = 0; d < kDimension; ++d) vector.push_back(Value::float64(static_cast<double>(draw.below(5)) - 2));
    entries.push_back(Value::map(datatypes::PropMap::from_entries(
        {{"id", Value::string("fn:" + std::to_string(i))}, {"v", Value::list(std::move(vector))}})));
  }
  param::QueryParams params{{"rows", Value::list(std::move(entries))}};
  // The parameter carries ids, and the MATCH turns each into the node that the procedure's entries
  // hold. collect gathers them into one row, so the procedure is called once with all entries. The
  // column given is doc, while the store is read back under the name doc_emb.
  must_run(graph,
           "UNWIND $rows AS row MATCH (f:Function {id: row.id}) WITH collect({node: f, vector: row.v}) AS entries "
           "CALL db.node_embeddings.set({type: 'Function', text_column: 'doc', entries: entries}) YIELD stored "
           "RETURN stored",
           params);
  // Every call carries a vector: of small integers on odd seeds (so that scores tie), of finer steps on even ones.
  Value::List call_vectors;
  // One vector for each edge, in the order of k: the count must be the functions * 2 of the edge
  // loop, since $v[r.k] below reads this list by position.
  for (std::size_t c = 0; c < functions * 2; ++c) {
    Value::List vector;
    // On odd seeds a draw of 3 gives 1.0, and the few distinct values make equal scores likely. On
    // even seeds a draw of 7250 gives 7.25 - 5 = 2.25; the values run from -5 to 4.999 in steps of
    // 0.001, where ties are rare.
    for (std::size_t d = 0; d < kDimension; ++d)
      vector.push_back(Value::float64(seed % 2 == 1 ? static_cast<double>(draw.below(5)) - 2
                                                    : static_cast<double>(draw.below(10000)) / 1000.0 - 5));
    call_vectors.push_back(Value::list(std::move(vector)));
  }
  // With 8 functions there are 16 edges and k runs from 0 to 15, so the edge with k = 3 receives
  // the fourth vector. The directed pattern yields each edge once, so no edge is entered twice,
  // and unlike the nodes above none is left out.
  must_run(graph,
           "MATCH ()-[r:CALLS]->() WITH collect({relationship: r, vector: $v[r.k]}) AS entries "
           "CALL db.relationship_embeddings.set({type: 'CALLS', text_column: 'why', entries: entries}) YIELD stored "
           "RETURN stored",
           param::QueryParams{{"v", Value::list(std::move(call_vectors))}});
  return graph_handle;
}

// The fusion passes these statements are planned without, one at a time.
constexpr std::array<const char*, 13> kPassesOffInTurn{
    "fuse_spatial_join",          "fuse_anchored_edge_count",        "fuse_count_short_circuits",
    "fuse_chain_path_count",      "fuse_optional_match_aggregate",   "fuse_match_return_aggregate",
    "fuse_match_with_aggregate",  "fuse_match_with_aggregate_top_k", "fuse_node_scan_aggregate",
    "fuse_node_scan_top_k",       "fuse_vector_score_order_limit",   "fuse_text_bm25_order_limit",
    "fuse_order_by_top_k"};

// Plans text with one fusion pass turned off by name and the others left on, or with nothing
// turned off when skipped is empty. A planning error throws, as the callers need a plan to run.
// The plan is returned by value, so it does not depend on the planner's result object.
Plan plan_skipping(const DirGraph& graph, std::string_view text, std::optional<std::string> skipped) {
  planner::StatementOptions options;
  options.params = &kNoParams;
  if (skipped) options.skip_passes = std::set<std::string>{*skipped};
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

struct RetrievalCase {
  std::string label;
  std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RetrievalCase. A failure then shows the statement in place of the raw bytes of the struct.
void PrintTo(const RetrievalCase& c, std::ostream* out) { *out << c.text; }

class RetrievalDifferential : public ::testing::TestWithParam<RetrievalCase> {};

// A fused step among the steps, or among the planned steps of a CALL { } body, however deep.
bool fused_anywhere(const std::vector<PlanStep>& steps) {
  // For a statement such as CALL { CALL { ... } } the ranked step sits two bodies down, while the
  // outer steps need not be fused themselves. Without the descent such a plan would look unfused
  // and the tests below would stop at their check.
  for (const PlanStep& step : steps) {
    if (step.is_fused()) return true;
    // Fetched before the kind of step is known, so the pointer is tested along with the kind; a
    // step without a planned body ends the descent.
    const std::vector<PlanStep>* body = planned_body(step.planned_bodies.get(), 0);
    if (step.kept_call_subquery() && body != nullptr && fused_anywhere(*body)) return true;
  }
  return false;
}

TEST_P(RetrievalDifferential, EveryPlanGivesTheRowsOfTheClauseByClausePlan) {
  // Seeds 1 and 3 give small integer vectors to the edges and seed 2 finer ones, so the plans are
  // compared with and without frequent ties among relationship scores. The largest graph has 60
  // functions, which keeps LIMIT 100 beyond the label's nodes at every size.
  for (const auto& [seed, size] : std::vector<std::pair<std::uint64_t, std::size_t>>{{1, 8}, {2, 25}, {3, 60}}) {
    SCOPED_TRACE("graph seed " + std::to_string(seed));
    const dir_graph::SharedGraph graph_handle = retrieval_graph(seed, size);
    const DirGraph& graph = *graph_handle;
    const std::string& text = GetParam().text;
    const Plan plain = planned(graph, text, Fusions::Off);
    const PlanRun want = run_plan_rows(graph, plain, kNoParams);
    ASSERT_EQ(want.error, "");
    // The comparison proves something only when the rows were not all alike.
    ASSERT_FALSE(want.rows.empty());
    const Plan fused = planned(graph, text, Fusions::On);
    // Without this check, a statement that no pass picks up would compare the clause-by-clause
    // plan with itself and pass.
    ASSERT_TRUE(fused_anywhere(fused.steps)) << render_steps(fused.steps);
    expect_same_rows(want, run_plan_rows(graph, fused, kNoParams), true);
    // Leaving out the pass that normally takes a statement may hand it to another fusion or to
    // none; either way the rows must stay the same.
    for (const char* pass : kPassesOffInTurn) {
      SCOPED_TRACE(std::string("without ") + pass);
      expect_same_rows(want, run_plan_rows(graph, plan_skipping(graph, text, pass), kNoParams), true);
    }
  }
}

// The same graphs saved as disk roots and opened again: every plan made on the disk graph gives the rows of the
// clause-by-clause plan in memory.
TEST_P(RetrievalDifferential, AReopenedDiskRootGivesTheRowsOfTheGraphInMemory) {
  for (const auto& [seed, size] : std::vector<std::pair<std::uint64_t, std::size_t>>{{1, 8}, {2, 25}, {3, 60}}) {
    SCOPED_TRACE("graph seed " + std::to_string(seed));
    const dir_graph::SharedGraph memory_handle = retrieval_graph(seed, size);
    const DirGraph& memory = *memory_handle;
    const tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(memory);
    const std::string& text = GetParam().text;
    // A BM25 index lives on the heap: a disk graph neither keeps one across a save nor builds one, so there
    // the fused plan can only be held to the clause-by-clause plan on the same graph.
    if (text.find("text_bm25(") != std::string::npos) {
      // The statement may end in an error on a graph without the index, so the error texts are
      // compared instead of being required to be empty, and neither the reference in memory nor
      // the check for a fused step is used.
      const PlanRun clauses = run_plan_rows(*disk.graph, planned(*disk.graph, text, Fusions::Off), kNoParams);
      const PlanRun fused = run_plan_rows(*disk.graph, planned(*disk.graph, text, Fusions::On), kNoParams);
      EXPECT_EQ(fused.error, clauses.error);
      EXPECT_EQ(fused.rows, clauses.rows);
      continue;
    }
    const PlanRun want = run_plan_rows(memory, planned(memory, text, Fusions::Off), kNoParams);
    ASSERT_EQ(want.error, "");
    ASSERT_FALSE(want.rows.empty());
    const Plan fused = planned(*disk.graph, text, Fusions::On);
    ASSERT_TRUE(fused_anywhere(fused.steps)) << render_steps(fused.steps);
    expect_same_rows(want, run_plan_rows(*disk.graph, fused, kNoParams), true);
    // The reference comes from memory, so the comparison above crosses both the save and the fused
    // plan. This one tells the two apart: if it fails too, the stored data or its reading is in
    // question, and if only the one above fails, the fused plan is.
    expect_same_rows(want, run_plan_rows(*disk.graph, planned(*disk.graph, text, Fusions::Off), kNoParams), true);
  }
}

// Many of these rank by the score alone. Where scores tie, the choice of the rows that survive the
// LIMIT is up to the plan, so the plans must also agree on how ties are broken. The hybrid case
// wraps both scores in coalesce, since a null score would make the whole sum null. Labels become
// test names through case_name and must stay distinct there, as GoogleTest refuses duplicate
// names.
INSTANTIATE_TEST_SUITE_P(
    Statements, RetrievalDifferential,
    ::testing::Values(
        RetrievalCase{"bm25 top k",
                      "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph parse') AS s ORDER BY s DESC LIMIT 5"},
        RetrievalCase{"bm25 top k by the call",
                      "MATCH (f:Function) RETURN f.id AS id ORDER BY text_bm25(f, 'doc', 'JSON json write') DESC LIMIT 4"},
        RetrievalCase{"bm25 ascending with a second key",
                      "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'alpha') AS s ORDER BY s, id LIMIT 6"},
        RetrievalCase{"vector top k",
                      "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [1.0, 0.0, -1.0, 2.0]) AS s "
                      "ORDER BY s DESC LIMIT 5"},
        RetrievalCase{"vector top k of non-null scores",
                      "MATCH (f:Function) WHERE f.name <> 'name0' AND vector_score(f, 'doc_emb', [0, 1, 1, 0], "
                      "'dot_product') IS NOT NULL RETURN f.id AS id, vector_score(f, 'doc_emb', [0, 1, 1, 0], "
                      "'dot_product') AS s ORDER BY s DESC LIMIT 4"},
        RetrievalCase{"vector top k by the call with a node column",
                      "MATCH (f:Function) RETURN f, f.id AS id ORDER BY vector_score(f, 'doc_emb', [0, 0, 1, 1]) DESC "
                      "LIMIT 7"},
        RetrievalCase{"vector top k asking for exact scores by a metric",
                      "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [1, 1, 1, 1], 'dot_product', "
                      "{exact: true}) AS s ORDER BY s DESC LIMIT 6"},
        RetrievalCase{"vector top k beyond the label's nodes",
                      "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [0, 2, 0, 1]) AS s "
                      "ORDER BY s DESC LIMIT 100"},
        RetrievalCase{"vector euclidean",
                      "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [2, 2, 2, 2], 'euclidean') AS s "
                      "ORDER BY s DESC LIMIT 3"},
        RetrievalCase{"relationship vector top k",
                      "MATCH (f:Function)-[r:CALLS]->(g) RETURN f.id AS id, g.id AS callee, vector_score(r, 'why_emb', "
                      "[1.0, -1.0, 0.5, 2.0]) AS s ORDER BY s DESC LIMIT 5"},
        RetrievalCase{"relationship vector top k walked in by the call",
                      "MATCH (g)<-[r:CALLS]-(f) RETURN r, g.id AS callee ORDER BY vector_score(r, 'why_emb', "
                      "[0, 1, 1, 0], 'dot_product') DESC LIMIT 4"},
        RetrievalCase{"relationship vector top k asking for exact euclidean scores",
                      "MATCH (f)-[r:CALLS]->(g:Function) RETURN f.id AS id, vector_score(r, 'why_emb', [2, 2, 2, 2], "
                      "'euclidean', {exact: true}) AS s ORDER BY s DESC LIMIT 3"},
        RetrievalCase{"vector top k in a body that imports nothing",
                      "CALL () { MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [1.0, 0.0, -1.0, 2.0]) "
                      "AS s ORDER BY s DESC LIMIT 5 } RETURN id, s"},
        RetrievalCase{"vector top k of exact scores in a nested body",
                      "CALL { CALL { MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [1, 1, 1, 1], "
                      "'dot_product', {exact: true}) AS s ORDER BY s DESC LIMIT 6 } RETURN id, s } RETURN id, s"},
        RetrievalCase{"relationship vector top k in a body",
                      "CALL { MATCH (f:Function)-[r:CALLS]->(g) RETURN f.id AS id, g.id AS callee, vector_score(r, "
                      "'why_emb', [1.0, -1.0, 0.5, 2.0]) AS s ORDER BY s DESC LIMIT 4 } RETURN id, callee, s"},
        RetrievalCase{"vector top k in a body for each imported row",
                      "MATCH (g:Function) WHERE g.name <> 'name0' CALL (g) { MATCH (g)-[:CALLS]->(f:Function) "
                      "RETURN f.id AS id, vector_score(f, 'doc_emb', [0, 1, 1, 0]) AS s ORDER BY s DESC LIMIT 2 } "
                      "RETURN g.id AS caller, id, s"},
        RetrievalCase{"vector top k in a body that imports a name it does not match",
                      "MATCH (g:Function {id: 'fn:3'}) CALL { WITH g MATCH (f:Function) RETURN g.id + f.id AS pair, "
                      "vector_score(f, 'doc_emb', [0, 2, 0, 1]) AS s ORDER BY s DESC LIMIT 3 } RETURN pair, s"},
        RetrievalCase{"bm25 top k in a body",
                      "CALL () { MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph parse') AS s "
                      "ORDER BY s DESC LIMIT 5 } RETURN id, s"},
        RetrievalCase{"hybrid then one hop",
                      "MATCH (f:Function) WITH f, text_bm25(f, 'doc', 'vector index') AS t, "
                      "vector_score(f, 'doc_emb', [1, 1, 0, 0]) AS v ORDER BY coalesce(t, 0) + coalesce(v, 0) DESC, f.id "
                      "LIMIT 5 MATCH (f)-[:CALLS]->(g) RETURN f.id AS id, g.id AS callee ORDER BY id, callee LIMIT 12"}),
    [](const auto& info) { return case_name(info.param.label); });

// A vector top-k over a label through the clause pipeline scores the nodes without holding their rows: under
// a row-set ceiling that the label's rows pass, the clause-by-clause run is refused and the ranked run is not.
TEST(RetrievalScores, AVectorTopKOfALabelHoldsOnlyTheKeptRows) {
  // 400 functions against a LIMIT of 5 keep the label's rows and the kept rows far apart. A much
  // smaller graph could fit below the ceiling whole, and then the clause-by-clause run would not
  // be refused.
  const dir_graph::SharedGraph graph_handle = retrieval_graph(4, 400);
  const DirGraph& graph = *graph_handle;
  const std::string text = "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [1.0, 0.0, -1.0, 2.0]) AS s "
                           "ORDER BY s DESC LIMIT 5";
  expect_ranked_under_row_ceiling(graph, text);
}

// error leaves out the prefix "Cypher execution error: ", which the test puts in front, so a
// failure reported with another prefix does not match.
struct RefusalCase {
  std::string label;
  std::string text;
  std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.text; }

class RetrievalRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RetrievalRefusals, FailWithTheirTexts) {
  // Ten functions and twenty CALLS are quoted in the expected texts ("all 10 were absent", "all 20
  // were absent"), so the size cannot change alone. Each case gets a new graph, since a build that
  // did not fail would change it.
  const dir_graph::SharedGraph graph_handle = retrieval_graph(4, 10);
  DirGraph& graph = *graph_handle;
  EXPECT_EQ(run(graph, GetParam().text).error, "Cypher execution error: " + GetParam().error);
}

// The call a missing node text index names builds the index it asks for.
TEST(RetrievalFunctions, TheMissingTextIndexMessageNamesACallThatBuildsIt) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(4, 10);
  DirGraph& graph = *graph_handle;
  const std::string missing = run(graph, "MATCH (f:Function) RETURN text_bm25(f, 'name', 'x')").error;
  const std::size_t call = missing.find("CALL db.");
  ASSERT_NE(call, std::string::npos) << missing;
  const std::size_t end = missing.find("})", call);
  ASSERT_NE(end, std::string::npos) << missing;
  // The call is cut out of running text: it starts at "CALL db." and ends with the first "})"
  // after it, whose two characters the + 2 keeps. The rest of the message, which lists the indexed
  // columns, stays out. The cut text is run as it stands, without a YIELD.
  must_run(graph, missing.substr(call, end + 2 - call));
  EXPECT_EQ(run(graph, "MATCH (f:Function) RETURN count(text_bm25(f, 'name', 'x'))").error, "");
}

// A TEXT or FULLTEXT index declaration is refused with the call that builds a BM25 index instead, and that
// call, with the statement's label and property put in, builds it.
TEST(RetrievalFunctions, TheTextIndexDeclarationRefusalsNameACallThatBuildsABm25Index) {
  for (const char* declaration : {"CREATE TEXT INDEX t FOR (n:Function) ON (n.name)",
                                  "CREATE FULLTEXT INDEX f FOR (n:Function) ON EACH [n.name]"}) {
    // A new graph for each declaration: on a shared one, the index built for the first would let
    // the last check of the second pass by itself.
    const dir_graph::SharedGraph graph_handle = retrieval_graph(4, 10);
    DirGraph& graph = *graph_handle;
    const std::string refused = run(graph, declaration).error;
    const std::size_t call = refused.find("CALL db.");
    ASSERT_NE(call, std::string::npos) << declaration << ": " << refused;
    const std::size_t end = refused.find("})", call);
    ASSERT_NE(end, std::string::npos) << refused;
    std::string named = refused.substr(call, end + 2 - call);
    EXPECT_EQ(named, "CALL db.node_text_index.build({type: 'Label', text_column: 'property'})") << declaration;
    // The placeholder Label comes first and its replacement is longer, so the place of property is
    // looked up only afterwards, on the changed string. The lengths 5 and 8 are those of the two
    // placeholders. Were one absent, find would give npos and replace would throw
    // std::out_of_range.
    named.replace(named.find("Label"), 5, "Function");
    named.replace(named.find("property"), 8, "name");
    must_run(graph, named);
    EXPECT_EQ(run(graph, "MATCH (f:Function) RETURN count(text_bm25(f, 'name', 'x'))").error, "") << declaration;
  }
}

// Several cases fix the order of the checks as well as the texts. The boolean in [1, true] is
// reported although two elements do not fit dimension 4, and the same holds for the unreadable
// piece of '[1, x]', so elements are checked before the length. A list as the query of text_bm25
// on the unindexed 'note' is refused for its kind and not for the index. Coordinates count from 0:
// NaN in second place is coordinate 1.
INSTANTIATE_TEST_SUITE_P(
    Calls, RetrievalRefusals,
    ::testing::Values(
        RefusalCase{"bm25 arity", "MATCH (f:Function) RETURN text_bm25(f, 'doc')",
                    "text_bm25() requires 3 arguments: (node, property, query_text)"},
        RefusalCase{"bm25 property kind", "MATCH (f:Function) RETURN text_bm25(f, 42, 'x')",
                    "text_bm25(): second argument must be a string property name"},
        RefusalCase{"bm25 query kind", "MATCH (f:Function) RETURN text_bm25(f, 'doc', 3)",
                    "text_bm25(): third argument must be a query string"},
        RefusalCase{"bm25 first argument kind", "RETURN text_bm25(1, 'doc', 'x')",
                    "text_bm25(): first argument must be a node or a relationship, got Int64"},
        RefusalCase{"bm25 missing index", "MATCH (f:Function) RETURN text_bm25(f, 'name', 'x')",
                    "text_bm25(): no text index on 'Function.name'. BM25 ranking is opt-in \u2014 build one with "
                    "CALL db.node_text_index.build({type: 'Function', text_column: 'name'}). Indexed on 'Function' "
                    "today: doc."},
        RefusalCase{"vector arity", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb')",
                    "vector_score() requires 3-5 arguments: (entity, property, query_vector [, metric] [, options])"},
        RefusalCase{"vector dimension", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb', [1.0, 2.0, 3.0])",
                    "vector_score(): query vector dimension 3 does not match embedding dimension 4"},
        RefusalCase{"vector not finite", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb', [1.0, toFloat('NaN'), 1, 1])",
                    "vector_score(): invalid query vector: vector coordinate 1 must be finite (got NaN)"},
        RefusalCase{"vector store named by its column", "MATCH (f:Function) RETURN vector_score(f, 'doc', [1, 2, 3, 4])",
                    "vector_score(): no embedding 'doc' found for node type 'Function'. Did you mean 'doc_emb'? "
                    "vector_score() takes the embedding store name; text_score(n, 'doc', <query text>) takes the text "
                    "column."},
        RefusalCase{"vector text without brackets", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb', '1,2')",
                    "vector_score(): query vector must be a list like [1.0, 2.0, ...]"},
        RefusalCase{"vector text piece", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb', '[1, x]')",
                    "vector_score(): cannot parse 'x' as a number"},
        RefusalCase{"vector path", "MATCH p = (f:Function)-[:CALLS]->() RETURN vector_score(p, 'doc_emb', [1, 2, 3, 4])",
                    "vector_score(): first argument must be a node or relationship variable"},
        RefusalCase{"refresh of no index", "CALL db.node_text_index.refresh({type: 'Function', text_column: 'name'})",
                    "CALL db.node_text_index.refresh: no node text index on 'Function.name'. Build one with CALL "
                    "db.node_text_index.build({type: 'Function', text_column: 'name'})."},
        RefusalCase{"build of an unknown type", "CALL db.node_text_index.build({type: 'Nothing', text_column: 'doc'})",
                    "CALL db.node_text_index.build: Unknown node type 'Nothing'. db.node_text_index.build indexes one "
                    "node type's property; CALL db.labels() lists the types that exist."},
        RefusalCase{"build with nothing to index", "CALL db.node_text_index.build({type: 'Function', text_column: 'missing'})",
                    "CALL db.node_text_index.build: No 'Function' node carries text or a string/null list for "
                    "'missing' \u2014 all 10 were absent or not text documents, so there is nothing to index. Check "
                    "the spelling, and note that numbers and lists containing non-text members are not indexable."},
        RefusalCase{"bm25 relationship without an index", "MATCH ()-[r:CALLS]->() RETURN text_bm25(r, 'note', 'x')",
                    "text_bm25(): no text index on 'CALLS.note' (relationship). BM25 ranking is opt-in \u2014 build "
                    "one with CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'note'})."},
        RefusalCase{"bm25 relationship query kind", "MATCH ()-[r:CALLS]->() RETURN text_bm25(r, 'note', ['x'])",
                    "text_bm25(): third argument must be a query string"},
        RefusalCase{"relationship build of an unknown type",
                    "CALL db.relationship_text_index.build({type: 'IMPORTS', text_column: 'note'})",
                    "CALL db.relationship_text_index.build: Unknown relationship type 'IMPORTS'. "
                    "db.relationship_text_index.build indexes one relationship type's property; CALL "
                    "db.relationshipTypes() lists the types that exist."},
        RefusalCase{"relationship build with nothing to index",
                    "CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'note'})",
                    "CALL db.relationship_text_index.build: No 'CALLS' relationship carries text or a string/null "
                    "list for 'note' \u2014 all 20 were absent or not text documents, so there is nothing to index. "
                    "Check the spelling, and note that numbers and lists containing non-text members are not "
                    "indexable."},
        RefusalCase{"relationship refresh of no index",
                    "CALL db.relationship_text_index.refresh({type: 'CALLS', text_column: 'note'})",
                    "CALL db.relationship_text_index.refresh: no relationship text index on 'CALLS.note'. Build one "
                    "with CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'note'})."},
        RefusalCase{"relationship build with a bad limit",
                    "CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'note', auto_refresh_limit: -1})",
                    "CALL db.relationship_text_index.build: 'auto_refresh_limit' must be a non-negative integer"},
        RefusalCase{"node vector of a store named by its column", "MATCH (f:Function) RETURN embedding(f, 'doc')",
                    "embedding(): no embedding 'doc' found for node type 'Function'. Did you mean 'doc_emb'? "
                    "embedding() takes the embedding store name, as vector_score() does."},
        RefusalCase{"node norm of a missing store", "MATCH (f:Function) RETURN embedding_norm(f, 'name_emb')",
                    "embedding_norm(): no embedding 'name_emb' found for node type 'Function'"},
        RefusalCase{"vector null query", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb', null)",
                    "vector_score(): query vector must be a list of numbers"},
        RefusalCase{"vector boolean element", "MATCH (f:Function) RETURN vector_score(f, 'doc_emb', [1, true])",
                    "vector_score(): query vector elements must be numeric, got Boolean(true)"}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(RetrievalScores, NullsWhereThereIsNothingToScore) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(5, 10);
  DirGraph& graph = *graph_handle;
  // No document (fn:2 holds a number), a null query, a node value taken out of a list.
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:2'}) RETURN text_bm25(f, 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:1'}) RETURN text_bm25(f, 'doc', null)").rows,
            std::vector<std::string>{kNull});
  // The document of fn:1 does hold 'graph', so the null comes from the way the node is reached. A
  // relationship taken out of a list does score, as a test further down shows.
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:1'}) WITH collect(f) AS fs RETURN text_bm25(fs[0], 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
  // A null entity has no type by which a store could be found, and the answer is null instead of
  // the refusal for an unknown store.
  EXPECT_EQ(run(graph, "RETURN vector_score(null, 'doc_emb', [1, 2, 3, 4])").rows, std::vector<std::string>{kNull});
}

// A node's stored vector read back agrees with its dot products against the unit vectors and with norm() of
// itself; nodes without a vector give null for all of them.
TEST(RetrievalScores, ANodesStoredVectorAgreesWithItsScores) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(6, 30);
  DirGraph& graph = *graph_handle;
  // The statement groups the nodes by whether they have a vector and folds each group into two
  // booleans. A dot product with [1, 0, 0, 0] must equal e[0], and one with [0, 0, 0, 1] must
  // equal e[3]. The norm is compared within 1e-6, since the stored norm and norm(e) need not be
  // computed in the same precision. In each group one of the two conditions holds trivially,
  // through IS NULL or IS NOT NULL, and the other one does the checking.
  const Answer answer = run(graph,
      "MATCH (f:Function) WITH f, embedding(f, 'doc_emb') AS e RETURN e IS NULL AS none, count(*) AS n, "
      "all(x IN collect(e IS NULL OR (e[0] = vector_score(f, 'doc_emb', [1, 0, 0, 0], 'dot_product') AND "
      "e[3] = vector_score(f, 'doc_emb', [0, 0, 0, 1], 'dot_product') AND "
      "abs(embedding_norm(f, 'doc_emb') - norm(e)) < 1e-6)) WHERE x) AS agree, "
      "all(x IN collect(e IS NOT NULL OR embedding_norm(f, 'doc_emb') IS NULL) WHERE x) AS null_norms "
      "ORDER BY none");
  ASSERT_EQ(answer.error, "");
  ASSERT_EQ(answer.rows.size(), 2u);  // the draw leaves some nodes without a vector
  // false sorts before true, so the first row is the group with vectors. The count in the second
  // cell depends on the draw and is left out by comparing only the start and the end of the row.
  EXPECT_TRUE(answer.rows[0].starts_with(B(false))) << answer.rows[0];
  EXPECT_TRUE(answer.rows[0].ends_with(cells({B(true), B(true)}))) << answer.rows[0];
  EXPECT_TRUE(answer.rows[1].ends_with(cells({B(true), B(true)}))) << answer.rows[1];
}

TEST(RetrievalScores, StringsAndStringListsAreDocumentsAndNumbersAreSkipped) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(6, 30);
  DirGraph& graph = *graph_handle;
  // Every function whose doc is set holds a string, but fn:1 holds a list of strings and nulls and fn:2 a number.
  const Answer counted = run(graph, "MATCH (f:Function) RETURN count(f.doc) AS docs, count(*) AS all");
  ASSERT_EQ(counted.rows.size(), 1u);
  // count(f.doc) includes the number on fn:2, which the index skips, so one is added to documents.
  // If 25 of the 30 docs are set, the index holds 24 documents and skips 6, and both statements
  // give 25 and 30.
  const Answer listed = run(graph, "CALL db.node_text_index.list() YIELD documents, skipped RETURN documents + 1, "
                                   "documents + skipped");
  ASSERT_EQ(listed.error, "");
  EXPECT_EQ(listed.rows, counted.rows);
  // fn:1 holds 'Parse graph' as the third element of its list, so the list must be read past its
  // null and without regard to case.
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:1'}) RETURN text_bm25(f, 'doc', 'parse') > 0").rows,
            std::vector<std::string>{B(true)});
}

TEST(TextIndexProcedures, AFailedStatementLeavesTheIndexesAsTheyWere) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(7, 10);
  DirGraph& graph = *graph_handle;
  // WITH hands the row of the drop on, so the division fails after the drop has run within the
  // statement. The drop then has to be undone, and the listing below must still show doc.
  const Answer failed = run(graph, "CALL db.node_text_index.drop({type: 'Function', text_column: 'doc'}) YIELD dropped "
                                   "WITH dropped RETURN 1 / 0");
  EXPECT_NE(failed.error, "");
  EXPECT_EQ(run(graph, "CALL db.node_text_index.list() YIELD text_column RETURN text_column").rows,
            std::vector<std::string>{S("doc")});
  EXPECT_EQ(run(graph, "CALL db.node_text_index.drop({type: 'Function', text_column: 'doc'}) YIELD dropped RETURN dropped").rows,
            std::vector<std::string>{B(true)});
  EXPECT_EQ(run(graph, "CALL db.node_text_index.drop({type: 'Function', text_column: 'doc'}) YIELD dropped RETURN dropped").rows,
            std::vector<std::string>{B(false)});
}

TEST(TextIndexProcedures, WritesAfterTheBuildMakeTheIndexStaleUntilARefresh) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(8, 10);
  DirGraph& graph = *graph_handle;
  must_run(graph, "CREATE (:Function {id: 'fn:new', name: 'n', doc: 'graph graph graph'})");
  const std::string state = "CALL db.node_text_index.list() YIELD index_state, delta RETURN index_state, delta";
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("stale"), I(1)})});
  // The new node has no document yet: it scores null, and the statement says why once however many rows it scores.
  const Answer stale = run(graph, "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY id");
  ASSERT_EQ(stale.error, "");
  EXPECT_EQ(stale.warnings.size(), 1u);
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:new'}) RETURN text_bm25(f, 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
  // refreshed counts the nodes of the type, 10 from the fixture and the new one, and not the
  // documents: fn:2 with its number is among the 11.
  EXPECT_EQ(run(graph, "CALL db.node_text_index.refresh({type: 'Function', text_column: 'doc'}) YIELD refreshed RETURN refreshed").rows,
            std::vector<std::string>{I(11)});
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("online"), I(0)})});
  const Answer fresh = run(graph, "MATCH (f:Function {id: 'fn:new'}) RETURN text_bm25(f, 'doc', 'graph') > 0");
  EXPECT_EQ(fresh.rows, std::vector<std::string>{B(true)});
  EXPECT_TRUE(fresh.warnings.empty());
  // A write of the indexed property, and a delete, are changes the index has not seen; one of another
  // property is none.
  must_run(graph, "MATCH (f:Function {id: 'fn:3'}) SET f.name = 'renamed'");
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("online"), I(0)})});
  // The refresh set the delta back to 0, so this write makes it 1. The delete below makes it 2, as
  // fn:new has been in the index since that refresh.
  must_run(graph, "MATCH (f:Function {id: 'fn:3'}) SET f.doc = 'vector'");
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("stale"), I(1)})});
  must_run(graph, "MATCH (f:Function {id: 'fn:new'}) DETACH DELETE f");
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("stale"), I(2)})});
}

TEST(TextIndexProcedures, ADeletedNodeTakesItsDocumentAlong) {
  const dir_graph::SharedGraph graph_handle = retrieval_graph(9, 10);
  DirGraph& graph = *graph_handle;
  const std::string documents = "CALL db.node_text_index.list() YIELD documents RETURN documents";
  // Both the count and the copy are taken before the delete. The count depends on the draw, so the
  // test compares it with a later one instead of a fixed number.
  const std::vector<std::string> before = run(graph, documents).rows;
  const dir_graph::SharedGraph copy_handle = tessel::testing::copied_graph(graph);
  const DirGraph& copy = *copy_handle;
  // fn:1 holds a document with 'graph' in it; a node created after its delete, maybe in its slot, has none.
  must_run(graph, "MATCH (f:Function {id: 'fn:1'}) DETACH DELETE f");
  // The new node has no doc. If a document were still kept under the slot of fn:1 and the new node
  // took that slot, its score for 'graph' would be above zero instead of null.
  must_run(graph, "CREATE (:Function {id: 'fn:new', name: 'n'})");
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:new'}) RETURN text_bm25(f, 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
  // No refresh has run: the delete alone changes the count of documents. The copy must keep its
  // count and its score for fn:1, which shows that a delete in one graph does not reach the index
  // of the other.
  EXPECT_NE(run(graph, documents).rows, before);
  EXPECT_EQ(rows_of(copy, documents, true), before);
  EXPECT_EQ(rows_of(copy, "MATCH (f:Function {id: 'fn:1'}) RETURN text_bm25(f, 'doc', 'graph') > 0", true),
            std::vector<std::string>{B(true)});
}

// Three functions and five relationships: four CALLS, of which two hold a string note, one a list of strings
// and one none, and an IMPORTS whose note no CALLS index may read.
dir_graph::SharedGraph noted_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name"}, {{Value::string("a"), Value::string("a")},
                                {Value::string("b"), Value::string("b")},
                                {Value::string("c"), Value::string("c")}}),
      "Function", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  const NodeIndex a = node_of(graph, "Function", "a");
  const NodeIndex b = node_of(graph, "Function", "b");
  const NodeIndex c = node_of(graph, "Function", "c");
  // n holds a digit as text, so ORDER BY n sorts as strings, in the order the edges are added
  // here, and the tests can pick an edge by n. The CALLS notes split into the terms parse, json,
  // write and tree, four in all.
  add_edge(graph, a, b, "CALLS", {{"note", Value::string("Parse JSON")}, {"n", Value::string("1")}});
  add_edge(graph, b, c, "CALLS", {{"note", Value::string("write")}, {"n", Value::string("2")}});
  add_edge(graph, c, a, "CALLS",
           {{"note", Value::list({Value::string("parse"), Value::null(), Value::string("tree")})},
            {"n", Value::string("3")}});
  add_edge(graph, a, c, "CALLS", {{"n", Value::string("4")}});
  // Were this note read into the CALLS index, the documents would be 4 and not 3, and its three
  // terms would raise the average length used in the score test from 5/3 to 2.
  add_edge(graph, b, a, "IMPORTS", {{"note", Value::string("parse parse parse")}});
  return graph_handle;
}

const std::string kBuildNotes =
    "CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'note'}) YIELD indexed, skipped, terms "
    "RETURN indexed, skipped, terms";
const std::string kListNotes =
    "CALL db.relationship_text_index.list() YIELD entity, type, text_column, documents, terms, skipped, index_state, "
    "delta, auto_refresh_limit RETURN entity, type, text_column, documents, terms, skipped, index_state, delta, "
    "auto_refresh_limit";
const std::string kNoteState =
    "CALL db.relationship_text_index.list() YIELD index_state, delta RETURN index_state, delta";

TEST(RelationshipTextIndexes, ABuildReadsTheTypesRelationshipsOnly) {
  const dir_graph::SharedGraph graph_handle = noted_graph();
  DirGraph& graph = *graph_handle;
  // Indexed 3, skipped 1, terms 4: edges 1, 2 and 3 have a note and edge 4 has none. The listing
  // repeats these numbers with a delta of 0 and a limit of 1000, as the build named no limit.
  EXPECT_EQ(run(graph, kBuildNotes).rows, std::vector<std::string>{cells({I(3), I(1), I(4)})});
  EXPECT_EQ(run(graph, kListNotes).rows,
            std::vector<std::string>{cells({S("relationship"), S("CALLS"), S("note"), I(3), I(4), I(1), S("online"),
                                            I(0), I(1000)})});
  // The node listing does not show it, and the router reaches it with entity 'relationship'.
  EXPECT_EQ(run(graph, "CALL db.node_text_index.list() YIELD type RETURN type").rows, std::vector<std::string>{});
  EXPECT_EQ(run(graph, "CALL db.text_index.list({entity: 'relationship'}) YIELD type, documents RETURN type, documents")
                .rows,
            std::vector<std::string>{cells({S("CALLS"), I(3)})});
  // A rebuild without a limit keeps the one the index had.
  must_run(graph, "CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'note', auto_refresh_limit: 7}) "
                  "YIELD indexed RETURN indexed");
  must_run(graph, kBuildNotes);
  EXPECT_EQ(run(graph, "CALL db.relationship_text_index.list() YIELD auto_refresh_limit RETURN auto_refresh_limit").rows,
            std::vector<std::string>{I(7)});
}

TEST(RelationshipTextIndexes, ScoresAreBm25OverTheIndexedNotes) {
  const dir_graph::SharedGraph graph_handle = noted_graph();
  DirGraph& graph = *graph_handle;
  must_run(graph, kBuildNotes);
  const Answer scored = run(graph, "MATCH ()-[r:CALLS]->() RETURN r.n AS n, text_bm25(r, 'note', 'parse') AS s ORDER BY n");
  ASSERT_EQ(scored.error, "");
  // Documents: [parse, json], [write], [parse, tree]; N 3, average length 5/3, 'parse' in two of them.
  const double idf = std::log((3 - 2 + 0.5) / (2 + 0.5) + 1);
  // idf is ln(1.5 / 2.5 + 1) = ln 1.6, about 0.470. The term occurs once in a document of two
  // terms, so the length part is 0.25 + 0.75 * 1.2 = 1.15 and the denominator 1 + 1.2 * 1.15 =
  // 2.38, which gives about 0.470 * 2.2 / 2.38 = 0.434. Edges 1 and 3 have the same length and
  // count and share this weight.
  const double weight = idf * 2.2 / (1 + 1.2 * (0.25 + 0.75 * 2 / (5.0 / 3)));
  ASSERT_EQ(scored.rows.size(), 4u);
  // A document without the term scores 0.0, while an edge without a document scores null; the two
  // must not be mixed up.
  EXPECT_EQ(scored.rows[1], cells({S("2"), F("0.0")}));
  EXPECT_EQ(scored.rows[3], cells({S("4"), kNull}));
  const param::QueryParams expected{{"w", Value::float64(weight)}};
  // Compared within 1e-12 inside the statement, since the engine may order its arithmetic
  // differently from the lines above, and comparing shown text would turn a difference in the last
  // digit into a failure.
  EXPECT_EQ(run(graph, "MATCH ()-[r:CALLS]->() WHERE r.n IN ['1', '3'] RETURN r.n AS n, "
                       "abs(text_bm25(r, 'note', 'parse') - $w) < 1e-12 ORDER BY n", expected).rows,
            (std::vector<std::string>{cells({S("1"), B(true)}), cells({S("3"), B(true)})}));
  // A relationship taken out of a list scores as its binding does.
  EXPECT_EQ(run(graph, "MATCH ()-[r:CALLS {n: '1'}]->() WITH collect(r) AS rs "
                       "RETURN abs(text_bm25(rs[0], 'note', 'parse') - $w) < 1e-12", expected).rows,
            std::vector<std::string>{B(true)});
  // The IMPORTS note is no document of the CALLS index, and its type has no index of its own.
  const std::string missing = run(graph, "MATCH ()-[r:IMPORTS]->() RETURN text_bm25(r, 'note', 'parse')").error;
  EXPECT_EQ(missing,
            "Cypher execution error: text_bm25(): no text index on 'IMPORTS.note' (relationship). BM25 ranking is "
            "opt-in \u2014 build one with CALL db.relationship_text_index.build({type: 'IMPORTS', text_column: "
            "'note'}).");
  // The call the message names builds the index it asks for.
  const std::size_t call = missing.find("CALL db.");
  ASSERT_NE(call, std::string::npos);
  // This message ends with the call and a full stop, so the call runs up to the last dot; earlier
  // dots stand inside names such as IMPORTS.note. The node message goes on after its call, which
  // is why it is cut at "})" instead.
  must_run(graph, missing.substr(call, missing.rfind('.') - call));
  EXPECT_EQ(run(graph, "MATCH ()-[r:IMPORTS]->() RETURN text_bm25(r, 'note', 'parse') IS NULL").rows,
            std::vector<std::string>{B(false)});
}

TEST(RelationshipTextIndexes, WritesAfterTheBuildMakeTheIndexStaleUntilARefresh) {
  const dir_graph::SharedGraph graph_handle = noted_graph();
  DirGraph& graph = *graph_handle;
  must_run(graph, kBuildNotes);
  must_run(graph, "MATCH (a:Function {id: 'a'}), (b:Function {id: 'b'}) CREATE (a)-[:CALLS {n: '5', note: 'tree'}]->(b)");
  EXPECT_EQ(run(graph, kNoteState).rows, std::vector<std::string>{cells({S("stale"), I(1)})});
  const Answer stale = run(graph, "MATCH ()-[r:CALLS]->() RETURN r.n AS n, text_bm25(r, 'note', 'tree') AS s ORDER BY n");
  ASSERT_EQ(stale.error, "");
  EXPECT_EQ(stale.rows.back(), cells({S("5"), kNull}));
  EXPECT_EQ(stale.warnings,
            std::vector<std::string>{
                "relationship text index 'CALLS.note' is stale: up to 1 documents are unindexed \u2014 a new "
                "relationship scores null and a changed one scores its previously indexed text. Refresh with CALL "
                "db.relationship_text_index.refresh({type: 'CALLS', text_column: 'note'})."});
  // 5 is the number of CALLS edges and not of documents: edge 4 has no note and is counted all the
  // same.
  EXPECT_EQ(run(graph, "CALL db.relationship_text_index.refresh({type: 'CALLS', text_column: 'note'}) YIELD refreshed "
                       "RETURN refreshed")
                .rows,
            std::vector<std::string>{I(5)});
  EXPECT_EQ(run(graph, kNoteState).rows, std::vector<std::string>{cells({S("online"), I(0)})});
  const Answer fresh = run(graph, "MATCH ()-[r:CALLS {n: '5'}]->() RETURN text_bm25(r, 'note', 'tree') > 0");
  EXPECT_EQ(fresh.rows, std::vector<std::string>{B(true)});
  EXPECT_TRUE(fresh.warnings.empty());
  // A write of another property, or of the note of another type, is no change to the index; a write of the
  // note, a removal of it and a deleted relationship are.
  must_run(graph, "MATCH ()-[r:CALLS {n: '2'}]->() SET r.weight = 3");
  must_run(graph, "MATCH ()-[r:IMPORTS]->() SET r.note = 'tree'");
  EXPECT_EQ(run(graph, kNoteState).rows, std::vector<std::string>{cells({S("online"), I(0)})});
  must_run(graph, "MATCH ()-[r:CALLS {n: '2'}]->() SET r.note = 'parse'");
  EXPECT_EQ(run(graph, kNoteState).rows, std::vector<std::string>{cells({S("stale"), I(1)})});
  must_run(graph, "MATCH ()-[r:CALLS {n: '1'}]->() REMOVE r.note");
  EXPECT_EQ(run(graph, kNoteState).rows, std::vector<std::string>{cells({S("stale"), I(2)})});
  must_run(graph, "MATCH ()-[r:CALLS {n: '3'}]->() DELETE r");
  EXPECT_EQ(run(graph, kNoteState).rows, std::vector<std::string>{cells({S("stale"), I(3)})});
  // The changed note still scores its indexed text until the refresh.
  EXPECT_EQ(run(graph, "MATCH ()-[r:CALLS {n: '2'}]->() RETURN text_bm25(r, 'note', 'parse')").rows,
            std::vector<std::string>{F("0.0")});
  // Edge 2 was indexed as 'write', which is why 'parse' gave 0.0 and not null above. Only this
  // refresh reads its new note, after which the same query scores above zero.
  must_run(graph, "CALL db.relationship_text_index.refresh({type: 'CALLS', text_column: 'note'}) YIELD refreshed "
                  "RETURN refreshed");
  EXPECT_EQ(run(graph, "MATCH ()-[r:CALLS {n: '2'}]->() RETURN text_bm25(r, 'note', 'parse') > 0").rows,
            std::vector<std::string>{B(true)});
}

TEST(RelationshipTextIndexes, AFailedStatementAndACopyKeepTheIndexesTheyHad) {
  const dir_graph::SharedGraph graph_handle = noted_graph();
  DirGraph& graph = *graph_handle;
  must_run(graph, kBuildNotes);
  const std::string listed = "CALL db.relationship_text_index.list() YIELD text_column RETURN text_column";
  EXPECT_NE(run(graph, "CALL db.relationship_text_index.drop({type: 'CALLS', text_column: 'note'}) YIELD dropped "
                       "WITH dropped RETURN 1 / 0")
                .error,
            "");
  EXPECT_EQ(run(graph, listed).rows, std::vector<std::string>{S("note")});
  // The reverse of the failed drop: an index on 'n' is built and the statement then fails, so the
  // new index must be gone while the one on 'note' stays.
  EXPECT_NE(run(graph, "CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'n'}) YIELD indexed "
                       "WITH indexed RETURN 1 / 0")
                .error,
            "");
  EXPECT_EQ(run(graph, listed).rows, std::vector<std::string>{S("note")});
  // Copied while the index exists. The drops below change the other graph only, and the last check
  // is that the copy still lists its index.
  const dir_graph::SharedGraph copy_handle = tessel::testing::copied_graph(graph);
  const DirGraph& copy = *copy_handle;
  EXPECT_EQ(run(graph, "CALL db.relationship_text_index.drop({type: 'CALLS', text_column: 'note'}) YIELD dropped "
                       "RETURN dropped")
                .rows,
            std::vector<std::string>{B(true)});
  EXPECT_EQ(run(graph, "CALL db.relationship_text_index.drop({type: 'CALLS', text_column: 'note'}) YIELD dropped "
                       "RETURN dropped")
                .rows,
            std::vector<std::string>{B(false)});
  EXPECT_EQ(rows_of(copy, listed, true), std::vector<std::string>{S("note")});
}

TEST(RelationshipTextIndexes, ADeletedRelationshipTakesItsDocumentAlong) {
  const dir_graph::SharedGraph graph_handle = noted_graph();
  DirGraph& graph = *graph_handle;
  must_run(graph, kBuildNotes);
  // Only edge 1 holds 'json', so it is the one edge for which this can give true. For an edge
  // without a document the score is null, and null > 0 is null as well.
  const std::string json = "MATCH ()-[r:CALLS]->() RETURN r.n AS n, text_bm25(r, 'note', 'json') > 0 AS s ORDER BY n";
  // A failed delete keeps the document.
  EXPECT_NE(run(graph, "MATCH ()-[r:CALLS {n: '1'}]->() DELETE r WITH count(*) AS c RETURN 1 / 0").error, "");
  EXPECT_EQ(run(graph, "MATCH ()-[r:CALLS {n: '1'}]->() RETURN text_bm25(r, 'note', 'json') > 0").rows,
            std::vector<std::string>{B(true)});
  // A relationship created where the deleted one was scores nothing of the text it never had; a copy of the
  // graph taken before the delete still scores the deleted one.
  const dir_graph::SharedGraph copy_handle = tessel::testing::copied_graph(graph);
  const DirGraph& copy = *copy_handle;
  must_run(graph, "MATCH ()-[r:CALLS {n: '1'}]->() DELETE r");
  // Edge 5 has no note and may take the place of edge 1 in storage. A document left behind there
  // would make it score for 'json' and show true in the rows below.
  must_run(graph, "MATCH (b:Function {id: 'b'}), (c:Function {id: 'c'}) CREATE (b)-[:CALLS {n: '5'}]->(c)");
  const Answer after = run(graph, json);
  ASSERT_EQ(after.error, "");
  EXPECT_EQ(after.rows, (std::vector<std::string>{cells({S("2"), B(false)}), cells({S("3"), B(false)}),
                                                  cells({S("4"), kNull}), cells({S("5"), kNull})}));
  // Three documents less the deleted one, with no refresh in between.
  EXPECT_EQ(run(graph, "CALL db.relationship_text_index.list() YIELD documents RETURN documents").rows,
            std::vector<std::string>{I(2)});
  EXPECT_EQ(rows_of(copy, "MATCH ()-[r:CALLS {n: '1'}]->() RETURN text_bm25(r, 'note', 'json') > 0", true),
            std::vector<std::string>{B(true)});
  EXPECT_EQ(rows_of(copy, "CALL db.relationship_text_index.list() YIELD documents RETURN documents", true),
            std::vector<std::string>{I(3)});
}

// The noted graph with a CALLS store note_emb of two-component vectors: [3, 4] on n 1, [0, 1] on n 3, none on
// n 2 and n 4; IMPORTS has no store.
dir_graph::SharedGraph weighted_calls_graph() {
  dir_graph::SharedGraph graph_handle = noted_graph();
  DirGraph& graph = *graph_handle;
  // [3, 4] has length 5, which keeps the expected numbers exact: 7 against [1, 1], 3 against [1,
  // 0] and 5 for the norm. Edges 2 and 4 stay without a vector for the cases that expect null.
  must_run(graph, "MATCH ()-[r:CALLS]->() WHERE r.n IN ['1', '3'] "
                  "WITH collect({relationship: r, vector: CASE r.n WHEN '1' THEN [3, 4] ELSE [0, 1] END}) AS entries "
                  "CALL db.relationship_embeddings.set({type: 'CALLS', text_column: 'note', entries: entries}) "
                  "YIELD stored RETURN stored");
  return graph_handle;
}

struct RelationshipScoreCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;  // empty when the statement fails
  std::string error;
};

void PrintTo(const RelationshipScoreCase& c, std::ostream* out) { *out << c.text; }

class RelationshipVectorScores : public ::testing::TestWithParam<RelationshipScoreCase> {};

TEST_P(RelationshipVectorScores, AnswerOrFailWithTheirTexts) {
  const dir_graph::SharedGraph graph_handle = weighted_calls_graph();
  DirGraph& graph = *graph_handle;
  const Answer answer = run(graph, GetParam().text);
  // Rows and error are both compared: a failing statement has to come with no rows, and an answer
  // with no error text. The prefix is added only where a refusal is expected, so that an empty
  // expectation stays empty.
  EXPECT_EQ(answer.error, GetParam().error.empty() ? "" : "Cypher execution error: " + GetParam().error);
  EXPECT_EQ(answer.rows, GetParam().rows);
}

const std::string kFirstCall = "MATCH ()-[r:CALLS {n: '1'}]->() RETURN ";

// [6, 8] points the same way as [3, 4], so the cosine is 50 / (10 * 5) = 1. The euclidean score is
// the negative distance, here -5, so that nearer ranks higher under ORDER BY s DESC. In the
// threshold case edge 1 scores 4 / 5 = 0.8 and edge 3 scores 1, and the null scores of the others
// do not pass WHERE. A query of the wrong length is refused even on edge 2, which has no vector,
// so the length is held against the store and not against the edge's own vector.
INSTANTIATE_TEST_SUITE_P(
    Calls, RelationshipVectorScores,
    ::testing::Values(
        RelationshipScoreCase{"cosine by default", kFirstCall + "vector_score(r, 'note_emb', [6, 8])", {F("1.0")}, ""},
        RelationshipScoreCase{"explicit metric", kFirstCall + "vector_score(r, 'note_emb', [1, 1], 'dot_product')",
                              {F("7.0")}, ""},
        RelationshipScoreCase{"metric then options",
                              kFirstCall + "vector_score(r, 'note_emb', [0, 0], 'euclidean', {exact: true})",
                              {F("-5.0")}, ""},
        RelationshipScoreCase{"zero query under cosine", kFirstCall + "vector_score(r, 'note_emb', [0, 0])", {F("0.0")}, ""},
        RelationshipScoreCase{"query written as text", kFirstCall + "vector_score(r, 'note_emb', '[1, 1]', 'dot_product')",
                              {F("7.0")}, ""},
        RelationshipScoreCase{"every relationship of the type",
                              "MATCH ()-[r:CALLS]->() RETURN r.n AS n, vector_score(r, 'note_emb', [1, 1], 'dot_product') "
                              "ORDER BY n",
                              {cells({S("1"), F("7.0")}), cells({S("2"), kNull}), cells({S("3"), F("1.0")}),
                               cells({S("4"), kNull})},
                              ""},
        RelationshipScoreCase{"taken out of a list",
                              "MATCH ()-[r:CALLS {n: '1'}]->() WITH collect(r) AS rs "
                              "RETURN vector_score(rs[0], 'note_emb', [1, 1], 'dot_product')",
                              {F("7.0")}, ""},
        RelationshipScoreCase{"deleted earlier in the statement",
                              "MATCH ()-[r:CALLS {n: '1'}]->() DELETE r RETURN vector_score(r, 'note_emb', [3, 4])",
                              {kNull}, ""},
        RelationshipScoreCase{"ranked top-k",
                              "MATCH ()-[r:CALLS]->() WHERE vector_score(r, 'note_emb', [1, 0], 'dot_product') IS NOT NULL "
                              "RETURN r.n AS n, vector_score(r, 'note_emb', [1, 0], 'dot_product') AS s "
                              "ORDER BY s DESC LIMIT 2",
                              {cells({S("1"), F("3.0")}), cells({S("3"), F("0.0")})}, ""},
        RelationshipScoreCase{"threshold in WHERE",
                              "MATCH ()-[r:CALLS]->() WHERE vector_score(r, 'note_emb', [0, 1]) > 0.7 RETURN r.n AS n "
                              "ORDER BY n",
                              {cells({S("1")}), cells({S("3")})}, ""},
        RelationshipScoreCase{"store named by its column", kFirstCall + "vector_score(r, 'note', [3, 4])", {},
                              "vector_score(): no embedding 'note' found for relationship type 'CALLS'. Did you mean "
                              "'note_emb'? vector_score() takes the embedding store name; text_score(r, 'note', <query "
                              "text>) takes the text column."},
        RelationshipScoreCase{"type without the store",
                              "MATCH ()-[r:IMPORTS]->() RETURN vector_score(r, 'note_emb', [3, 4])", {},
                              "vector_score(): no embedding 'note_emb' found for relationship type 'IMPORTS'"},
        RelationshipScoreCase{"query of the wrong length", kFirstCall + "vector_score(r, 'note_emb', [1, 2, 3])", {},
                              "vector_score(): query vector dimension 3 does not match embedding dimension 2"},
        RelationshipScoreCase{"wrong length on a relationship without a vector",
                              "MATCH ()-[r:CALLS {n: '2'}]->() RETURN vector_score(r, 'note_emb', [1])", {},
                              "vector_score(): query vector dimension 1 does not match embedding dimension 2"},
        RelationshipScoreCase{"coordinate not finite", kFirstCall + "vector_score(r, 'note_emb', [1, toFloat('NaN')])", {},
                              "vector_score(): invalid query vector: vector coordinate 1 must be finite (got NaN)"},
        RelationshipScoreCase{"store name not a string", kFirstCall + "vector_score(r, 2, [3, 4])", {},
                              "vector_score(): second argument must be a string property name"},
        RelationshipScoreCase{"unknown metric", kFirstCall + "vector_score(r, 'note_emb', [3, 4], 'manhattan')", {},
                              "vector_score(): unknown metric 'manhattan'. Use 'cosine', 'dot_product', 'euclidean', "
                              "or 'poincare'."},
        RelationshipScoreCase{"stored vector", kFirstCall + "embedding(r, 'note_emb') = [3.0, 4.0]", {B(true)}, ""},
        RelationshipScoreCase{"stored norm", kFirstCall + "embedding_norm(r, 'note_emb')", {F("5.0")}, ""},
        RelationshipScoreCase{"no stored vector",
                              "MATCH ()-[r:CALLS {n: '2'}]->() RETURN embedding(r, 'note_emb'), embedding_norm(r, 'note_emb')",
                              {cells({kNull, kNull})}, ""},
        RelationshipScoreCase{"vector of one deleted earlier",
                              "MATCH ()-[r:CALLS {n: '1'}]->() DELETE r RETURN embedding(r, 'note_emb')", {kNull}, ""},
        RelationshipScoreCase{"vector of a store named by its column", kFirstCall + "embedding(r, 'note')", {},
                              "embedding(): no embedding 'note' found for relationship type 'CALLS'. Did you mean "
                              "'note_emb'? embedding() takes the embedding store name, as vector_score() does."},
        RelationshipScoreCase{"norm on a type without the store",
                              "MATCH ()-[r:IMPORTS]->() RETURN embedding_norm(r, 'note_emb')", {},
                              "embedding_norm(): no embedding 'note_emb' found for relationship type 'IMPORTS'"},
        RelationshipScoreCase{"vector of a number", "RETURN embedding(1, 'note_emb')", {},
                              "embedding(): first argument must be a node or a relationship, got Int64"},
        RelationshipScoreCase{"vector of a path", "MATCH p = ()-[:CALLS]->() RETURN embedding(p, 'note_emb')", {},
                              "embedding(): first argument must be a node or a relationship"},
        RelationshipScoreCase{"norm of a path", "MATCH p = ()-[:CALLS]->() RETURN embedding_norm(p, 'note_emb')", {},
                              "embedding_norm(): first argument must be a node or relationship variable"},
        RelationshipScoreCase{"norm store name not a string", "OPTIONAL MATCH (x:Nothing) RETURN embedding_norm(x, 1)", {},
                              "embedding_norm(): second argument must be a string property name"},
        RelationshipScoreCase{"vector store name not a string", kFirstCall + "embedding(r, 1)", {},
                              "embedding(): second argument must be a store name string"},
        RelationshipScoreCase{"vector arity", kFirstCall + "embedding(r)", {},
                              "embedding() requires 2 arguments: (entity, store), e.g. embedding(n, 'summary_emb')"},
        RelationshipScoreCase{"norm arity", kFirstCall + "embedding_norm(r, 'note_emb', 1)", {},
                              "embedding_norm() requires 2 arguments: (entity, property)"}),
    [](const auto& info) { return case_name(info.param.label); });

struct VectorMathCase {
  std::string text;
  std::string shown;  // the one row, or the error text
};

void PrintTo(const VectorMathCase& c, std::ostream* out) { *out << c.text; }

class VectorMath : public ::testing::TestWithParam<VectorMathCase> {};

TEST_P(VectorMath, AnswersOrFailsWithItsText) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const Answer answer = run(graph, "RETURN " + GetParam().text);
  // The outcome picks the meaning of shown. If a statement that should answer fails instead, its
  // error is compared with the prefix followed by the expected row, and the case fails with the
  // error text in view.
  if (!answer.error.empty()) EXPECT_EQ(answer.error, "Cypher execution error: " + GetParam().shown);
  else EXPECT_EQ(answer.rows, std::vector<std::string>{GetParam().shown});
}

// cosine gives null where a length is zero, and also for [1e300, 1e300], whose squares overflow a
// double to infinity. vector_score differs: a zero query under cosine scores 0.0. dot(null, 'x')
// is refused rather than null, so the kinds of both arguments are checked before a null decides
// the answer. The texts cannot serve as test names, which allow only letters, digits and
// underscores, so cases are named by position, and one put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Functions, VectorMath,
    ::testing::Values(
        VectorMathCase{"norm([3, 4])", F("5.0")}, VectorMathCase{"norm([])", F("0.0")},
        VectorMathCase{"norm(null)", kNull}, VectorMathCase{"norm(' [3, 4] ')", F("5.0")},
        VectorMathCase{"norm('3, 4')",
                       "norm(): first argument must be a list of numbers, got a string that is not a bracketed list"},
        VectorMathCase{"norm([1], [2])", "norm() requires 1 argument: norm(a)"},
        VectorMathCase{"norm([1, null])", "norm(): first vector element 1 must be a number, got Null"},
        VectorMathCase{"dot([1, 2], [3, 4])", F("11.0")}, VectorMathCase{"dot([], [])", F("0.0")},
        VectorMathCase{"dot(null, [1])", kNull}, VectorMathCase{"dot([1], null)", kNull},
        VectorMathCase{"dot([1], [1, 2])", "dot(): vectors must have the same length, got 1 and 2"},
        VectorMathCase{"dot([1, 'x'], [1, 2])", "dot(): first vector element 1 must be a number, got String"},
        VectorMathCase{"dot([1, 2], [1, true])", "dot(): second vector element 1 must be a number, got Boolean"},
        VectorMathCase{"dot(1, [1])", "dot(): first argument must be a list of numbers, got Int64"},
        VectorMathCase{"dot(null, 'x')",
                       "dot(): second argument must be a list of numbers, got a string that is not a bracketed list"},
        VectorMathCase{"dot([1])", "dot() requires 2 arguments: dot(a, b)"},
        VectorMathCase{"cosine([1, 0], [0, 0])", kNull}, VectorMathCase{"cosine([1, 0], [2, 0])", F("1.0")},
        VectorMathCase{"cosine([1, 0], [0, 1])", F("0.0")}, VectorMathCase{"cosine([], [])", kNull},
        VectorMathCase{"cosine('[1, 1]', [-2, -2])", F("-1.0")},
        VectorMathCase{"cosine([1, 2, 3])", "cosine() requires 2 arguments: cosine(a, b)"},
        VectorMathCase{"cosine([1e300, 1e300], [1e300, 1e300])", kNull}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
