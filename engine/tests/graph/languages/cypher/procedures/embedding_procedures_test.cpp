/*
 * Drives the node and relationship embedding procedures, and the text_score function, through
 * whole Cypher statements on small graphs of papers. ngram_vector turns text into repeatable
 * vectors, the holders offer it as the registered embedder, and brute_force_ranking derives the
 * expected order from the same vectors. run() executes a statement and flattens its rows to text,
 * and ok_rows() also demands success. papers_graph() is the base that refusal_graph() and
 * dated_papers_graph() extend. Tests build their own graph, so a write in one cannot reach
 * another. Counters inside the embedders show how often text was embedded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/valid_time_declarations.hpp"
#include "support/shared_graphs.hpp"

// The embedding-store procedures driven through CALL statements: stores written, listed, indexed, queried by
// vector and by text, dropped, on nodes and on relationships, every refusal with its text and nothing
// written by a refused call, and a saved graph answering its queries as before.
namespace tessel::graph::languages::cypher {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;

// A deterministic text embedder: hashed character trigrams of the lower-cased text, signed by a second hash
// bit, so that texts sharing trigrams point the same way.
std::vector<float> ngram_vector(const std::string& text, std::size_t dimension) {
  // Two spaces on either side give even very short texts some trigrams and mark where the text
  // begins and ends. "a" becomes five characters with three trigrams, and the empty text still has
  // two.
  std::string padded = "  ";
  // std::tolower is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the detour through unsigned char.
  for (char c : text) padded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  padded += "  ";
  std::vector<float> out(dimension, 0.0f);
  // The bound is written as i + 3 <= size so that no subtraction is made on an unsigned size. The
  // last start is the one with exactly three characters left.
  for (std::size_t i = 0; i + 3 <= padded.size(); ++i) {
    const std::uint64_t hash = embeddings::text_source_hash(padded.substr(i, 3));
    // The remainder chooses the slot and bit 32 the sign. With 16 slots the remainder is the
    // lowest four bits, so slot and sign come from different bits: a hash ending in 5 with bit 32
    // set adds 1 to out[5]. The components are therefore whole numbers.
    out[hash % dimension] += (hash >> 32) & 1 ? 1.0f : -1.0f;
  }
  return out;
}

// The expected listings and the model name spell this out as 16, so changing it means changing
// those literals too.
constexpr std::size_t kDimension = 16;

// With `calls` given, counts how often the embedder is invoked, not how many texts it receives:
// six papers in one batch add 1. The callable keeps the pointer, so the int has to outlive the
// statements run with this holder.
std::shared_ptr<embeddings::EmbedderHolder> ngram_holder(int* calls = nullptr) {
  auto holder = std::make_shared<embeddings::EmbedderHolder>();
  holder->register_embedder(std::make_shared<embeddings::CallableEmbedder>(
                                kDimension,
                                [calls](std::span<const std::string> texts) {
                                  // Counted before any vector is made, so the tests that expect 0
                                  // or 1 see every invocation.
                                  if (calls != nullptr) ++*calls;
                                  std::vector<std::vector<float>> out;
                                  for (const std::string& text : texts) out.push_back(ngram_vector(text, kDimension));
                                  // The callable answers with std::expected, whose error side
                                  // would carry a message. This embedder always takes the success
                                  // side.
                                  return std::expected<std::vector<std::vector<float>>, std::string>(std::move(out));
                                }),
                            "ngram-16");
  return holder;
}

// A flattened outcome. After a failure only error is filled; after a success error is empty and
// rows may still be empty, so ok has to be checked to tell the two apart.
struct Answer {
  bool ok = false;
  std::string error;
  std::vector<std::string> rows;
};

// Runs one statement, reading or writing, through the mutable entry point. A null embedder leaves
// the statement without a registered model, which some refusals rely on.
Answer run(DirGraph& graph, const std::string& text, const param::QueryParams& params = {},
           std::shared_ptr<embeddings::EmbedderHolder> embedder = nullptr) {
  statement::ExecuteOptions options;
  // Only the address is stored. A temporary passed for params, or the default argument, lives
  // until the end of the caller's full expression and so outlasts the execution.
  options.params = &params;
  options.embedder = std::move(embedder);
  const auto result = write::execute_mut(graph, text, options);
  Answer answer;
  if (!result) {
    answer.error = result.error().message();
    return answer;
  }
  answer.ok = true;
  for (const auto& row : result->rows) {
    std::string line;
    // An empty cell after a non-empty start still gets its separator, so an unnamed model shows as
    // two separators with nothing between them, which is how listed() spells it.
    for (const Value& cell : row) line += (line.empty() ? "" : " | ") + datatypes::value_to_text(cell);
    answer.rows.push_back(line);
  }
  return answer;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller gets an empty list and goes on, with the statement and its error already reported.
std::vector<std::string> ok_rows(DirGraph& graph, const std::string& text, const param::QueryParams& params = {},
                                 std::shared_ptr<embeddings::EmbedderHolder> embedder = nullptr) {
  Answer answer = run(graph, text, params, std::move(embedder));
  EXPECT_TRUE(answer.ok) << text << "\n" << answer.error;
  return answer.rows;
}

// Messages of execution errors carry this lead-in, so the tables can hold the bare text. The
// cancellation test compares without it, because that message comes without it.
std::string prefixed(const std::string& message) { return "Cypher execution error: " + message; }

// Every float is exactly representable as a double, so widening here loses nothing and narrowing
// the value again gives the same component.
Value float_list(const std::vector<float>& components) {
  Value::List list;
  for (float c : components) list.push_back(Value::float64(c));
  return Value::list(std::move(list));
}

// The one source for the nodes, their vectors and the expected rankings, so the three cannot drift
// apart. The ids ascend in this order, which lets a stable sort over the table agree with a
// tie-break by p.id.
constexpr const char* kPapers[][2] = {
    {"p1", "graph databases store nodes and edges"},  {"p2", "vector search with hnsw graphs"},
    {"p3", "relational databases and sql joins"},     {"p4", "nearest neighbour search in vector spaces"},
    {"p5", "property graphs and cypher queries"},     {"p6", "cooking pasta with tomatoes"},
};

// Papers with summaries, notes, and CITES relationships carrying a weight and a context.
::tessel::graph::dir_graph::SharedGraph papers_graph() {
  ::tessel::graph::dir_graph::SharedGraph held = tessel::testing::new_empty_graph();
  // A reference into the graph that `held` owns; `held` has to stay alive for as long as it is
  // used.
  DirGraph& graph = *held;
  std::string create = "CREATE ";
  for (std::size_t i = 0; i < std::size(kPapers); ++i) {
    // The texts are pasted in without escaping, so a summary in kPapers must not contain a single
    // quote. The comma is written before each entry but the first.
    create += (i ? ", " : "") + std::string("(:Paper {id: '") + kPapers[i][0] + "', summary: '" + kPapers[i][1] + "'})";
  }
  // Notes are a second type with the same summary property. They serve the rankings across types
  // and the refusals for a node of the wrong type.
  create += ", (:Note {id: 'n1', summary: 'graph notes'}), (:Note {id: 'n2', summary: 'pasta notes'})";
  EXPECT_TRUE(run(graph, create).ok);
  // Three edges: p1 to p2 with w 1, p1 to p3 with w 2, p2 to p3 with w 3. The weights are
  // distinct, so a test can pick one edge by w or use w as the first component of its vector.
  EXPECT_TRUE(run(graph, "MATCH (a:Paper {id: 'p1'}), (b:Paper {id: 'p2'}), (c:Paper {id: 'p3'}) "
                         "CREATE (a)-[:CITES {w: 1.0, context: 'extends'}]->(b), (a)-[:CITES {w: 2.0, context: "
                         "'contrasts'}]->(c), (b)-[:CITES {w: 3.0, context: 'uses'}]->(c)")
                  .ok);
  return held;
}

// Every paper's vector from its own summary, written with set.
const char* kSetPapers =
    "MATCH (p:Paper) WITH collect({node: p, vector: $vectors[p.id]}) AS entries "
    "CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', entries: entries}) "
    "YIELD stored, dimension RETURN stored, dimension";

// Builds the $vectors map that kSetPapers indexes by p.id: one entry for each paper, keyed by its
// id, holding the vector of its summary.
param::QueryParams paper_vectors() {
  datatypes::PropMap::Entries entries;
  for (const auto& paper : kPapers) entries.emplace_back(paper[0], float_list(ngram_vector(paper[1], kDimension)));
  param::QueryParams params;
  params["vectors"] = Value::map(datatypes::PropMap::from_entries(std::move(entries)));
  return params;
}

// The ids of the papers ranked by cosine to the query, best first, computed here without the engine.
std::vector<std::string> brute_force_ranking(const std::vector<float>& query, std::size_t k) {
  // Pairs of score and id, added in table order; the sort below relies on that order for equal
  // scores.
  std::vector<std::pair<double, std::string>> scored;
  for (const auto& paper : kPapers) {
    const auto v = ngram_vector(paper[1], kDimension);
    double dot = 0, a = 0, b = 0;
    for (std::size_t d = 0; d < kDimension; ++d) {
      // Summed in double although the components are float, so rounding in the reference ranking
      // stays small.
      dot += double(v[d]) * query[d];
      a += double(v[d]) * v[d];
      b += double(query[d]) * query[d];
    }
    // The cosine: the dot product over the product of both lengths. It needs a query and summaries
    // whose vectors are not all zero, since otherwise the division gives NaN and the sort has no
    // valid order.
    scored.emplace_back(dot / std::sqrt(a * b), paper[0]);
  }
  // Stable with a strict comparison, so papers of equal score keep the order of kPapers, that is,
  // ascending ids.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<std::string> ids;
  // A k beyond the number of papers returns them all, which the callers passing std::size(kPapers)
  // use to get the full ranking.
  for (std::size_t i = 0; i < k && i < scored.size(); ++i) ids.push_back(scored[i].second);
  return ids;
}

// std::to_string prints six decimals. That is exact for the whole-number components of
// ngram_vector, while a vector with finer fractions would be rounded on its way into the
// statement.
std::string vector_literal(const std::vector<float>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
  return out + "]";
}

std::vector<std::string> first_column(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  // For a row with a single column find returns npos, and substr then takes the whole row.
  for (const std::string& row : rows) out.push_back(row.substr(0, row.find(" | ")));
  return out;
}

// The order of the RETURN items is what listed() writes out, so the two have to change together.
const char* kList =
    "CALL db.node_embeddings.list() YIELD type, text_column, store, dimension, count, metric, model, index_state, "
    "delta, unembedded RETURN type, text_column, store, dimension, count, metric, model, index_state, delta, unembedded";

// One store taken through its life, each step a statement and the rows it answers.
struct Step {
  std::string statement;
  // Compared in full and in order. An empty list means the statement succeeds and yields nothing,
  // as the listing does once the store is dropped.
  std::vector<std::string> rows;
};

// Builds the row kList gives for the Paper store. The model cell is empty because these vectors
// were handed in by set and not generated by a named model. The counts are passed as text because
// whole lines are compared.
std::string listed(const std::string& count, const std::string& state, const std::string& delta,
                   const std::string& unembedded) {
  return "Paper | summary | summary_emb | 16 | " + count + " | cosine |  | " + state + " | " + delta + " | " +
         unembedded;
}

// `rest` is pasted inside the argument map, so it has to be empty or begin with ", ". `yield`
// serves as both the YIELD and the RETURN list. paper_call("drop", "", "dropped") ends in
// 'summary'}) YIELD dropped RETURN dropped.
std::string paper_call(const std::string& procedure, const std::string& rest, const std::string& yield) {
  return "CALL db.node_embeddings." + procedure + "({type: 'Paper', text_column: 'summary'" + rest + "}) YIELD " +
         yield + " RETURN " + yield;
}

// The steps share one graph and each builds on the one before, so they cannot be reordered or run
// alone.
TEST(EmbeddingProcedures, StoreLifecycleThroughSetListIndexRefreshAndDrop) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  param::QueryParams params = paper_vectors();
  // The vector that later replaces the one of p6. The same parameters go with every step, whether
  // or not its statement mentions them.
  params["v"] = float_list(ngram_vector("graph databases", kDimension));
  // In the listings delta counts the vectors no index covers: all 6 before the build, 0 after it,
  // 1 after p6 gets a new vector. Setting that one vector answers 6, so stored is the size of the
  // store and not the number of entries written. Removing p6 leaves 5 vectors and no index, which
  // is why drop_index then answers false. p6 still has its summary and so counts as one unembedded
  // node.
  const std::vector<Step> steps = {
      {kSetPapers, {"6 | 16"}},
      {kList, {listed("6", "none", "6", "0")}},
      {paper_call("build_index", ", m: 8", "indexed, metric, m"), {"6 | cosine | 8"}},
      {kList, {listed("6", "online", "0", "0")}},
      // One new vector turns the index stale by one; a refresh folds it in.
      {"MATCH (p:Paper {id: 'p6'}) " + paper_call("set", ", entries: [{node: p, vector: $v}]", "stored"), {"6"}},
      {kList, {listed("6", "stale", "1", "0")}},
      {paper_call("refresh_index", "", "refreshed"), {"1"}},
      {kList, {listed("6", "online", "0", "0")}},
      // Removing a vector discards the index; the node then counts as unembedded.
      {"MATCH (p:Paper {id: 'p6'}) " + paper_call("remove", ", nodes: [p]", "removed"), {"1"}},
      {kList, {listed("5", "none", "5", "1")}},
      {paper_call("drop_index", "", "dropped"), {"false"}},
      {paper_call("drop", "", "dropped"), {"true"}},
      {paper_call("drop", "", "dropped"), {"false"}},
      {kList, {}},
  };
  // The statement is streamed as well, because all steps fail from this one line and the rows
  // alone would not tell which one it was.
  for (const Step& step : steps) EXPECT_EQ(ok_rows(graph, step.statement, params), step.rows) << step.statement;
}

// The same question is asked without an index, with one, and with the scan forced, and has to give
// the same four papers in the same order each time. Only the reported search_method may differ.
TEST(EmbeddingProcedures, QueriesByVectorAgreeWithABruteForceRankingByIndexAndByScan) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  const auto query = ngram_vector("vector search graphs", kDimension);
  // The argument map is left open after the vector, so each query below can add options before
  // closing it.
  const std::string call = "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', top_k: 4, vector: " +
                           vector_literal(query);
  const std::vector<std::string> expected = brute_force_ranking(query, 4);
  // No index exists yet, so the query has to scan and says "exact".
  const auto exact = ok_rows(graph, call + "}) YIELD node, search_method RETURN node.id, search_method");
  EXPECT_EQ(first_column(exact), expected);
  EXPECT_TRUE(std::all_of(exact.begin(), exact.end(), [](const auto& r) { return r.ends_with("| exact"); }));
  ASSERT_TRUE(run(graph, "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary'})").ok);
  // The same text as before, now that an index exists: the planner's choice moves to "hnsw"
  // without the statement asking for it.
  const auto indexed = ok_rows(graph, call + "}) YIELD node, search_method RETURN node.id, search_method");
  EXPECT_EQ(first_column(indexed), expected);
  EXPECT_TRUE(std::all_of(indexed.begin(), indexed.end(), [](const auto& r) { return r.ends_with("| hnsw"); }));
  // With exact: true the scan is used although the index is there.
  const auto forced = ok_rows(graph, call + ", exact: true}) YIELD node, search_method RETURN node.id, search_method");
  EXPECT_EQ(first_column(forced), expected);
  EXPECT_TRUE(forced.front().ends_with("| exact"));
  // The map already holds top_k: 4, so the empty answer shows that the later of two equal keys
  // counts, and that a top_k of 0 is accepted and yields nothing.
  EXPECT_TRUE(ok_rows(graph, call + ", top_k: 0}) YIELD node RETURN node.id").empty());
}

// Covers queries that name no type: the stores sharing a text column are merged into one ranking,
// provided their scores can be compared.
TEST(EmbeddingProcedures, OneRankingMergesTheStoresOfEveryTypeWithTiesByTypeName) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  // The vectors [1, 0] and [2, 0] differ in length but not in direction, so both score a cosine of
  // 1 against [1, 0] and the two stores tie. WITH n carries the note over to the second CALL.
  ASSERT_TRUE(run(graph, "MATCH (p:Paper {id: 'p1'}), (n:Note {id: 'n1'}) "
                         "CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', entries: [{node: p, "
                         "vector: [1.0, 0.0]}]}) YIELD stored WITH n "
                         "CALL db.node_embeddings.set({type: 'Note', text_column: 'summary', entries: [{node: n, "
                         "vector: [2.0, 0.0]}]}) YIELD stored RETURN stored")
                  .ok);
  // Both scores are 1, so the type name decides, and Note comes before Paper although the Paper
  // store was written first.
  EXPECT_EQ(ok_rows(graph, "CALL db.node_embeddings.query({text_column: 'summary', vector: [1, 0]}) "
                           "YIELD node, score, type RETURN node.id, score, type"),
            (std::vector<std::string>{"n1 | 1 | Note", "p1 | 1 | Paper"}));
  // Naming a type twice does not rank its store twice: p1 comes back once, and the note stays out
  // because its type is not listed.
  EXPECT_EQ(ok_rows(graph, "CALL db.node_embeddings.query({types: ['Paper', 'Paper'], text_column: 'summary', vector: "
                           "[1, 0]}) YIELD node RETURN node.id"),
            (std::vector<std::string>{"p1"}));
  // Stores declaring different metrics cannot share one ranking unless the call names a metric.
  ASSERT_TRUE(run(graph, "MATCH (p:Paper {id: 'p2'}) CALL db.node_embeddings.set({type: 'Paper', text_column: "
                         "'title', metric: 'euclidean', entries: [{node: p, vector: [0.0, 1.0]}]}) YIELD stored "
                         "MATCH (n:Note {id: 'n2'}) CALL db.node_embeddings.set({type: 'Note', text_column: 'title', "
                         "entries: [{node: n, vector: [1.0, 1.0]}]}) YIELD stored AS s RETURN s")
                  .ok);
  // The stores are named in type order, Note before Paper, together with the metric each declares,
  // so the text does not depend on which was written first.
  EXPECT_EQ(run(graph, "CALL db.node_embeddings.query({text_column: 'title', vector: [1, 0]}) YIELD node RETURN node")
                .error,
            prefixed("Node embedding stores 'Note.title' (metric 'cosine') and 'Paper.title' (metric 'euclidean') "
                     "score under different metrics, so one merged ranking would compare scores on different scales. "
                     "Query the types separately, or pass metric to score every store under one."));
  // A metric in the call overrides what the stores declare. Against [1, 0], n2 with [1, 1] scores
  // about 0.71 and p2 with [0, 1] scores 0, hence the order.
  EXPECT_EQ(ok_rows(graph, "CALL db.node_embeddings.query({text_column: 'title', vector: [1, 0], metric: 'cosine'}) "
                           "YIELD node RETURN node.id"),
            (std::vector<std::string>{"n2", "p2"}));
}

// Follows one store through generation by mode, then compares a query by text with the same query
// by vector. The counter runs through the whole test, so later checks compare against a noted
// value.
TEST(EmbeddingProcedures, TextQueriesAndGenerationUseTheRegisteredEmbedderOncePerStatement) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  int calls = 0;
  auto holder = ngram_holder(&calls);
  const char* embed =
      "MATCH (p:Paper) WITH collect(p) AS papers CALL db.node_embeddings.embed({type: 'Paper', text_column: "
      "'summary', nodes: papers, mode: $mode}) YIELD embedded, skipped, dimension, model "
      "RETURN embedded, skipped, dimension, model";
  // The first pass finds no vectors, so mode 'missing' embeds all six papers and skips none.
  EXPECT_EQ(ok_rows(graph, embed, {{"mode", Value::string("missing")}}, holder),
            (std::vector<std::string>{"6 | 0 | 16 | ngram-16"}));
  // The same pass again has nothing to do and skips all six. Dimension and model are reported even
  // though nothing is embedded.
  EXPECT_EQ(ok_rows(graph, embed, {{"mode", Value::string("missing")}}, holder),
            (std::vector<std::string>{"0 | 6 | 16 | ngram-16"}));
  // Gives p6 a new text while its old vector stays in the store, which is the difference between
  // the modes 'missing' and 'changed'.
  ASSERT_TRUE(run(graph, "MATCH (p:Paper {id: 'p6'}) SET p.summary = 'hnsw graphs for vector search'").ok);
  // Mode 'changed' embeds p6 again because its text differs from the one its vector was made from,
  // and skips the other five.
  EXPECT_EQ(ok_rows(graph, embed, {{"mode", Value::string("changed")}}, holder),
            (std::vector<std::string>{"1 | 5 | 16 | ngram-16"}));
  // The passes above have already raised the counter, so the check below is on the difference.
  const int before = calls;
  // Two calls of one text cost one embedder call; the text's ranking is the vector's.
  const auto by_text = ok_rows(
      graph,
      "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: $q, top_k: 3}) YIELD node "
      "WITH collect(node.id) AS a "
      "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', text: 'vector search', top_k: 3}) "
      "YIELD node RETURN a, collect(node.id) AS b",
      {{"q", Value::string("vector search")}}, holder);
  // One CALL takes the text from $q and the other has it as a literal. They still share one
  // embedding, since the text is the same.
  EXPECT_EQ(calls, before + 1);
  // Runs without an embedder: a query that brings its own vector does not need one.
  const auto by_vector = ok_rows(
      graph, "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', top_k: 3, vector: " +
                 vector_literal(ngram_vector("vector search", kDimension)) + "}) YIELD node RETURN collect(node.id)");
  // front() on an empty vector is undefined, so the sizes are asserted before the rows are
  // compared.
  ASSERT_EQ(by_text.size(), 1u);
  ASSERT_EQ(by_vector.size(), 1u);
  // The text statement returns both rankings in one row, so its line is the vector's line twice
  // with the separator between.
  EXPECT_EQ(by_text.front(), by_vector.front() + " | " + by_vector.front());
}

// An embedder of the given dimension that reports the given model name, or none.
std::shared_ptr<embeddings::EmbedderHolder> model_holder(std::size_t dimension, std::optional<std::string> model) {
  // Like ngram_holder but without a counter, and with dimension and name open, so a case can
  // present a wider model or one that reports no name.
  auto holder = std::make_shared<embeddings::EmbedderHolder>();
  holder->register_embedder(std::make_shared<embeddings::CallableEmbedder>(
                                dimension,
                                [dimension](std::span<const std::string> texts) {
                                  // The dimension is captured by value, because the callable runs
                                  // long after this function has returned.
                                  std::vector<std::vector<float>> out;
                                  for (const std::string& text : texts) out.push_back(ngram_vector(text, dimension));
                                  return std::expected<std::vector<std::vector<float>>, std::string>(std::move(out));
                                }),
                            std::move(model));
  return holder;
}

// A pass of db.node_embeddings.embed over a Paper store that model-a filled for p1..p6, with a seventh paper
// not yet embedded; `change` runs first when given.
struct EmbedPass {
  // Becomes part of the gtest name unchanged, so it may hold only letters, digits and underscores.
  std::string name;
  // A statement run after p7 is created and before the pass under test. Empty means no extra
  // change.
  std::string change;
  // The ids passed as $ids, which select the papers the pass is called for. Papers outside the
  // list keep whatever vector they have.
  std::vector<std::string> papers;
  std::string mode;
  std::size_t dimension = kDimension;
  // std::nullopt is an embedder that reports no model name, which the refusal text calls
  // "unknown".
  std::optional<std::string> model;
  std::string error;    // empty: the pass succeeds
  std::string listing;  // count | dimension | model (empty: none) after the pass, unchanged on a refusal
};

// Each case starts from a graph of its own, so the store a pass leaves behind cannot influence the
// next one.
class EmbedPasses : public ::testing::TestWithParam<EmbedPass> {};

// Also used for the first pass, when p7 does not exist yet: the ids are matched with IN, so the
// seventh simply finds no paper.
const std::vector<std::string> kSevenPapers{"p1", "p2", "p3", "p4", "p5", "p6", "p7"};

TEST_P(EmbedPasses, KeepOneModelAndOneDimensionPerStore) {
  const EmbedPass& pass = GetParam();
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  const char* embed =
      "MATCH (p:Paper) WHERE p.id IN $ids WITH collect(p) AS papers CALL db.node_embeddings.embed({type: 'Paper', "
      "text_column: 'summary', nodes: papers, mode: $mode}) YIELD embedded RETURN embedded";
  // Turns the ids into a list value, so that one statement text serves both the full and the
  // partial selections.
  const auto ids = [](const std::vector<std::string>& papers) {
    Value::List list;
    for (const std::string& id : papers) list.push_back(Value::string(id));
    return Value::list(std::move(list));
  };
  // Fills the store as model-a and asserts the 6, because the listings expected below are counted
  // from this state.
  ASSERT_EQ(ok_rows(graph, embed, {{"ids", ids(kSevenPapers)}, {"mode", Value::string("missing")}},
                    model_holder(kDimension, "model-a")),
            (std::vector<std::string>{"6"}));
  // Created after the first pass, so p7 has a text but no vector, and a pass over all seven papers
  // has something to add.
  ASSERT_TRUE(run(graph, "CREATE (:Paper {id: 'p7', summary: 'graph embeddings for retrieval'})").ok);
  if (!pass.change.empty()) {
    ASSERT_TRUE(run(graph, pass.change).ok);
  }
  const char* listing = "CALL db.node_embeddings.list() YIELD count, dimension, model RETURN count, dimension, model";
  // Goes through run instead of ok_rows, because a refusal is the expected outcome of some cases.
  const Answer answer = run(graph, embed, {{"ids", ids(pass.papers)}, {"mode", Value::string(pass.mode)}},
                            model_holder(pass.dimension, pass.model));
  if (pass.error.empty()) {
    EXPECT_TRUE(answer.ok) << answer.error;
  } else {
    // The whole message is compared, so a pass that fails for another reason does not count as the
    // expected refusal.
    EXPECT_EQ(answer.error, prefixed(pass.error));
  }
  // Checked for successes and refusals alike. A refused pass has to leave "6 | 16 | model-a", the
  // state after the first pass.
  EXPECT_EQ(ok_rows(graph, listing), (std::vector<std::string>{pass.listing}));
}

// The common start of the refusals for a changed model; each case appends the name, or "unknown",
// and the advice.
const std::string kOtherModel =
    "CALL db.node_embeddings.embed: the existing embedding store was generated by model 'model-a', but the current "
    "model is ";

// Under mode 'all' the outcome depends on what stays behind. Over every paper model-b takes over
// the store. Over p1 alone the other five vectors remain from model-a, so the store names no
// model. A 24-component model may replace everything but is refused for p1 alone, as 16-component
// vectors would remain. When p6 has lost its summary its vector is dropped: 6 - 1 + 1 for p7 gives
// 6, and 5 when p6 is the only paper selected.
INSTANTIATE_TEST_SUITE_P(
    Statements, EmbedPasses,
    ::testing::Values(
        EmbedPass{"SameModelAddsTheNewPaper", "", kSevenPapers, "missing", kDimension, "model-a", "", "7 | 16 | model-a"},
        EmbedPass{"OtherModelMissing", "", kSevenPapers, "missing", kDimension, "model-b",
                  kOtherModel + "'model-b'; use mode='all' to rebuild the selected nodes", "6 | 16 | model-a"},
        EmbedPass{"OtherModelChanged", "", kSevenPapers, "changed", kDimension, "model-b",
                  kOtherModel + "'model-b'; use mode='all' to rebuild the selected nodes", "6 | 16 | model-a"},
        EmbedPass{"UnnamedModelChanged", "", kSevenPapers, "changed", kDimension, std::nullopt,
                  kOtherModel + "unknown; use mode='all' to rebuild the selected nodes", "6 | 16 | model-a"},
        EmbedPass{"OtherModelAllOverEveryPaper", "", kSevenPapers, "all", kDimension, "model-b", "",
                  "7 | 16 | model-b"},
        EmbedPass{"OtherModelAllOverOnePaper", "", {"p1"}, "all", kDimension, "model-b", "", "6 | 16 | "},
        EmbedPass{"WiderModelAllOverEveryPaper", "", kSevenPapers, "all", 24, "model-c", "", "7 | 24 | model-c"},
        EmbedPass{"WiderModelAllOverOnePaper", "", {"p1"}, "all", 24, "model-c",
                  "CALL db.node_embeddings.embed: the model produces 24-d vectors but the existing node store is 16-d "
                  "and retained vectors would remain",
                  "6 | 16 | model-a"},
        EmbedPass{"AllDropsTheVectorOfALostText", "MATCH (p:Paper {id: 'p6'}) REMOVE p.summary", kSevenPapers, "all",
                  kDimension, "model-a", "", "6 | 16 | model-a"},
        EmbedPass{"AllOverOnlyALostText", "MATCH (p:Paper {id: 'p6'}) REMOVE p.summary", {"p6"}, "all", kDimension,
                  "model-a", "", "5 | 16 | model-a"}),
    [](const auto& info) { return info.param.name; });

// The statement's cancel flag, set by the embedder while it answers the first of three batches, stops the pass
// before the next batch; nothing of it is written.
TEST(EmbeddingProcedures, GenerationStopsBetweenBatchesOnceTheStatementIsCancelled) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  // Shared between the statement's options and the embedder, so the embedder can cancel the
  // statement that is calling it. That makes the moment of cancellation exact without a second
  // thread.
  auto cancel = std::make_shared<std::atomic<std::uint8_t>>(0);
  int batches = 0;
  auto holder = std::make_shared<embeddings::EmbedderHolder>();
  holder->register_embedder(std::make_shared<embeddings::CallableEmbedder>(
                                kDimension,
                                [&](std::span<const std::string> texts) {
                                  ++batches;
                                  // The flag is set but the batch is still answered successfully,
                                  // so the stop has to come from the pass looking at the flag and
                                  // not from an embedder error.
                                  cancel->store(1);
                                  std::vector<std::vector<float>> out;
                                  for (const std::string& text : texts) out.push_back(ngram_vector(text, kDimension));
                                  return std::expected<std::vector<std::vector<float>>, std::string>(std::move(out));
                                }),
                            "ngram-16");
  const param::QueryParams params;
  // The options are filled in here because run() offers no way to pass a cancel flag. params is a
  // named variable since only its address is stored.
  statement::ExecuteOptions options;
  options.params = &params;
  options.embedder = holder;
  options.cancel = cancel;
  // Six papers with a batch_size of 2 make three batches, so two would still follow the one that
  // sets the flag.
  const auto result = write::execute_mut(
      graph,
      "MATCH (p:Paper) WITH collect(p) AS papers CALL db.node_embeddings.embed({type: 'Paper', text_column: "
      "'summary', nodes: papers, batch_size: 2}) YIELD embedded RETURN embedded",
      options);
  ASSERT_FALSE(result.has_value());
  // The statement reports its cancellation in its own words; the pass stopped after the batch that saw it.
  EXPECT_EQ(result.error().message(), "Query cancelled");
  // A count of 1 shows that no second batch was started after the flag was set.
  EXPECT_EQ(batches, 1);
  // The first batch had already delivered its vectors, and still no store may exist afterwards.
  EXPECT_FALSE(dir_graph::graph_has_embedding_stores(graph));
}

// The relationship counterpart of the refused model change above. The statement gives no mode, so
// the refusal also holds for the default one.
TEST(EmbeddingProcedures, ARelationshipPassRefusesAnotherModelOverItsSlice) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  const char* embed =
      "MATCH ()-[r:CITES]->() WITH collect(r) AS rs CALL db.relationship_embeddings.embed({type: 'CITES', "
      "text_column: 'context', relationships: rs}) YIELD embedded RETURN embedded";
  // Puts the three CITES edges under model-a; the count is asserted because the last check expects
  // the same 3.
  ASSERT_EQ(ok_rows(graph, embed, {}, model_holder(kDimension, "model-a")), (std::vector<std::string>{"3"}));
  // Adds a fourth edge without a vector, so the second pass has work for the new model.
  ASSERT_TRUE(run(graph, "MATCH (a:Paper {id: 'p2'}), (b:Paper {id: 'p1'}) CREATE (a)-[:CITES {context: 'revisits'}]->(b)")
                  .ok);
  // The wording differs from the node procedure: it speaks of the relationship embedding store and
  // of the selected slice.
  EXPECT_EQ(run(graph, embed, {}, model_holder(kDimension, "model-b")).error,
            prefixed("CALL db.relationship_embeddings.embed: the existing relationship embedding store was generated "
                     "by model 'model-a', but the current model is 'model-b'; use mode='all' to rebuild the selected "
                     "slice"));
  // Still three vectors under model-a: the new edge was not added by the refused pass.
  EXPECT_EQ(ok_rows(graph, "CALL db.relationship_embeddings.list() YIELD count, model RETURN count, model"),
            (std::vector<std::string>{"3 | model-a"}));
}

// Takes a relationship store through writing, querying, indexing, the loss of a member and
// dropping, each stage starting from the state the previous one left.
TEST(EmbeddingProcedures, RelationshipStoresAreWrittenFromBoundRelationshipsAndQueried) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  // The vector is [w, 1], so the three edges get [1, 1], [2, 1] and [3, 1], and their distances
  // can be read off the weights.
  EXPECT_EQ(ok_rows(graph, "MATCH ()-[r:CITES]->() WITH collect({relationship: r, vector: [r.w, 1.0]}) AS entries "
                           "CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context', entries: "
                           "entries}) YIELD stored, dimension RETURN stored, dimension"),
            (std::vector<std::string>{"3 | 2"}));
  // Under the euclidean metric the distances to [3, 1] are 0, 1 and 2 for w = 3, 2 and 1. The two
  // nearest are therefore p2 to p3 and p1 to p3.
  EXPECT_EQ(ok_rows(graph, "CALL db.relationship_embeddings.query({text_column: 'context', vector: [3.0, 1.0], "
                           "metric: 'euclidean', top_k: 2}) YIELD relationship, type "
                           "RETURN startNode(relationship).id, endNode(relationship).id, relationship.w, type"),
            (std::vector<std::string>{"p2 | p3 | 3 | CITES", "p1 | p3 | 2 | CITES"}));
  // The store is named after the text column with _emb added, as for nodes, and all three edges
  // have a vector.
  EXPECT_EQ(ok_rows(graph, "CALL db.relationship_embeddings.list() YIELD entity, type, store, count, unembedded "
                           "RETURN entity, type, store, count, unembedded"),
            (std::vector<std::string>{"relationship | CITES | context_emb | 3 | 0"}));
  // Indexing comes before the deletion, so the later listing can show what deleting an edge does
  // to an index.
  EXPECT_EQ(ok_rows(graph, "CALL db.relationship_embeddings.build_index({type: 'CITES', text_column: 'context'}) "
                           "YIELD indexed RETURN indexed"),
            (std::vector<std::string>{"3"}));
  // Deleting a relationship takes its vector out of the store.
  ASSERT_TRUE(run(graph, "MATCH ()-[r:CITES {w: 3.0}]->() DELETE r").ok);
  // The deleted edge leaves two vectors and discards the index with it, so the state is "none" and
  // not "stale".
  EXPECT_EQ(ok_rows(graph, "CALL db.relationship_embeddings.list() YIELD count, index_state RETURN count, index_state"),
            (std::vector<std::string>{"2 | none"}));
  // Dropping the store removes it once; a second drop finds nothing, and a node store is not touched.
  ASSERT_TRUE(run(graph, "MATCH (p:Paper) WITH collect({node: p, vector: [1.0, 0.0]}) AS entries "
                         "CALL db.node_embeddings.set({type: 'Paper', text_column: 'context', entries: entries}) "
                         "YIELD stored RETURN stored").ok);
  const std::string drop =
      "CALL db.relationship_embeddings.drop({type: 'CITES', text_column: 'context'}) YIELD dropped RETURN dropped";
  // The same statement twice: the first finds the store and answers true, the second finds none
  // and answers false without failing.
  EXPECT_EQ(ok_rows(graph, drop), (std::vector<std::string>{"true"}));
  EXPECT_EQ(ok_rows(graph, drop), (std::vector<std::string>{"false"}));
  EXPECT_EQ(ok_rows(graph, "CALL db.relationship_embeddings.list() YIELD count RETURN count"),
            (std::vector<std::string>{}));
  // The node store has the same text column, 'context', so this shows that the drop kept the two
  // kinds apart. The expected count is asked of the graph instead of being written as a literal.
  EXPECT_EQ(ok_rows(graph, "CALL db.node_embeddings.list() YIELD type, count RETURN type, count"),
            ok_rows(graph, "MATCH (p:Paper) RETURN 'Paper', count(p)"));
}

// A statement that has to fail and the message it has to fail with. The message is held without
// the lead-in that prefixed() adds.
struct Refusal {
  // Used as the gtest name as it is, so it must be unique in the table and free of spaces and
  // punctuation.
  std::string name;
  std::string statement;
  std::string message;
};
// Prints the name only, since the statements and messages are long and the name already identifies
// the case.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Every refusal on a graph whose Paper store holds p1 and p2 under cosine, and whose CITES store holds one vector.
class EmbeddingRefusals : public ::testing::TestWithParam<Refusal> {};

::tessel::graph::dir_graph::SharedGraph refusal_graph() {
  ::tessel::graph::dir_graph::SharedGraph held = papers_graph();
  DirGraph& graph = *held;
  // Fixes the Paper store at three components and the cosine metric. Vectors of two components,
  // and a batch that asks for dot_product, are refused on the strength of this.
  EXPECT_TRUE(run(graph, "MATCH (a:Paper {id: 'p1'}), (b:Paper {id: 'p2'}) CALL db.node_embeddings.set({type: "
                         "'Paper', text_column: 'summary', entries: [{node: a, vector: [1, 0, 0]}, {node: b, vector: "
                         "[0, 1, 0]}]}) YIELD stored RETURN stored")
                  .ok);
  // The relationship store has two components where the node store has three, so a message quoting
  // the wrong store's dimension would be noticed.
  EXPECT_TRUE(run(graph, "MATCH ()-[r:CITES {w: 1.0}]->() CALL db.relationship_embeddings.set({type: 'CITES', "
                         "text_column: 'context', entries: [{relationship: r, vector: [1, 0]}]}) YIELD stored "
                         "RETURN stored")
                  .ok);
  return held;
}

// Stops inside the argument map after a comma, for the cases to finish. p3 has no vector yet, so
// an entry that was written after all would raise the store's count and show in the listing.
const char* kSetP3 = "MATCH (p:Paper {id: 'p3'}) CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', ";

// The messages are given in full, including the parts worked out from the input. Coordinates and
// entries count from 0: the NaN in $nan is coordinate 1. Where the store's name is given as the
// column, the suffix is added again, so 'summary_emb' is looked up as 'summary_emb_emb' and
// 'summary' is suggested. Lists of types in a message are sorted, so ['Paper', 'Memo'] reads
// 'Memo', 'Paper'.
const Refusal kRefusals[] = {
    {"WrongDimension", std::string(kSetP3) + "entries: [{node: p, vector: [1, 2]}]}) YIELD stored RETURN stored",
     "Embedding for node Paper:p3 (entries[0]) has dimension 2, expected 3"},
    {"NaNComponent", std::string(kSetP3) + "entries: [{node: p, vector: $nan}]}) YIELD stored RETURN stored",
     "Invalid embedding for node Paper:p3 (entries[0]): vector coordinate 1 must be finite (got NaN)"},
    {"InfiniteComponent", std::string(kSetP3) + "entries: [{node: p, vector: $inf}]}) YIELD stored RETURN stored",
     "Invalid embedding for node Paper:p3 (entries[0]): vector coordinate 2 must be finite (got -inf)"},
    {"EntryNotAMap", std::string(kSetP3) + "entries: [p]}) YIELD stored RETURN stored",
     "CALL db.node_embeddings.set: each entry must be a map"},
    {"EntryExtraKey", std::string(kSetP3) + "entries: [{node: p, vec: [1]}]}) YIELD stored RETURN stored",
     "CALL db.node_embeddings.set: entry: unknown parameter 'vec'. Accepted: node, vector."},
    {"EntryWithoutVector", std::string(kSetP3) + "entries: [{node: p}]}) YIELD stored RETURN stored",
     "CALL db.node_embeddings.set: 'vector' must be a numeric list"},
    {"EntryWithoutNode", std::string(kSetP3) + "entries: [{vector: [1, 0, 0]}]}) YIELD stored RETURN stored",
     "CALL db.node_embeddings.set: each entry requires 'node'"},
    {"NodeOfAnotherType",
     "MATCH (n:Note {id: 'n1'}) CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', entries: "
     "[{node: n, vector: [1, 0, 0]}]}) YIELD stored RETURN stored",
     "CALL db.node_embeddings.set: entries[0] has type 'Note', expected 'Paper'"},
    {"NodeTwice",
     std::string(kSetP3) + "entries: [{node: p, vector: [1, 0, 0]}, {node: p, vector: [0, 0, 1]}]}) YIELD stored "
                           "RETURN stored",
     "CALL db.node_embeddings.set: node Paper:p3 appears more than once (entries[0] and entries[1])"},
    {"MetricOfAnotherStore",
     std::string(kSetP3) + "metric: 'dot_product', entries: [{node: p, vector: [1, 0, 0]}]}) YIELD stored RETURN stored",
     "Store metric is 'cosine', but this batch requested 'dot_product'"},
    {"MissingType", "CALL db.node_embeddings.drop({text_column: 'summary'})",
     "CALL db.node_embeddings.drop: missing parameter 'type'"},
    {"EmptyType", "CALL db.node_embeddings.drop({type: '', text_column: 'summary'})",
     "CALL db.node_embeddings.drop: 'type' must be a non-empty string, got String"},
    {"UnknownParameter", "CALL db.node_embeddings.list({typo: 1})",
     "CALL db.node_embeddings.list: unknown parameter 'typo'. Accepted: type, text_column."},
    {"RemoveFromMissingStore",
     "MATCH (p:Paper {id: 'p1'}) CALL db.node_embeddings.remove({type: 'Paper', text_column: 'abstract', nodes: [p]}) "
     "YIELD removed RETURN removed",
     "No embedding store 'Paper.abstract_emb'"},
    {"IndexOptionNotPositive", "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary', m: 0})",
     "CALL db.node_embeddings.build_index: 'm' must be a positive integer"},
    {"IndexOnMissingStore", "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'abstract'})",
     "No embedding store 'Paper.abstract_emb' to index. Embedded text columns: summary. Write one first with CALL "
     "db.node_embeddings.embed or db.node_embeddings.set with {type: 'Paper', text_column: 'abstract'}."},
    {"IndexUnderTheStoreName", "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary_emb'})",
     "No embedding store 'Paper.summary_emb_emb' to index. Did you mean 'summary'? db.node_embeddings.build_index "
     "takes the text column; 'summary_emb' is the embedding store's own name. Write one first with CALL "
     "db.node_embeddings.embed or db.node_embeddings.set with {type: 'Paper', text_column: 'summary_emb'}."},
    {"IndexUnderPoincare",
     "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary', metric: 'poincare'})",
     "build_vector_index: the 'poincare' metric is not supported by HNSW; Poincar\u00e9 search stays on the exact "
     "(brute-force) path."},
    {"RefreshWithoutIndex", "CALL db.node_embeddings.refresh_index({type: 'Paper', text_column: 'summary'})",
     "refresh_vector_index: no vector index on 'Paper.summary_emb' to refresh \u2014 none was built, or a delete of "
     "an embedded node (or a vacuum()) dropped it. Build one with CALL db.node_embeddings.build_index({type: "
     "'Paper', text_column: 'summary'})."},
    {"QueryWithoutStore", "CALL db.node_embeddings.query({text_column: 'abstract', vector: [1, 0, 0]})",
     "CALL db.node_embeddings.query: no node embedding store for text_column 'abstract'"},
    {"QueryOfAnotherDimension",
     "CALL db.node_embeddings.query({text_column: 'summary', vector: [1, 0]}) YIELD node RETURN node",
     "Query dimension 2 does not match store dimension 3 of 'Paper.summary'"},
    {"QueryWithNaN", "CALL db.node_embeddings.query({text_column: 'summary', vector: $nan}) YIELD node RETURN node",
     "Invalid node embedding query: vector coordinate 1 must be finite (got NaN)"},
    {"QueryOfATypeWithoutStore",
     "CALL db.node_embeddings.query({types: ['Paper', 'Note'], text_column: 'summary', vector: [1, 0, 0]})",
     "No node embedding store 'Note.summary'"},
    {"QueryWithEmptyTypes", "CALL db.node_embeddings.query({types: [], text_column: 'summary', vector: [1, 0, 0]})",
     "CALL db.node_embeddings.query: 'types' is empty; name at least one node type, or omit it to rank every "
     "'summary' store"},
    {"QueryWithTypeAndTypes",
     "CALL db.node_embeddings.query({type: 'Paper', types: ['Paper'], text_column: 'summary', vector: [1, 0, 0]})",
     "CALL db.node_embeddings.query: 'type' and 'types' are mutually exclusive; name one node type, or a list of them"},
    {"QueryWithTextAndVector",
     "CALL db.node_embeddings.query({text_column: 'summary', text: 'x', vector: [1, 0, 0]}) YIELD node RETURN node",
     "CALL db.node_embeddings.query: 'text' and 'vector' are mutually exclusive; pass the query as text to embed, or "
     "as a vector"},
    {"QueryTextFromARow",
     "MATCH (p:Paper) CALL db.node_embeddings.query({text_column: 'summary', text: p.summary}) YIELD node RETURN node",
     "CALL db.node_embeddings.query: 'text' must be a string literal or a $parameter; it is embedded once before "
     "execution, so it cannot depend on a row"},
    {"SetOnAnUnknownType",
     "CALL db.node_embeddings.set({type: 'Papr', text_column: 'summary', entries: []}) YIELD stored RETURN stored",
     "Node type 'Papr' does not exist in the graph"},
    {"QueryTextParameterNotAString",
     "CALL db.node_embeddings.query({text_column: 'summary', text: $n}) YIELD node RETURN node",
     "CALL db.node_embeddings.query: parameter $n for 'text' must be a string; pass a query vector as 'vector'"},
    {"QueryTextWithoutEmbedder",
     "CALL db.node_embeddings.query({text_column: 'summary', text: 'graphs'}) YIELD node RETURN node",
     "Embedding query text for text_score() or CALL db.node_embeddings.query / db.relationship_embeddings.query({text: "
     "...}) requires a registered embedding model. Pass embedder=model to vantrel._run_cli (Python) or register one "
     "with Engine::set_embedder or ExecuteOptions::embedder (C++ hosts), or pass the query as a vector."},
    {"EmbedWithoutEmbedder",
     "MATCH (p:Paper {id: 'p3'}) CALL db.node_embeddings.embed({type: 'Paper', text_column: 'summary', nodes: [p]}) "
     "YIELD embedded RETURN embedded",
     "CALL db.node_embeddings.embed: no embedding model is registered with this graph. Register one (embedder= of "
     "vantrel._run_cli in Python, Engine::set_embedder in C++), or pass the vectors with db.node_embeddings.set"},
    {"EmbedModeInCapitals",
     "MATCH (p:Paper {id: 'p3'}) CALL db.node_embeddings.embed({type: 'Paper', text_column: 'summary', nodes: [p], "
     "mode: 'ALL'}) YIELD embedded RETURN embedded",
     "CALL db.node_embeddings.embed: unknown mode 'ALL'; use missing, changed, or all"},
    {"EmbedNodeOutsideTheTypes",
     "MATCH (n:Note {id: 'n1'}) CALL db.node_embeddings.embed({types: ['Paper', 'Memo'], text_column: 'summary', "
     "nodes: [n]}) YIELD embedded RETURN embedded",
     "CALL db.node_embeddings.embed: nodes[0] has type 'Note', expected one of 'Memo', 'Paper'"},
    {"EmbedBatchOfZero",
     "MATCH (p:Paper {id: 'p3'}) CALL db.node_embeddings.embed({type: 'Paper', text_column: 'summary', nodes: [p], "
     "batch_size: 0}) YIELD embedded RETURN embedded",
     "CALL db.node_embeddings.embed: 'batch_size' must be a positive integer"},
    {"RelationshipEntryHoldingANode",
     "MATCH (p:Paper {id: 'p3'}) CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context', "
     "entries: [{relationship: p, vector: [1, 0]}]}) YIELD stored RETURN stored",
     "CALL db.relationship_embeddings.set: expected a relationship value"},
    {"RelationshipOfAnotherDimension",
     "MATCH ()-[r:CITES {w: 2.0}]->() CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context', "
     "entries: [{relationship: r, vector: [1, 0, 0]}]}) YIELD stored RETURN stored",
     "Embedding for relationship 1 (entries[0]) has dimension 3, expected 2"},
    {"RelationshipTwice",
     "MATCH (a {id: 'p1'})-[r:CITES {w: 2.0}]->(b) CALL db.relationship_embeddings.remove({type: 'CITES', "
     "text_column: 'context', relationships: [r, r]}) YIELD removed RETURN removed",
     "CALL db.relationship_embeddings.remove: relationship (Paper:p1)-[:CITES]->(Paper:p3) appears more than once "
     "(relationships[0] and relationships[1])"},
    {"RelationshipIndexOfDegreeOne",
     "CALL db.relationship_embeddings.build_index({type: 'CITES', text_column: 'context', m: 1})",
     "HNSW option 'm' must be at least 2"},
    // The text column of a relationship store must be a property of the type (or already have a store).
    {"RelationshipSetUnderTheStoreName",
     "MATCH ()-[r:CITES {w: 2.0}]->() CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context_emb', "
     "entries: [{relationship: r, vector: [1, 0]}]}) YIELD stored RETURN stored",
     "CALL db.relationship_embeddings.set: Text column 'context_emb' not found on any 'CITES' relationship. "
     "text_column names the relationship property holding the text (e.g. 'context'), not the embedding store name. "
     "'CITES' relationships carry: context, w."},
    {"RelationshipEmbedOfAColumnNoneCarries",
     "MATCH ()-[r:CITES {w: 2.0}]->() CALL db.relationship_embeddings.embed({type: 'CITES', text_column: 'note', "
     "relationships: [r]}) YIELD embedded RETURN embedded",
     "CALL db.relationship_embeddings.embed: Text column 'note' not found on any 'CITES' relationship. "
     "text_column names the relationship property holding the text (e.g. 'context'), not the embedding store name. "
     "'CITES' relationships carry: context, w."},
    {"RelationshipQueryWithoutStore",
     "CALL db.relationship_embeddings.query({text_column: 'summary', vector: [1, 0]}) YIELD relationship RETURN 1",
     "CALL db.relationship_embeddings.query: no relationship embedding store for text_column 'summary'. "
     "Relationship embedding stores: CITES.context."},
};

// Each refusal is checked twice over: by its exact message, and by listings of both kinds of store
// taken before and after.
TEST_P(EmbeddingRefusals, RefuseWithTheirTextAndWriteNothing) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = refusal_graph();
  DirGraph& graph = *graph_held;
  // A lambda, so that precisely the same two queries run on both sides of the refused statement.
  // Captures the graph by reference and sees its current state.
  const auto listing = [&] {
    return std::make_pair(ok_rows(graph, kList),
                          ok_rows(graph, "CALL db.relationship_embeddings.list() YIELD count RETURN count"));
  };
  const auto before = listing();
  // NaN and infinity are passed as parameters, because the vectors in the statement texts are
  // written as plain number literals.
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  const auto inf = std::numeric_limits<double>::infinity();
  // All cases get the same parameters and use those they name. The infinity is negated and sits at
  // coordinate 2, matching "-inf" in its message, and $n is the integer where a text is expected.
  const param::QueryParams params{
      {"nan", Value::list({Value::float64(0.0), Value::float64(nan), Value::float64(0.0)})},
      {"inf", Value::list({Value::float64(0.0), Value::float64(1.0), Value::float64(-inf)})},
      {"n", Value::int64(3)}};
  const Answer answer = run(graph, GetParam().statement, params);
  // Asserted, because after an unexpected success the error text is empty and the comparison below
  // would say nothing useful.
  ASSERT_FALSE(answer.ok) << GetParam().statement;
  EXPECT_EQ(answer.error, prefixed(GetParam().message));
  // Compares every listed column of the node stores, such as count, metric and index state, and
  // the vector count of the relationship store.
  EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Statements, EmbeddingRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

TEST(EmbeddingProcedures, AHugeBatchIsRefusedBeforeAnyVectorIsRead) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  // One element past the ceiling, each a bare integer: the list costs little, and nothing of it is converted.
  Value::List entries(1'000'001, Value::int64(0));
  // The list is moved into the parameter, so the million values are not copied a second time.
  const param::QueryParams params{{"entries", Value::list(std::move(entries))}};
  const Answer answer = run(graph,
                            "CALL db.node_embeddings.set({type: 'Paper', text_column: 'summary', entries: $entries}) "
                            "YIELD stored RETURN stored",
                            params);
  // The integers are not valid entries either, and would otherwise be refused with "each entry
  // must be a map". Getting the message about the size shows that the count is tested first.
  EXPECT_EQ(answer.error, prefixed("CALL db.node_embeddings.set: 'entries' holds 1000001 entries, more than the "
                                   "1000000 one call accepts; split them over several calls"));
  // No Paper store existed before the call, so any store found here would have been made by the
  // refused batch.
  EXPECT_FALSE(dir_graph::graph_has_embedding_stores(graph));
}

// A statement is undone as a whole: an embedding store dropped by its first CALL has to be back
// when its second CALL fails.
TEST(EmbeddingProcedures, AFailedStatementPutsTheStoresBack) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  // Taken with the store in place, so `before` holds one row with six vectors and the final
  // comparison is not between two empty listings.
  const auto before = ok_rows(graph, kList);
  // The drop in the first half succeeds. The second half then fails because there is no store for
  // the column 'nope', and that failure is what has to bring the dropped store back.
  const Answer answer = run(graph,
                            "CALL db.node_embeddings.drop({type: 'Paper', text_column: 'summary'}) YIELD dropped "
                            "WITH dropped CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'nope'}) "
                            "YIELD indexed RETURN indexed");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(ok_rows(graph, kList), before);
}

TEST(EmbeddingProcedures, ASavedGraphAnswersItsQueriesAsBefore) {
  // This test goes through the engine's own graph type instead of a DirGraph, since saving and
  // opening are offered on that level.
  engine::Engine engine;
  engine::Graph graph = engine::new_empty_graph();
  // Named and kept for the whole test, because the write lambda puts its address into the options
  // of every statement.
  const param::QueryParams vectors = paper_vectors();
  std::string create = "CREATE ";
  for (std::size_t i = 0; i < std::size(kPapers); ++i)
    create += (i ? ", " : "") + std::string("(:Paper {id: '") + kPapers[i][0] + "', summary: '" + kPapers[i][1] + "'})";
  // ASSERT_TRUE returns from the lambda and not from the test, so a failed write is reported with
  // its text and error while the test carries on.
  const auto write = [&](const std::string& text) {
    engine::QueryOptions options;
    options.params = &vectors;
    const auto done = engine::execute_write(engine, graph, text, options);
    ASSERT_TRUE(done.has_value()) << text << "\n" << done.error().message();
  };
  write(create);
  write(kSetPapers);
  // The index is built before saving, so a loaded graph has to bring a usable index with it to
  // answer with "hnsw" again.
  write("CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary'})");
  // Lies in gtest's temporary directory under a fixed name, so two copies of this test running at
  // once would share the file.
  const auto path = std::filesystem::path(::testing::TempDir()) / "embedding_procedures_round_trip.tsl";
  ASSERT_TRUE(engine::save_graph(graph, path).has_value());
  auto loaded = engine::open_graph(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // Removed as soon as the graph is open, so that a later failure does not leave the file behind.
  std::filesystem::remove(path);
  // Takes the graph as an argument, so the original and the loaded one are asked exactly the same
  // questions.
  const auto answers = [&](const engine::Graph& g) {
    std::vector<std::string> out;
    for (const char* text : {"vector search graphs", "graph databases", "pasta"}) {
      const std::string statement =
          "CALL db.node_embeddings.query({type: 'Paper', text_column: 'summary', top_k: 3, vector: " +
          vector_literal(ngram_vector(text, kDimension)) + "}) YIELD node, score, search_method "
          "RETURN node.id, score, search_method";
      const auto result = engine.query(*g, statement, {});
      EXPECT_TRUE(result.has_value()) << result.error().message();
      // After a failed query there are no rows to read. The missing lines then make the size check
      // below fail as well.
      if (!result) continue;
      for (const auto& row : result->rows) {
        std::string line;
        // The score is compared as text, so equality is judged on what value_to_text prints.
        for (const Value& cell : row) line += datatypes::value_to_text(cell) + ";";
        out.push_back(line);
      }
    }
    // One more line for the listing, which has to hold a single store. This brings the total to
    // ten.
    out.push_back(engine.query(*g, kList, {})->rows.size() == 1 ? "one store" : "stores differ");
    return out;
  };
  const auto expected = answers(graph);
  // Three texts with top_k 3 give nine lines, plus the one about the stores. Without this check
  // two equally incomplete answers would pass as equal.
  EXPECT_EQ(expected.size(), 10u);
  // search_method is the last column and each cell is followed by a semicolon, hence "hnsw;". It
  // proves that the original was already answering from its index.
  EXPECT_TRUE(expected.front().ends_with("hnsw;"));
  EXPECT_EQ(answers(*loaded), expected);
}

// The papers of papers_graph under declared validity: p2 from 2021 on, p5 until 2019, the others always; the
// CITES edge p1->p2 from 2021 on. Every paper and every CITES edge has a vector, and both stores an index.
::tessel::graph::dir_graph::SharedGraph dated_papers_graph() {
  ::tessel::graph::dir_graph::SharedGraph held = papers_graph();
  DirGraph& graph = *held;
  // The summaries get their vectors first; the dates are put on the papers afterwards as ordinary
  // properties.
  EXPECT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  EXPECT_TRUE(run(graph, "MATCH ()-[r:CITES]->() WITH collect({relationship: r, vector: [r.w, 1.0]}) AS entries "
                         "CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'context', entries: "
                         "entries}) YIELD stored RETURN stored")
                  .ok);
  // Run in this order so that the dates are in place before the indexes are built and before the
  // validity is declared further down.
  for (const char* statement :
       {"MATCH (p:Paper {id: 'p2'}) SET p.vf = date('2021-01-01')", "MATCH (p:Paper {id: 'p5'}) SET p.vt = date('2019-01-01')",
        "MATCH (:Paper {id: 'p1'})-[r:CITES]->(:Paper {id: 'p2'}) SET r.since = date('2021-01-01')",
        "CALL db.node_embeddings.build_index({type: 'Paper', text_column: 'summary'})",
        "CALL db.relationship_embeddings.build_index({type: 'CITES', text_column: 'context'})"}) {
    const Answer answer = run(graph, statement);
    EXPECT_TRUE(answer.ok) << statement << "\n" << answer.error;
  }
  using features::temporal::TemporalConfig;
  using features::temporal::ValidityConvention;
  // Half-open means that the start belongs to the period and the end does not. p2 has only a start
  // and p5 only an end, so each is open on the other side, and papers with neither date are valid
  // at any instant.
  declare_node_valid_time(graph, "Paper",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  // Only the edge from p1 to p2 has a `since`, and no edge has an `until`, so the other two edges
  // have no limits of their own.
  declare_relationship_valid_time(
      graph, "CITES", TemporalConfig{"since", "until", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  return held;
}

// One query by vector under a validity context. The expected rows are not stored but derived from
// the brute-force ranking minus the hidden papers.
struct MaskedQuery {
  std::string name;
  // Pasted directly before CALL, so a clause given here has to end with a space.
  std::string context;             // the statement's FOR clause, or empty
  // Pasted inside the argument map behind the vector, so it has to begin with ", " when it is not
  // empty.
  std::string options;             // added to the query's options
  std::vector<std::string> hidden;  // paper ids the context hides
  // The search_method expected on every row. It ends in "_mask" where an instant restricts the
  // candidates and has no such ending when all versions are admitted.
  std::string method;
};
void PrintTo(const MaskedQuery& c, std::ostream* os) { *os << c.name; }

class MaskedNodeQueries : public ::testing::TestWithParam<MaskedQuery> {};

TEST_P(MaskedNodeQueries, ReturnOnlyNodesValidAtTheInstantInBruteForceOrder) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = dated_papers_graph();
  DirGraph& graph = *graph_held;
  const auto query = ngram_vector("graph databases and vector search", kDimension);
  std::vector<std::string> expected;
  // Ranks all six papers and then leaves out the hidden ones, so the order among the rest stays
  // that of the full ranking.
  for (const std::string& id : brute_force_ranking(query, std::size(kPapers))) {
    if (std::find(GetParam().hidden.begin(), GetParam().hidden.end(), id) == GetParam().hidden.end())
      expected.push_back(id + " | " + GetParam().method);
  }
  // top_k is 6, enough for every paper, so a missing row can only come from the validity context
  // and not from the limit.
  EXPECT_EQ(ok_rows(graph, GetParam().context + "CALL db.node_embeddings.query({type: 'Paper', text_column: "
                                                "'summary', top_k: 6, vector: " + vector_literal(query) +
                               GetParam().options + "}) YIELD node, search_method RETURN node.id, search_method"),
            expected);
}

// In June 2020 p2 has not begun and p5 has already ended, so both are hidden. In 2022 p2 is valid
// and only p5 is out, and in 2018 p5 is still valid and only p2 is out. The case with exact: true
// repeats 2020 to show that the scan applies the same restriction as the index.
INSTANTIATE_TEST_SUITE_P(
    Contexts, MaskedNodeQueries,
    ::testing::Values(MaskedQuery{"EveryVersion", "FOR VALID_TIME ALL ", "", {}, "hnsw"},
                      MaskedQuery{"In2020", "FOR VALID_TIME AS OF date('2020-06-01') ", "", {"p2", "p5"}, "hnsw_mask"},
                      MaskedQuery{"In2020Exact", "FOR VALID_TIME AS OF date('2020-06-01') ", ", exact: true",
                                  {"p2", "p5"}, "exact_mask"},
                      MaskedQuery{"In2022", "FOR VALID_TIME AS OF date('2022-06-01') ", "", {"p5"}, "hnsw_mask"},
                      MaskedQuery{"In2018", "FOR VALID_TIME AS OF date('2018-06-01') ", "", {"p2"}, "hnsw_mask"}),
    [](const auto& info) { return info.param.name; });

struct MaskedRelationshipQuery {
  std::string name;
  std::string context;
  // Written out instead of derived: start id, end id and search method, nearest edge first.
  std::vector<std::string> rows;
};
void PrintTo(const MaskedRelationshipQuery& c, std::ostream* os) { *os << c.name; }

class MaskedRelationshipQueries : public ::testing::TestWithParam<MaskedRelationshipQuery> {};

// A relationship is returned only when it and both its ends are valid at the instant.
TEST_P(MaskedRelationshipQueries, ReturnOnlyRelationshipsValidWithBothEnds) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = dated_papers_graph();
  DirGraph& graph = *graph_held;
  // The query vector equals that of the edge with w = 3, so the full order is w 3, 2, 1. The store
  // has an index, but the call asks for the euclidean metric, which the index was not built with,
  // and the expected method is the scan.
  EXPECT_EQ(ok_rows(graph, GetParam().context +
                               "CALL db.relationship_embeddings.query({text_column: 'context', vector: [3.0, 1.0], "
                               "metric: 'euclidean', top_k: 3}) YIELD relationship, search_method "
                               "RETURN startNode(relationship).id, endNode(relationship).id, search_method"),
            GetParam().rows);
}

// The edge p2 to p3 has no dates of its own and still disappears in 2020, because its start p2 is
// not valid yet. By June 2022 all three edges and their ends are valid, so the rows match those
// for all versions apart from the method.
INSTANTIATE_TEST_SUITE_P(
    Contexts, MaskedRelationshipQueries,
    ::testing::Values(
        MaskedRelationshipQuery{"EveryVersion", "FOR VALID_TIME ALL ",
                                {"p2 | p3 | exact", "p1 | p3 | exact", "p1 | p2 | exact"}},
        // p2 is not valid yet, nor the edge p1->p2: only p1->p3 stands.
        MaskedRelationshipQuery{"In2020", "FOR VALID_TIME AS OF date('2020-06-01') ", {"p1 | p3 | exact_mask"}},
        MaskedRelationshipQuery{"In2022", "FOR VALID_TIME AS OF date('2022-06-01') ",
                                {"p2 | p3 | exact_mask", "p1 | p3 | exact_mask", "p1 | p2 | exact_mask"}}),
    [](const auto& info) { return info.param.name; });

// text_score(node, 'column', text) scores by the registered embedder's vector of the text, embedded once per
// statement: the same order as the brute-force ranking, the same scores as vector_score with that vector.
TEST(EmbeddingProcedures, TextScoreRanksByTheEmbeddedTextOncePerStatement) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  int calls = 0;
  const auto query = ngram_vector("vector search graphs", kDimension);
  // The same text is scored twice, in the WITH and in the WHERE, for each of six papers, and may
  // cost one embedding in all. A cosine is never below -1, so the condition > -2 keeps every
  // paper.
  const auto by_text =
      ok_rows(graph, "MATCH (p:Paper) WITH p, text_score(p, 'summary', 'vector search graphs') AS s "
                     "WHERE text_score(p, 'summary', 'vector search graphs') > -2 "
                     "RETURN p.id, s ORDER BY s DESC, p.id",
              {}, ngram_holder(&calls));
  EXPECT_EQ(calls, 1);
  // The statement breaks ties by p.id and the reference ranking keeps table order, which is the
  // same thing here.
  EXPECT_EQ(first_column(by_text), brute_force_ranking(query, std::size(kPapers)));
  param::QueryParams params;
  params["v"] = float_list(query);
  // vector_score names the store, 'summary_emb', where text_score names the text column,
  // 'summary'. Both have to reach the same vectors, and the scores are compared along with the
  // ids.
  EXPECT_EQ(ok_rows(graph, "MATCH (p:Paper) RETURN p.id, vector_score(p, 'summary_emb', $v) AS s ORDER BY s DESC, p.id",
                    params),
            by_text);
  // A vector needs no embedder.
  EXPECT_EQ(ok_rows(graph, "MATCH (p:Paper) RETURN p.id, text_score(p, 'summary', $v) AS s ORDER BY s DESC, p.id",
                    params),
            by_text);
}

// A standalone CALL without an argument list takes its query text from the statement's parameters: the text is
// embedded once, and the call ranks as it does with the text's vector.
TEST(EmbeddingProcedures, ABareQueryCallEmbedsItsTextParameter) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  // There is no argument map, so the parameter names below are the procedure's own argument names.
  const std::string call = "CALL db.node_embeddings.query YIELD node";
  param::QueryParams by_vector;
  by_vector["text_column"] = Value::string("summary");
  by_vector["vector"] = float_list(ngram_vector("vector search graphs", kDimension));
  const auto want = ok_rows(graph, call, by_vector);
  // Guards the comparison: two empty answers would be equal as well and prove nothing.
  ASSERT_FALSE(want.empty());
  param::QueryParams by_text;
  by_text["text_column"] = Value::string("summary");
  by_text["text"] = Value::string("vector search graphs");
  int calls = 0;
  // The holder is a temporary, but it is handed to the statement as a shared pointer and so stays
  // alive while the statement runs.
  EXPECT_EQ(ok_rows(graph, call, by_text, ngram_holder(&calls)), want);
  EXPECT_EQ(calls, 1);
}

// Each statement `MATCH (p:Paper) <tail>`, its `%s` a score of the summaries, gives with the text scored the rows it
// gives with vector_score on the text's vector, and embeds the text once.
void expect_text_scored_as_by_its_vector(std::initializer_list<std::string> tails) {
  // One graph serves all the tails of a call, so a tail that writes has to leave a state the
  // following ones can cope with.
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  param::QueryParams params;
  params["v"] = float_list(ngram_vector("vector search graphs", kDimension));
  for (const std::string& tail : tails) {
    // Puts the score in place of the first "%s". A tail therefore has to hold exactly one: a
    // second would stay in the statement as it is, and without any the positions computed from
    // find would be meaningless.
    const auto with = [&](const std::string& score) {
      const std::size_t at = tail.find("%s");
      return "MATCH (p:Paper) " + tail.substr(0, at) + score + tail.substr(at + 2);
    };
    const auto by_vector = ok_rows(graph, with("vector_score(p, 'summary_emb', $v)"), params);
    // An empty answer is refused before the comparison, so a tail cannot pass merely because both
    // forms return nothing.
    ASSERT_FALSE(by_vector.empty()) << tail;
    // Starts again from 0 for each tail, so the count belongs to a single statement.
    int calls = 0;
    // Runs without parameters, so $v is not available and the score can only come from the
    // embedded text.
    EXPECT_EQ(ok_rows(graph, with("text_score(p, 'summary', 'vector search graphs')"), {}, ngram_holder(&calls)),
              by_vector)
        << tail;
    // The text is scored for several papers, and in some tails for several patterns of one paper,
    // yet it is embedded once.
    EXPECT_EQ(calls, 1) << tail;
  }
}

// The aggregation that streams the MATCH rows takes its arguments from the steps of the run, so a text inside an
// aggregate is embedded as in a projection: the same rows as the same aggregates of vector_score with the vector.
// Through a WITH, which the MATCH rows stream into.
TEST(EmbeddingProcedures, TextScoreInsideAStreamedAggregateIsEmbedded) {
  // The first tail aggregates all six papers into one row, the second groups by id so that each
  // min covers a single score. LIMIT 2 after the ordering makes the result depend on the ranking
  // too.
  expect_text_scored_as_by_its_vector({"WITH max(%s) AS best, count(*) AS n RETURN best, n",
                                       "WITH p.id AS id, min(%s) AS s ORDER BY s DESC, id LIMIT 2 RETURN id, s"});
}

// A fused step keeps the clauses it stands for, and a text in them is embedded as in the clauses as written:
// an aggregate over the scan, a filter under it, a top-k by the score.
TEST(EmbeddingProcedures, TextScoreInAFusedStepIsEmbedded) {
  // The condition > -2 holds for any cosine, so the second tail counts all six papers. Its score
  // matters only in that the filter has to be able to compute it.
  expect_text_scored_as_by_its_vector({"RETURN max(%s) AS best, count(*) AS n", "WHERE %s > -2 RETURN count(*) AS n",
                                       "RETURN p.id AS id, %s AS s ORDER BY s DESC LIMIT 2"});
}

// A text stands in any form an expression can hold, and is embedded there as in a returned item: a map
// projection, a COUNT { } or EXISTS { } condition, a pattern comprehension, a window's argument, a MATCH
// pattern's property map, the index of a SET path.
TEST(EmbeddingProcedures, TextScoreInsideEveryNestedFormIsEmbedded) {
  // Only p1 and p2 have outgoing CITES edges, so the other papers give 0, false or an empty list
  // in the pattern forms, and still appear as rows. The SET tail writes to the shared graph and
  // runs twice, once for each way of scoring; it resets p.l to [0, 0] first, so the second run
  // starts where the first did.
  expect_text_scored_as_by_its_vector({
      "RETURN p.id AS id, p {s: %s} AS m ORDER BY id",
      "RETURN p.id AS id, COUNT { (p)-[:CITES]->(q) WHERE %s > 0.5 } AS n ORDER BY id",
      "RETURN p.id AS id, EXISTS { (p)-[:CITES]->(q) WHERE %s > 0.5 } AS e ORDER BY id",
      "RETURN p.id AS id, [(p)-[:CITES]->(q) WHERE %s > -2 | q.id] AS cited ORDER BY id",
      "RETURN p.id AS id, [(p)-[:CITES]->(q) | %s] AS s ORDER BY id",
      "RETURN p.id AS id, max(%s) OVER (PARTITION BY p.id) AS s ORDER BY id",
      "MATCH (q:Paper {summary: CASE WHEN %s > -2 THEN p.summary END}) RETURN p.id AS id, q.id AS q ORDER BY id",
      "RETURN p.id AS id, CASE WHEN %s > 0.5 THEN 1 ELSE 0 END AS hit ORDER BY id",
      "SET p.l = [0, 0] SET p.l[CASE WHEN %s > 0.5 THEN 0 ELSE 1 END] = 1 RETURN p.id AS id, p.l AS l ORDER BY id",
  });
}

// A CALL { } body and a set-operation arm run their planned steps, so the text is embedded in those: the rows
// are those of the same ranking as a statement of its own.
TEST(EmbeddingProcedures, TextScoreInAPlannedBodyOrArmIsEmbedded) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  // Left without ORDER BY, so that it can be embedded as a body or an arm; each use appends the
  // ordering outside.
  const std::string ranked = "MATCH (p:Paper) RETURN p.id AS id, text_score(p, 'summary', 'vector search graphs') AS s";
  const auto alone = ok_rows(graph, ranked + " ORDER BY s DESC, id", {}, ngram_holder());
  // All six papers have to be present, otherwise the comparisons below would be made against an
  // incomplete answer.
  ASSERT_EQ(alone.size(), std::size(kPapers));
  // In the second text the first arm matches no paper, since none has the id 'none', so the union
  // consists of the scored arm alone and can be compared with the same rows as the CALL body.
  for (const std::string& text :
       {"CALL () { " + ranked + " } RETURN id, s ORDER BY s DESC, id",
        "MATCH (p:Paper) WHERE p.id = 'none' RETURN p.id AS id, 0.0 AS s UNION ALL " + ranked + " ORDER BY s DESC, id"}) {
    int calls = 0;
    // The statement text is streamed because both forms are checked from this line.
    EXPECT_EQ(ok_rows(graph, text, {}, ngram_holder(&calls)), alone) << text;
    EXPECT_EQ(calls, 1) << text;
  }
}

struct TextScoreRefusal {
  std::string name;
  // Pasted between RETURN and AS s, so it has to be a single expression. It may refer to p, the
  // paper of the row.
  std::string expression;
  std::string message;
};
void PrintTo(const TextScoreRefusal& c, std::ostream* os) { *os << c.name; }

class TextScoreRefusals : public ::testing::TestWithParam<TextScoreRefusal> {};

// Uses a complete store and a registered embedder, so neither can be the reason for the failure:
// what is refused is the form of the call or its parameter.
TEST_P(TextScoreRefusals, FailWithTheirTextBeforeAnythingIsEmbedded) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = papers_graph();
  DirGraph& graph = *graph_held;
  ASSERT_TRUE(run(graph, kSetPapers, paper_vectors()).ok);
  int calls = 0;
  // Holds $n and nothing else. $q is left out on purpose for the missing parameter case, and $n is
  // an integer, neither a text nor a list of numbers.
  const param::QueryParams params{{"n", Value::int64(3)}};
  const Answer answer = run(graph, "MATCH (p:Paper) RETURN " + GetParam().expression + " AS s",
                            params, ngram_holder(&calls));
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, prefixed(GetParam().message));
  // The counter stays at 0, so the refusal comes before the model is asked for anything.
  EXPECT_EQ(calls, 0);
}

// The column has to be known before any row is read, hence the refusal of p.summary as second
// argument. The third argument may be a parameter, whose kind is checked from the value bound to
// it.
INSTANTIATE_TEST_SUITE_P(
    Calls, TextScoreRefusals,
    ::testing::Values(
        TextScoreRefusal{"TwoArguments", "text_score(p, 'summary')",
                         "text_score() requires 3 arguments: (node, text_column, query_text) with optional metric and "
                         "final options map"},
        TextScoreRefusal{"ColumnFromARow", "text_score(p, p.summary, 'graphs')",
                         "text_score(): second argument must be a string literal column name"},
        TextScoreRefusal{"TextFromARow", "text_score(p, 'summary', p.summary)",
                         "text_score(): third argument must be a string literal, a list of numbers, or a $parameter"},
        // The statement's own parameter check comes first.
        TextScoreRefusal{"MissingParameter", "text_score(p, 'summary', $q)", "Missing parameter: $q"},
        TextScoreRefusal{"ParameterOfAnotherKind", "text_score(p, 'summary', $n)",
                         "text_score(): parameter $n must be a string or a list of numbers"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher
