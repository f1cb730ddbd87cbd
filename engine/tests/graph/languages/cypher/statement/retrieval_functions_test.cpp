#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// text_bm25() and vector_score() inside statements: every plan of a retrieval statement, with all fusions, with
// each fusion pass left out in turn and with none, gives the rows of the clause-by-clause plan; the argument
// refusals carry their texts; a failed statement leaves no index behind.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

constexpr std::array<const char*, 8> kWords{"parse", "JSON", "write", "read", "graph", "Index", "vector", "alpha"};
constexpr std::size_t kDimension = 4;

struct Answer {
  std::string error;
  std::vector<std::string> rows;
  std::vector<std::string> warnings;
};

Answer run(DirGraph& graph, const std::string& text, const param::QueryParams& params = {}) {
  ExecuteOptions options;
  options.params = &params;
  auto result = write::execute_mut(graph, text, options);
  if (!result) return {result.error().message(), {}, {}};
  return {"", shown_rows(*result), result->warnings};
}

void must_run(DirGraph& graph, const std::string& text, const param::QueryParams& params = {}) {
  const Answer answer = run(graph, text, params);
  if (!answer.error.empty()) throw std::runtime_error(text + ": " + answer.error);
}

// Functions whose doc holds a few words drawn with repeats and mixed case, some without a doc, some with a
// list doc, one with a number; CALLS between them; a text index over doc and four-component vectors of small
// integers (so that scores tie) for most of them.
DirGraph retrieval_graph(std::uint64_t seed, std::size_t functions) {
  Draw draw(seed);
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < functions; ++i) {
    std::string doc;
    const std::size_t words = 1 + draw.below(6);
    for (std::size_t w = 0; w < words; ++w) doc += (w > 0 ? (draw.one_in(3) ? ", " : " ") : "") + std::string(kWords[draw.below(kWords.size())]);
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(i % 3)),
                    draw.one_in(6) ? Value::null() : Value::string(doc)});
  }
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "doc"}, std::move(rows)), "Function", "id",
                                         "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  for (std::size_t c = 0; c < functions * 2; ++c)
    add_edge(graph, node_of(graph, "Function", "fn:" + std::to_string(draw.below(functions))),
             node_of(graph, "Function", "fn:" + std::to_string(draw.below(functions))), "CALLS");
  must_run(graph, "MATCH (f:Function {id: 'fn:1'}) SET f.doc = ['graph', null, 'Parse graph']");
  must_run(graph, "MATCH (f:Function {id: 'fn:2'}) SET f.doc = 7");
  must_run(graph, "CALL db.node_text_index.build({type: 'Function', text_column: 'doc'}) YIELD indexed RETURN indexed");
  Value::List entries;
  for (std::size_t i = 0; i < functions; ++i) {
    if (draw.one_in(5)) continue;
    Value::List vector;
    for (std::size_t d = 0; d < kDimension; ++d) vector.push_back(Value::float64(static_cast<double>(draw.below(5)) - 2));
    entries.push_back(Value::map(datatypes::PropMap::from_entries(
        {{"id", Value::string("fn:" + std::to_string(i))}, {"v", Value::list(std::move(vector))}})));
  }
  param::QueryParams params{{"rows", Value::list(std::move(entries))}};
  must_run(graph,
           "UNWIND $rows AS row MATCH (f:Function {id: row.id}) WITH collect({node: f, vector: row.v}) AS entries "
           "CALL db.node_embeddings.set({type: 'Function', text_column: 'doc', entries: entries}) YIELD stored "
           "RETURN stored",
           params);
  return graph;
}

constexpr std::array<const char*, 13> kFusionPasses{
    "fuse_spatial_join",          "fuse_anchored_edge_count",        "fuse_count_short_circuits",
    "fuse_chain_path_count",      "fuse_optional_match_aggregate",   "fuse_match_return_aggregate",
    "fuse_match_with_aggregate",  "fuse_match_with_aggregate_top_k", "fuse_node_scan_aggregate",
    "fuse_node_scan_top_k",       "fuse_vector_score_order_limit",   "fuse_text_bm25_order_limit",
    "fuse_order_by_top_k"};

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

void PrintTo(const RetrievalCase& c, std::ostream* out) { *out << c.text; }

class RetrievalDifferential : public ::testing::TestWithParam<RetrievalCase> {};

TEST_P(RetrievalDifferential, EveryPlanGivesTheRowsOfTheClauseByClausePlan) {
  for (const auto& [seed, size] : std::vector<std::pair<std::uint64_t, std::size_t>>{{1, 8}, {2, 25}, {3, 60}}) {
    SCOPED_TRACE("graph seed " + std::to_string(seed));
    const DirGraph graph = retrieval_graph(seed, size);
    const std::string& text = GetParam().text;
    const Plan plain = planned(graph, text, Fusions::Off);
    const PlanRun want = run_plan_rows(graph, plain, kNoParams);
    ASSERT_EQ(want.error, "");
    // The comparison proves something only when the rows were not all alike.
    ASSERT_FALSE(want.rows.empty());
    const Plan fused = planned(graph, text, Fusions::On);
    ASSERT_TRUE(has_fused_clause(fused)) << render_steps(fused.steps);
    expect_same_rows(want, run_plan_rows(graph, fused, kNoParams), true);
    for (const char* pass : kFusionPasses) {
      SCOPED_TRACE(std::string("without ") + pass);
      expect_same_rows(want, run_plan_rows(graph, plan_skipping(graph, text, pass), kNoParams), true);
    }
  }
}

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
        RetrievalCase{"vector euclidean",
                      "MATCH (f:Function) RETURN f.id AS id, vector_score(f, 'doc_emb', [2, 2, 2, 2], 'euclidean') AS s "
                      "ORDER BY s DESC LIMIT 3"},
        RetrievalCase{"hybrid then one hop",
                      "MATCH (f:Function) WITH f, text_bm25(f, 'doc', 'vector index') AS t, "
                      "vector_score(f, 'doc_emb', [1, 1, 0, 0]) AS v ORDER BY coalesce(t, 0) + coalesce(v, 0) DESC, f.id "
                      "LIMIT 5 MATCH (f)-[:CALLS]->(g) RETURN f.id AS id, g.id AS callee ORDER BY id, callee LIMIT 12"}),
    [](const auto& info) { return case_name(info.param.label); });

struct RefusalCase {
  std::string label;
  std::string text;
  std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.text; }

class RetrievalRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RetrievalRefusals, FailWithTheirTexts) {
  DirGraph graph = retrieval_graph(4, 10);
  EXPECT_EQ(run(graph, GetParam().text).error, "Cypher execution error: " + GetParam().error);
}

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
                    "build_text_index('Function', 'name'); every binding reaches it (Python, Rust, and the C ABI's "
                    "tessel_session_build_text_index). Indexed on 'Function' today: doc."},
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
                    "CALL db.node_text_index.build: Unknown node type 'Nothing'. build_text_index() indexes one node "
                    "type's property; list the graph's node types to see what exists."},
        RefusalCase{"build with nothing to index", "CALL db.node_text_index.build({type: 'Function', text_column: 'missing'})",
                    "CALL db.node_text_index.build: No 'Function' node carries text or a string/null list for "
                    "'missing' \u2014 all 10 were absent or not text documents, so there is nothing to index. Check "
                    "the spelling, and note that numbers and lists containing non-text members are not indexable."}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(RetrievalScores, NullsWhereThereIsNothingToScore) {
  DirGraph graph = retrieval_graph(5, 10);
  // No document (fn:2 holds a number), a null query, a node value taken out of a list.
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:2'}) RETURN text_bm25(f, 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:1'}) RETURN text_bm25(f, 'doc', null)").rows,
            std::vector<std::string>{kNull});
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:1'}) WITH collect(f) AS fs RETURN text_bm25(fs[0], 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
  EXPECT_EQ(run(graph, "RETURN vector_score(null, 'doc_emb', [1, 2, 3, 4])").rows, std::vector<std::string>{kNull});
}

TEST(RetrievalScores, StringsAndStringListsAreDocumentsAndNumbersAreSkipped) {
  DirGraph graph = retrieval_graph(6, 30);
  // Every function whose doc is set holds a string, but fn:1 holds a list of strings and nulls and fn:2 a number.
  const Answer counted = run(graph, "MATCH (f:Function) RETURN count(f.doc) AS docs, count(*) AS all");
  ASSERT_EQ(counted.rows.size(), 1u);
  const Answer listed = run(graph, "CALL db.node_text_index.list() YIELD documents, skipped RETURN documents + 1, "
                                   "documents + skipped");
  ASSERT_EQ(listed.error, "");
  EXPECT_EQ(listed.rows, counted.rows);
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:1'}) RETURN text_bm25(f, 'doc', 'parse') > 0").rows,
            std::vector<std::string>{B(true)});
}

TEST(TextIndexProcedures, AFailedStatementLeavesTheIndexesAsTheyWere) {
  DirGraph graph = retrieval_graph(7, 10);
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
  DirGraph graph = retrieval_graph(8, 10);
  must_run(graph, "CREATE (:Function {id: 'fn:new', name: 'n', doc: 'graph graph graph'})");
  const std::string state = "CALL db.node_text_index.list() YIELD index_state, delta RETURN index_state, delta";
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("stale"), I(1)})});
  // The new node has no document yet: it scores null, and the statement says why once however many rows it scores.
  const Answer stale = run(graph, "MATCH (f:Function) RETURN f.id AS id, text_bm25(f, 'doc', 'graph') AS s ORDER BY id");
  ASSERT_EQ(stale.error, "");
  EXPECT_EQ(stale.warnings.size(), 1u);
  EXPECT_EQ(run(graph, "MATCH (f:Function {id: 'fn:new'}) RETURN text_bm25(f, 'doc', 'graph')").rows,
            std::vector<std::string>{kNull});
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
  must_run(graph, "MATCH (f:Function {id: 'fn:3'}) SET f.doc = 'vector'");
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("stale"), I(1)})});
  must_run(graph, "MATCH (f:Function {id: 'fn:new'}) DETACH DELETE f");
  EXPECT_EQ(run(graph, state).rows, std::vector<std::string>{cells({S("stale"), I(2)})});
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
