#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/languages/cypher/executor/operators/fused/vector_retrieval_route.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/valid_time_declarations.hpp"

// A vector_score() top-k over a label answered from the label's embedding store: the exact road keeps the
// rows of the clause-by-clause run, the HNSW road finds the true neighbours of clustered vectors, the
// statement's retrieval report says which road ran and why, and under valid time only nodes valid at the
// statement's instant are ranked.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using executor::RetrievalReport;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;
using tessel::testing::declare_node_valid_time;

constexpr std::size_t kRoutedDimension = 16;
constexpr std::size_t kRoutedClusters = 12;

void write_routed(DirGraph& graph, const std::string& text, const param::QueryParams& params = {}) {
  ExecuteOptions options;
  options.params = &params;
  auto result = write::execute_mut(graph, text, options);
  if (!result) throw std::runtime_error(text + ": " + result.error().message());
}

Value routed_vector_value(const std::vector<float>& v) {
  Value::List list;
  for (const float x : v) list.push_back(Value::float64(static_cast<double>(x)));
  return Value::list(std::move(list));
}

// Vectors around a few random centres, so that neighbours are many and close together: the case where an
// approximate search is easiest to get subtly wrong.
struct ClusteredDocs {
  std::vector<std::vector<float>> centres;
  std::vector<std::vector<float>> vectors;
};

ClusteredDocs clustered_docs(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<float> unit(0.0f, 1.0f);
  ClusteredDocs out;
  for (std::size_t c = 0; c < kRoutedClusters; ++c) {
    std::vector<float> centre(kRoutedDimension);
    for (float& x : centre) x = 3.0f * unit(random);
    out.centres.push_back(std::move(centre));
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<float> v = out.centres[i % kRoutedClusters];
    for (float& x : v) x += 0.6f * unit(random);
    out.vectors.push_back(std::move(v));
  }
  return out;
}

// `count` Doc nodes d0.. with the vectors; the first `unembedded` further Doc nodes (ids u0..) have none.
// Doc nodes with an even number are valid from 2020 on, odd ones until 2020 (half-open vf..vt).
DirGraph routed_doc_graph(const ClusteredDocs& data, std::size_t unembedded = 0) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < data.vectors.size(); ++i) {
    const bool even = i % 2 == 0;
    rows.push_back({Value::string("d" + std::to_string(i)), Value::string("doc" + std::to_string(i)),
                    even ? date(2020, 1, 1) : date(2010, 1, 1), even ? Value::null() : date(2020, 1, 1)});
  }
  for (std::size_t i = 0; i < unembedded; ++i)
    rows.push_back({Value::string("u" + std::to_string(i)), Value::string("bare"), Value::null(), Value::null()});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "vf", "vt"}, std::move(rows)), "Doc", "id",
                                         "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  Value::List entries;
  for (std::size_t i = 0; i < data.vectors.size(); ++i)
    entries.push_back(Value::map(datatypes::PropMap::from_entries(
        {{"id", Value::string("d" + std::to_string(i))}, {"v", routed_vector_value(data.vectors[i])}})));
  write_routed(graph,
             "UNWIND $rows AS row MATCH (d:Doc {id: row.id}) WITH collect({node: d, vector: row.v}) AS entries "
             "CALL db.node_embeddings.set({type: 'Doc', text_column: 'body', entries: entries}) YIELD stored "
             "RETURN stored",
             param::QueryParams{{"rows", Value::list(std::move(entries))}});
  return graph;
}

void build_doc_index(DirGraph& graph) {
  write_routed(graph, "CALL db.node_embeddings.build_index({type: 'Doc', text_column: 'body'}) YIELD indexed RETURN indexed");
}

void declare_doc_valid_time(DirGraph& graph) {
  declare_node_valid_time(graph, "Doc",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
}

double cosine_of(const std::vector<float>& a, const std::vector<float>& b) {
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += double(a[i]) * b[i];
    na += double(a[i]) * a[i];
    nb += double(b[i]) * b[i];
  }
  return dot / std::sqrt(na * nb);
}

// The ids of the k best vectors by cosine, computed here from the vectors themselves, among those `seen` keeps.
template <class Seen>
std::vector<std::string> brute_force_doc_ids(const ClusteredDocs& data, const std::vector<float>& query, std::size_t k,
                                         Seen seen) {
  std::vector<std::pair<double, std::size_t>> scored;
  for (std::size_t i = 0; i < data.vectors.size(); ++i)
    if (seen(i)) scored.push_back({-cosine_of(data.vectors[i], query), i});
  std::sort(scored.begin(), scored.end());
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < std::min(k, scored.size()); ++i) ids.push_back("d" + std::to_string(scored[i].second));
  return ids;
}

std::vector<float> doc_query_near(const ClusteredDocs& data, std::size_t cluster, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> q = data.centres[cluster % kRoutedClusters];
  for (float& x : q) x += 0.8f * unit(random);
  return q;
}

const std::string kDocTopTen =
    "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s ORDER BY s DESC LIMIT 10";

struct RoutedRun {
  std::vector<std::string> ids;
  std::vector<std::string> rows;
  std::vector<RetrievalReport> reports;
  std::vector<std::string> warnings;
};

RoutedRun routed_run(const DirGraph& graph, const std::string& text, const std::vector<float>& query, bool fusions_off = false) {
  const param::QueryParams params{{"q", routed_vector_value(query)}};
  ExecuteOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  auto result = execute_read(graph, text, options);
  if (!result) throw std::runtime_error(text + ": " + result.error().message());
  RoutedRun out;
  for (const auto& row : result->rows)
    out.ids.push_back(row[0].is_null()                    ? "null"
                      : row[0].is(datatypes::ValueKind::Int64) ? std::to_string(row[0].as_int64())
                                                               : row[0].as_string());
  out.rows = shown_rows(*result);
  out.reports = result->retrieval;
  out.warnings = result->warnings;
  return out;
}

double recall_of(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  const std::set<std::string> truth(want.begin(), want.end());
  std::size_t found = 0;
  for (const std::string& id : got) found += truth.count(id);
  return want.empty() ? 1.0 : double(found) / double(want.size());
}

RetrievalReport doc_report(std::string requested, std::string chosen, std::optional<std::string> reason) {
  return RetrievalReport{std::move(requested), std::move(chosen), std::move(reason), "Doc.body_emb"};
}

// The mean recall@10 of 24 queries near the clusters (seeded from `seed`), each of which the index must answer
// with ten rows and the report `want`; `truth` gives a query's true ten.
template <class Truth>
double index_road_recall(const DirGraph& graph, const std::string& text, const ClusteredDocs& data, std::uint64_t seed,
                         const RetrievalReport& want, Truth truth) {
  constexpr std::size_t kQueries = 24;
  double total = 0;
  for (std::size_t q = 0; q < kQueries; ++q) {
    const std::vector<float> query = doc_query_near(data, q, seed + q);
    const RoutedRun fused = routed_run(graph, text, query);
    EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{want});
    EXPECT_EQ(fused.ids.size(), 10u);
    total += recall_of(fused.ids, truth(query));
  }
  return total / kQueries;
}

// The exact road scores every stored vector: whatever the metric or the reason, the rows are those of the
// clause-by-clause run, and by cosine they are the brute-force neighbours computed here.
struct RoutedExactCase {
  std::string label;
  std::string call;  // the trailing arguments of vector_score()
  bool indexed = false;
  RetrievalReport want;
};

void PrintTo(const RoutedExactCase& c, std::ostream* out) { *out << c.label; }

class ExactRoute : public ::testing::TestWithParam<RoutedExactCase> {};

TEST_P(ExactRoute, KeepsTheRowsOfTheClauseByClauseRun) {
  const RoutedExactCase& c = GetParam();
  const ClusteredDocs data = clustered_docs(600, 7);
  DirGraph graph = routed_doc_graph(data);
  if (c.indexed) build_doc_index(graph);
  const std::string text = "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q" + c.call +
                           ") AS s ORDER BY s DESC LIMIT 10";
  for (std::size_t q = 0; q < 4; ++q) {
    SCOPED_TRACE("query " + std::to_string(q));
    const std::vector<float> query = doc_query_near(data, q, 100 + q);
    const RoutedRun fused = routed_run(graph, text, query);
    EXPECT_EQ(fused.rows, routed_run(graph, text, query, true).rows);
    EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{c.want});
    if (c.call.find("euclidean") == std::string::npos) {
      EXPECT_EQ(fused.ids, brute_force_doc_ids(data, query, 10, [](std::size_t) { return true; }));
    }
  }
}

// The same graph saved as a disk root and opened again (its index built there when the case asks for one):
// the route gives the rows of the clause-by-clause run in memory and reports the same decision.
TEST_P(ExactRoute, OnAReopenedDiskRootKeepsTheRowsOfTheGraphInMemory) {
  const RoutedExactCase& c = GetParam();
  const ClusteredDocs data = clustered_docs(600, 7);
  const DirGraph memory = routed_doc_graph(data);
  tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(memory);
  if (c.indexed) build_doc_index(*disk.graph);
  const std::string text = "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q" + c.call +
                           ") AS s ORDER BY s DESC LIMIT 10";
  for (std::size_t q = 0; q < 4; ++q) {
    SCOPED_TRACE("query " + std::to_string(q));
    const std::vector<float> query = doc_query_near(data, q, 100 + q);
    const RoutedRun fused = routed_run(*disk.graph, text, query);
    EXPECT_EQ(fused.rows, routed_run(memory, text, query, true).rows);
    EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{c.want});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ExactRoute,
    ::testing::Values(RoutedExactCase{"no index", "", false, doc_report("auto", "exact", "no_index")},
                      RoutedExactCase{"exact asked for", ", {exact: true}", true, doc_report("exact", "exact", "forced_exact")},
                      RoutedExactCase{"metric and exact asked for", ", 'cosine', {exact: true}", true,
                                doc_report("exact", "exact", "forced_exact")},
                      RoutedExactCase{"another metric than the index's", ", 'euclidean'", true,
                                doc_report("auto", "exact", "metric_mismatch")}),
    [](const auto& info) { return case_name(info.param.label); });

// A call with trailing arguments the scalar function refuses fails with its text whether the top-k is answered
// from the store or row by row, and whether the index could have served it.
struct RefusedTrailingCase {
  std::string label;
  std::string call;  // the trailing arguments of vector_score()
  std::string error;
};

void PrintTo(const RefusedTrailingCase& c, std::ostream* out) { *out << c.label; }

class RefusedTrailingArguments : public ::testing::TestWithParam<RefusedTrailingCase> {};

TEST_P(RefusedTrailingArguments, FailAlikeOnEveryRoad) {
  const ClusteredDocs data = clustered_docs(60, 3);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  const std::string text = "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q" + GetParam().call +
                           ") AS s ORDER BY s DESC LIMIT 5";
  const param::QueryParams params{{"q", routed_vector_value(doc_query_near(data, 0, 9))}};
  for (const bool fusions_off : {false, true}) {
    SCOPED_TRACE(fusions_off ? "clause by clause" : "fused");
    ExecuteOptions options;
    options.params = &params;
    options.fusions_off = fusions_off;
    auto result = execute_read(graph, text, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Cypher execution error: " + GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedTrailingArguments,
    ::testing::Values(
        RefusedTrailingCase{"unknown options key", ", {exact: true, limit: 3}",
                            "vector_score(): unknown options key 'limit'; use 'exact'"},
        RefusedTrailingCase{"unknown key after a metric", ", 'cosine', {approximate: false}",
                            "vector_score(): unknown options key 'approximate'; use 'exact'"},
        RefusedTrailingCase{"exact not a boolean", ", {exact: 'yes'}", "vector_score(): options 'exact' must be a boolean"},
        RefusedTrailingCase{"options not a map after a metric", ", 'cosine', true",
                            "vector_score(): options must be a map containing an optional boolean 'exact'"},
        RefusedTrailingCase{"options before the metric", ", {exact: true}, 'cosine'",
                            "vector_score(): expected (node, property, query [, metric] [, options])"},
        RefusedTrailingCase{"metric in another letter case", ", 'Cosine'",
                            "vector_score(): unknown metric 'Cosine'. Use 'cosine', 'dot_product', 'euclidean', or "
                            "'poincare'."}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(IndexRoute, FindsTheNearestNeighboursOfClusteredVectors) {
  const ClusteredDocs data = clustered_docs(3000, 11);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  EXPECT_GE(index_road_recall(graph, kDocTopTen, data, 500, doc_report("auto", "hnsw", std::nullopt),
                              [&](const std::vector<float>& query) {
                                return brute_force_doc_ids(data, query, 10, [](std::size_t) { return true; });
                              }),
            0.95);
}

// An index behind its store is never read by a read statement: the answer is exact, and the warning names the
// refresh once the lag passes the limit up to which a writer would have folded the changes in.
TEST(IndexRoute, AnIndexBehindItsStoreGivesWayToTheExactScan) {
  const ClusteredDocs data = clustered_docs(300, 3);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  const param::QueryParams params{{"v", routed_vector_value(data.vectors[1])}};
  write_routed(graph,
             "MATCH (d:Doc {id: 'd0'}) CALL db.node_embeddings.set({type: 'Doc', text_column: 'body', entries: "
             "[{node: d, vector: $v}]}) YIELD stored RETURN stored",
             params);
  const std::vector<float> query = doc_query_near(data, 0, 9);
  const RoutedRun within = routed_run(graph, kDocTopTen, query);
  EXPECT_EQ(within.rows, routed_run(graph, kDocTopTen, query, true).rows);
  EXPECT_EQ(within.reports, std::vector<RetrievalReport>{doc_report("auto", "exact", "stale_index")});
  EXPECT_TRUE(within.warnings.empty());

  dir_graph::graph_embedding_stores_mut(graph).node_store("Doc", "body_emb")->tracker().set_auto_refresh_limit(0);
  const RoutedRun over = routed_run(graph, kDocTopTen, query);
  EXPECT_EQ(over.rows, within.rows);
  EXPECT_EQ(over.warnings,
            std::vector<std::string>{
                "vector index 'Doc.body_emb' is behind its store by 1 vectors, over its auto_refresh_limit of 0 \u2014 "
                "this query was served by exact scan. Refresh with CALL db.node_embeddings.refresh_index({type: "
                "'Doc', text_column: 'body'}) to restore the index path."});
}

// Nodes without a vector score null and lead a descending order: when they fill k alone nothing is scored;
// otherwise the best stored vectors follow them. Asking for non-null scores leaves them out. No index, so
// that every answer is exact.
struct RoutedCoverageCase {
  std::string label;
  std::string text;
  RetrievalReport want;
};

void PrintTo(const RoutedCoverageCase& c, std::ostream* out) { *out << c.text; }

class Coverage : public ::testing::TestWithParam<RoutedCoverageCase> {};

TEST_P(Coverage, RowsWithoutAVectorAreRankedAsTheClauseByClauseRunRanksThem) {
  const ClusteredDocs data = clustered_docs(200, 5);
  const DirGraph graph = routed_doc_graph(data, 6);
  const std::vector<float> query = doc_query_near(data, 2, 17);
  const RoutedRun fused = routed_run(graph, GetParam().text, query);
  EXPECT_EQ(fused.rows, routed_run(graph, GetParam().text, query, true).rows);
  EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{GetParam().want});
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Coverage,
    ::testing::Values(
        RoutedCoverageCase{"nulls fill k",
                     "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s ORDER BY s DESC LIMIT 4",
                     doc_report("auto", "exact", "row_coverage")},
        RoutedCoverageCase{"nulls then the best scores",
                     "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s ORDER BY s DESC LIMIT 9",
                     doc_report("auto", "exact", "no_index")},
        RoutedCoverageCase{"non-null scores only",
                     "MATCH (d:Doc) WITH d WHERE vector_score(d, 'body_emb', $q) IS NOT NULL RETURN d.id AS id, "
                     "vector_score(d, 'body_emb', $q) AS s ORDER BY s DESC LIMIT 5",
                     doc_report("auto", "exact", "no_index")}),
    [](const auto& info) { return case_name(info.param.label); });

// A statement whose vector scores no store answers says so: an ORDER BY of several keys sorts every row
// (one report for equal decisions), and a call whose options depend on the row is scored row by row.
struct DiagnosticsCase {
  std::string label;
  std::string text;
  std::vector<RetrievalReport> want;
};

void PrintTo(const DiagnosticsCase& c, std::ostream* out) { *out << c.text; }

class RetrievalDiagnostics : public ::testing::TestWithParam<DiagnosticsCase> {};

TEST_P(RetrievalDiagnostics, ReportEachExactDecisionOnce) {
  const ClusteredDocs data = clustered_docs(200, 13);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  const std::vector<float> query = doc_query_near(data, 1, 3);
  const RoutedRun fused = routed_run(graph, GetParam().text, query);
  EXPECT_EQ(fused.rows, routed_run(graph, GetParam().text, query, true).rows);
  EXPECT_EQ(fused.reports, GetParam().want);
}

RetrievalReport exact_because(std::string requested, std::string reason) {
  return RetrievalReport{std::move(requested), "exact", std::move(reason), std::nullopt};
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RetrievalDiagnostics,
    ::testing::Values(
        DiagnosticsCase{"two score keys",
                        "MATCH (d:Doc) RETURN d.id AS id ORDER BY vector_score(d, 'body_emb', $q) DESC, "
                        "vector_score(d, 'body_emb', $q, 'euclidean') DESC, id LIMIT 3",
                        {exact_because("auto", "ordering_requires_exact")}},
        DiagnosticsCase{"an exact score key",
                        "MATCH (d:Doc) RETURN d.id AS id ORDER BY vector_score(d, 'body_emb', $q, {exact: true}) DESC, "
                        "id LIMIT 3",
                        {exact_because("exact", "ordering_requires_exact")}},
        DiagnosticsCase{"a metric chosen per row",
                        "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q, CASE WHEN d.id = 'd1' THEN "
                        "'cosine' ELSE 'dot_product' END) AS s ORDER BY s DESC LIMIT 3",
                        {exact_because("per_row", "row_dependent_selectors")}}),
    [](const auto& info) { return case_name(info.param.label); });

// A vector top-k in a CALL { } body is ranked by the store as the same statement outside a body is, and its
// decision is reported with the statement's: the index answers the body's ten (the rows of the statement on its
// own), an exact scan answers with the rows of the clause-by-clause run, and two bodies report one decision each.
struct BodyRetrievalCase {
  std::string label;
  std::string text;
  std::string alone;  // the same ranking as a statement of its own; empty: the clause-by-clause run's rows
  std::vector<RetrievalReport> want;
};

void PrintTo(const BodyRetrievalCase& c, std::ostream* out) { *out << c.text; }

class BodyRetrieval : public ::testing::TestWithParam<BodyRetrievalCase> {};

TEST_P(BodyRetrieval, RanksAndReportsAsTheStatementOnItsOwn) {
  const ClusteredDocs data = clustered_docs(400, 17);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  const BodyRetrievalCase& c = GetParam();
  for (std::size_t q = 0; q < 4; ++q) {
    const std::vector<float> query = doc_query_near(data, q, 40 + q);
    const RoutedRun fused = routed_run(graph, c.text, query);
    EXPECT_EQ(fused.reports, c.want);
    EXPECT_EQ(fused.rows, c.alone.empty() ? routed_run(graph, c.text, query, true).rows
                                          : routed_run(graph, c.alone, query).rows);
    EXPECT_FALSE(fused.rows.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, BodyRetrieval,
    ::testing::Values(
        BodyRetrievalCase{"index in a body that imports nothing",
                          "CALL () { MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s "
                          "ORDER BY s DESC LIMIT 10 } RETURN id, s",
                          kDocTopTen,
                          {doc_report("auto", "hnsw", std::nullopt)}},
        BodyRetrievalCase{"exact scores asked for in a nested body",
                          "CALL { CALL { MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q, "
                          "{exact: true}) AS s ORDER BY s DESC LIMIT 10 } RETURN id, s } RETURN id, s",
                          "",
                          {doc_report("exact", "exact", "forced_exact")}},
        BodyRetrievalCase{"two bodies, one on the index and one exact",
                          "CALL () { MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s "
                          "ORDER BY s DESC LIMIT 10 } WITH collect(id) AS ids CALL () { MATCH (d:Doc) "
                          "RETURN d.id AS id ORDER BY vector_score(d, 'body_emb', $q, {exact: true}) DESC LIMIT 5 } "
                          "RETURN id, size(ids) AS n",
                          "",
                          {doc_report("auto", "hnsw", std::nullopt), doc_report("exact", "exact", "forced_exact")}}),
    [](const auto& info) { return case_name(info.param.label); });

// A vector top-k in an arm of a set operation is ranked by the store as the arm on its own is, each arm's
// decision reported in order: the rows are those of the arms run as statements of their own, one after the
// other (no two arms here give the same row).
struct ArmRetrievalCase {
  std::string label;
  std::string text;
  std::vector<std::string> arms;  // each arm as a statement of its own, in order
  std::vector<RetrievalReport> want;
};

void PrintTo(const ArmRetrievalCase& c, std::ostream* out) { *out << c.text; }

class ArmRetrieval : public ::testing::TestWithParam<ArmRetrievalCase> {};

TEST_P(ArmRetrieval, RanksAndReportsAsEachArmOnItsOwn) {
  const ClusteredDocs data = clustered_docs(400, 23);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  const ArmRetrievalCase& c = GetParam();
  for (std::size_t q = 0; q < 4; ++q) {
    const std::vector<float> query = doc_query_near(data, q, 60 + q);
    const RoutedRun fused = routed_run(graph, c.text, query);
    EXPECT_EQ(fused.reports, c.want);
    std::vector<std::string> want;
    for (const std::string& arm : c.arms) {
      const RoutedRun alone = routed_run(graph, arm, query);
      want.insert(want.end(), alone.rows.begin(), alone.rows.end());
    }
    EXPECT_EQ(fused.rows, want);
    EXPECT_FALSE(fused.rows.empty());
  }
}

// Rows no ranking gives: no cosine is -2.
const std::string kBareDocs = "MATCH (d:Doc) WHERE d.id IN ['d1', 'd2'] RETURN d.id AS id, -2.0 AS s ORDER BY id";
const std::string kDocExactFive =
    "MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q, {exact: true}) AS s ORDER BY s DESC LIMIT 5";

INSTANTIATE_TEST_SUITE_P(
    Statements, ArmRetrieval,
    ::testing::Values(
        ArmRetrievalCase{"index in the arm after a plain one", kBareDocs + " UNION ALL " + kDocTopTen,
                         {kBareDocs, kDocTopTen},
                         {doc_report("auto", "hnsw", std::nullopt)}},
        ArmRetrievalCase{"index in the first arm", kDocTopTen + " UNION " + kBareDocs, {kDocTopTen, kBareDocs},
                         {doc_report("auto", "hnsw", std::nullopt)}},
        ArmRetrievalCase{"the index and an exact scan in three arms",
                         kDocTopTen + " UNION ALL " + kBareDocs + " UNION ALL " + kDocExactFive,
                         {kDocTopTen, kBareDocs, kDocExactFive},
                         {doc_report("auto", "hnsw", std::nullopt), doc_report("exact", "exact", "forced_exact")}},
        ArmRetrievalCase{"index in an arm inside a body",
                         "CALL () { " + kBareDocs + " UNION ALL " + kDocTopTen + " } RETURN id, s",
                         {kBareDocs, kDocTopTen},
                         {doc_report("auto", "hnsw", std::nullopt)}}),
    [](const auto& info) { return case_name(info.param.label); });

// A node of another type that also carries the label is scored in its own type's store, and a type without
// the store refuses the statement: the label's store cannot answer for that node, so the fused plan fails as
// the clause-by-clause plan does instead of ranking the node as unscored.
TEST(RetrievalDiagnostics, ALabelCarriedBesideAnotherTypeIsLeftToTheRows) {
  const ClusteredDocs data = clustered_docs(100, 19);
  DirGraph graph = routed_doc_graph(data);
  write_routed(graph, "CREATE (:Note {id: 'n1'})");
  write_routed(graph, "MATCH (n:Note {id: 'n1'}) SET n:Doc");
  const param::QueryParams params{{"q", routed_vector_value(doc_query_near(data, 0, 23))}};
  std::vector<std::string> errors;
  for (const bool fusions_off : {false, true}) {
    ExecuteOptions options;
    options.params = &params;
    options.fusions_off = fusions_off;
    const auto result = execute_read(graph,
                                     "MATCH (d:Doc) WITH d WHERE vector_score(d, 'body_emb', $q) IS NOT NULL "
                                     "RETURN d.id AS id, vector_score(d, 'body_emb', $q) AS s ORDER BY s DESC LIMIT 5",
                                     options);
    errors.push_back(result ? "<ran>" : result.error().message());
  }
  EXPECT_EQ(errors[0], "Cypher execution error: vector_score(): no embedding 'body_emb' found for node type 'Note'");
  EXPECT_EQ(errors[1], errors[0]);
}

// Relationships ranked from the stores of their types. CITES relationship i (property i) carries vector i of
// `cites` and runs from Doc d(i % 40) to Doc d((7i + 3) % 40), except that the last `from_topic` of them leave
// the Topic node t0; `unembedded` further CITES relationships carry none; LINKS relationship j carries vector
// j of `links` (when given).
struct CitesGraph {
  const ClusteredDocs* cites = nullptr;
  const ClusteredDocs* links = nullptr;
  std::size_t unembedded = 0;
  std::size_t from_topic = 0;
};

constexpr std::size_t kCitingDocs = 40;

void embed_relationships(DirGraph& graph, const std::string& type, const ClusteredDocs& data) {
  Value::List vectors;
  for (const auto& v : data.vectors) vectors.push_back(routed_vector_value(v));
  write_routed(graph,
               "MATCH ()-[r:" + type + "]->() WHERE r.i < $n WITH collect({relationship: r, vector: $v[r.i]}) AS "
               "entries CALL db.relationship_embeddings.set({type: '" + type + "', text_column: 'ctx', entries: "
               "entries}) YIELD stored RETURN stored",
               param::QueryParams{{"n", Value::int64(static_cast<std::int64_t>(data.vectors.size()))},
                                  {"v", Value::list(std::move(vectors))}});
}

DirGraph cites_graph(const CitesGraph& shape) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < kCitingDocs; ++i)
    rows.push_back({Value::string("d" + std::to_string(i)), Value::string("doc" + std::to_string(i))});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, std::move(rows)), "Doc", "id", "name",
                                         std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{Value::string("t0"), Value::string("topic")}}),
                                    "Topic", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  const auto doc = [&](std::size_t i) { return node_of(graph, "Doc", "d" + std::to_string(i % kCitingDocs)); };
  const auto number = [](std::size_t i) {
    return std::vector<std::pair<std::string, Value>>{{"i", Value::int64(static_cast<std::int64_t>(i))},
                                                      {"ctx", Value::string("cited")}};
  };
  const std::size_t embedded = shape.cites->vectors.size();
  const std::size_t from_docs = embedded - shape.from_topic;
  for (std::size_t i = 0; i < from_docs; ++i) add_edge(graph, doc(i), doc(7 * i + 3), "CITES", number(i));
  for (std::size_t i = from_docs; i < embedded; ++i)
    add_edge(graph, node_of(graph, "Topic", "t0"), doc(i), "CITES", number(i));
  for (std::size_t i = embedded; i < embedded + shape.unembedded; ++i)
    add_edge(graph, doc(i), doc(7 * i + 3), "CITES", number(i));
  if (shape.links != nullptr)
    for (std::size_t j = 0; j < shape.links->vectors.size(); ++j)
      add_edge(graph, doc(j + 1), doc(3 * j), "LINKS", number(j));
  embed_relationships(graph, "CITES", *shape.cites);
  if (shape.links != nullptr) embed_relationships(graph, "LINKS", *shape.links);
  return graph;
}

void build_relationship_index(DirGraph& graph, const std::string& type) {
  write_routed(graph, "CALL db.relationship_embeddings.build_index({type: '" + type +
                          "', text_column: 'ctx'}) YIELD indexed RETURN indexed");
}

// The numbers of the k best CITES relationships by cosine, computed here from their vectors.
std::vector<std::string> brute_force_cites(const ClusteredDocs& data, const std::vector<float>& query, std::size_t k) {
  std::vector<std::string> ids = brute_force_doc_ids(data, query, k, [](std::size_t) { return true; });
  for (std::string& id : ids) id.erase(0, 1);
  return ids;
}

RetrievalReport cites_report(std::string requested, std::string chosen, std::optional<std::string> reason,
                             std::optional<std::string> store = "relationship:CITES.ctx_emb") {
  return RetrievalReport{std::move(requested), std::move(chosen), std::move(reason), std::move(store)};
}

// What the fused clause reports when the rows reach it because the stores could not answer for them.
RetrievalReport declined_report() { return RetrievalReport{"auto", "exact", "unsupported_shape", std::nullopt}; }

std::string cites_top(const std::string& pattern, const std::string& trailing = "", std::uint64_t k = 10) {
  return "MATCH " + pattern + " RETURN r.i AS i, a.id AS a, b.id AS b, vector_score(r, 'ctx_emb', $q" + trailing +
         ") AS s ORDER BY s DESC LIMIT " + std::to_string(k);
}

// The stores answer, exactly or through their indexes, and the rows are the clause-by-clause run's; by cosine
// over one type they are the brute-force neighbours.
struct RelationshipRouteCase {
  std::string label;
  std::string text;
  std::vector<std::string> indexed;  // the types whose store gets an index
  bool links = false;
  RetrievalReport want;
  bool brute_force = true;
};

void PrintTo(const RelationshipRouteCase& c, std::ostream* out) { *out << c.label; }

class RelationshipRoute : public ::testing::TestWithParam<RelationshipRouteCase> {};

TEST_P(RelationshipRoute, KeepsTheRowsOfTheClauseByClauseRun) {
  const RelationshipRouteCase& c = GetParam();
  const ClusteredDocs cites = clustered_docs(400, 31);
  const ClusteredDocs links = clustered_docs(150, 37);
  DirGraph graph = cites_graph(CitesGraph{&cites, c.links ? &links : nullptr});
  for (const std::string& type : c.indexed) build_relationship_index(graph, type);
  for (std::size_t q = 0; q < 4; ++q) {
    SCOPED_TRACE("query " + std::to_string(q));
    const std::vector<float> query = doc_query_near(cites, q, 300 + q);
    const RoutedRun fused = routed_run(graph, c.text, query);
    EXPECT_EQ(fused.rows, routed_run(graph, c.text, query, true).rows);
    EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{c.want});
    if (c.brute_force) {
      EXPECT_EQ(fused.ids, brute_force_cites(cites, query, 10));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, RelationshipRoute,
    ::testing::Values(
        RelationshipRouteCase{"no index", cites_top("(a)-[r:CITES]->(b)"), {}, false,
                              cites_report("auto", "exact", "no_index")},
        RelationshipRouteCase{"labelled ends walked in", cites_top("(b:Doc)<-[r:CITES]-(a:Doc)"), {}, false,
                              cites_report("auto", "exact", "no_index")},
        RelationshipRouteCase{"exact asked for", cites_top("(a)-[r:CITES]->(b)", ", {exact: true}"), {"CITES"}, false,
                              cites_report("exact", "exact", "forced_exact", std::nullopt)},
        RelationshipRouteCase{"another metric than the index's", cites_top("(a)-[r:CITES]->(b)", ", 'euclidean'"),
                              {"CITES"}, false, cites_report("auto", "exact", "metric_mismatch"), false},
        RelationshipRouteCase{"two types", cites_top("(a)-[r:LINKS|CITES]->(b)"), {}, true,
                              cites_report("auto", "exact", "no_index",
                                           "relationship:CITES.ctx_emb,relationship:LINKS.ctx_emb"),
                              false},
        RelationshipRouteCase{"two types and one index", cites_top("(a)-[r:CITES|LINKS]->(b)"), {"LINKS"}, true,
                              cites_report("auto", "exact", "no_index",
                                           "relationship:CITES.ctx_emb,relationship:LINKS.ctx_emb"),
                              false}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(RelationshipRoute, TheIndexesFindTheNearestRelationships) {
  const ClusteredDocs cites = clustered_docs(3000, 41);
  DirGraph graph = cites_graph(CitesGraph{&cites});
  build_relationship_index(graph, "CITES");
  EXPECT_GE(index_road_recall(graph, cites_top("(a)-[r:CITES]->(b)"), cites, 700,
                              cites_report("auto", "hnsw", std::nullopt),
                              [&](const std::vector<float>& query) { return brute_force_cites(cites, query, 10); }),
            0.95);
}

// Where the stores cannot tell the rows, the rows reach the fused clause and are scored one by one: same rows,
// and the report of the clause-by-clause scoring.
struct RelationshipDeclineCase {
  std::string label;
  std::string text;
  CitesGraph shape;
  std::string write;  // run before the statement, with $v (vector 5) and $w (a vector of its own)
  std::vector<std::string> indexed;
  std::size_t query = 5;  // the vector the statement asks for
};

void PrintTo(const RelationshipDeclineCase& c, std::ostream* out) { *out << c.label; }

class RelationshipRouteDeclines : public ::testing::TestWithParam<RelationshipDeclineCase> {};

TEST_P(RelationshipRouteDeclines, WhereTheStoresCannotTellTheRows) {
  const RelationshipDeclineCase& c = GetParam();
  const ClusteredDocs cites = clustered_docs(120, 43);
  CitesGraph shape = c.shape;
  shape.cites = &cites;
  DirGraph graph = cites_graph(shape);
  for (const std::string& type : c.indexed) build_relationship_index(graph, type);
  if (!c.write.empty()) {
    std::vector<float> own = cites.vectors[5];
    own[0] += 2.0f;
    const param::QueryParams params{{"v", routed_vector_value(cites.vectors[5])}, {"w", routed_vector_value(own)}};
    write_routed(graph, c.write, params);
  }
  const std::vector<float> query = cites.vectors[c.query];
  const RoutedRun fused = routed_run(graph, c.text, query);
  const RoutedRun plain = routed_run(graph, c.text, query, true);
  ASSERT_FALSE(plain.rows.empty());
  EXPECT_EQ(fused.rows, plain.rows);
  EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{declined_report()});
}

std::string set_cites_six(const std::string& vector) {
  return "MATCH ()-[r:CITES {i: 6}]->() CALL db.relationship_embeddings.set({type: 'CITES', text_column: 'ctx', "
         "entries: [{relationship: r, vector: " + vector + "}]}) YIELD stored RETURN stored";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RelationshipRouteDeclines,
    ::testing::Values(
        RelationshipDeclineCase{"undirected", cites_top("(a)-[r:CITES]-(b)"), {}, "", {}},
        RelationshipDeclineCase{"one variable at both ends",
                                "MATCH (a)-[r:CITES]->(a) RETURN r.i AS i, a.id AS a, vector_score(r, 'ctx_emb', $q) "
                                "AS s ORDER BY s DESC LIMIT 10",
                                {}, "MATCH (a:Doc {id: 'd2'}) CREATE (a)-[r:CITES {i: 1000, ctx: 'loop'}]->(a) WITH r CALL "
                                "db.relationship_embeddings.set({type: 'CITES', text_column: 'ctx', entries: "
                                "[{relationship: r, vector: $w}]}) YIELD stored RETURN stored", {}},
        RelationshipDeclineCase{"a WHERE on the match", "MATCH (a)-[r:CITES]->(b) WHERE r.i > 3 RETURN r.i AS i, "
                                                        "vector_score(r, 'ctx_emb', $q) AS s ORDER BY s DESC LIMIT 10",
                                {}, "", {}},
        RelationshipDeclineCase{"a relationship without a vector", cites_top("(a)-[r:CITES]->(b)"), {nullptr, nullptr, 3},
                                "", {}},
        RelationshipDeclineCase{"a labelled end of another type", cites_top("(a:Doc)-[r:CITES]->(b)"),
                                {nullptr, nullptr, 0, 4}, "", {}, 118},
        RelationshipDeclineCase{"a label carried beside another type", cites_top("(a:Topic)-[r:CITES]->(b)"), {},
                                "MATCH (d:Doc {id: 'd1'}) SET d:Topic", {}},
        RelationshipDeclineCase{"an index behind its store", cites_top("(a)-[r:CITES]->(b)"), {}, set_cites_six("$w"),
                                {"CITES"}},
        RelationshipDeclineCase{"two best scores equal", cites_top("(a)-[r:CITES]->(b)"), {}, set_cites_six("$v"), {}}),
    [](const auto& info) { return case_name(info.param.label); });

// A relationship index behind its store gives way to the exact scan like a node index does, and warns with the
// refresh to run once the lag passes the limit up to which a writer would have folded the changes in.
TEST(RelationshipRoute, AnIndexBehindItsStoreWarnsPastItsLimit) {
  const ClusteredDocs cites = clustered_docs(120, 43);
  DirGraph graph = cites_graph(CitesGraph{&cites});
  build_relationship_index(graph, "CITES");
  std::vector<float> moved = cites.vectors[5];
  moved[0] += 2.0f;
  write_routed(graph, set_cites_six("$w"), {{"w", routed_vector_value(moved)}});
  const std::string text = cites_top("(a)-[r:CITES]->(b)");
  const std::vector<float> query = cites.vectors[3];
  const RoutedRun within = routed_run(graph, text, query);
  EXPECT_EQ(within.rows, routed_run(graph, text, query, true).rows);
  EXPECT_TRUE(within.warnings.empty());

  dir_graph::graph_embedding_stores_mut(graph).relationship_store("CITES", "ctx_emb")->tracker().set_auto_refresh_limit(0);
  const RoutedRun over = routed_run(graph, text, query);
  EXPECT_EQ(over.rows, within.rows);
  EXPECT_EQ(over.warnings,
            std::vector<std::string>{
                "relationship vector index 'CITES.ctx_emb' is behind its store by 1 vectors, over its "
                "auto_refresh_limit of 0 \u2014 this query was served by exact scan. Refresh with CALL "
                "db.relationship_embeddings.refresh_index."});
}

// Only non-null scores kept: the relationships without a vector drop out whatever the road, so the stores answer.
TEST(RelationshipRoute, NonNullScoresLeaveTheUnembeddedOut) {
  const ClusteredDocs cites = clustered_docs(200, 47);
  DirGraph graph = cites_graph(CitesGraph{&cites, nullptr, 9});
  const std::string text = "MATCH (a)-[r:CITES]->(b) WITH a, r, b WHERE vector_score(r, 'ctx_emb', $q) IS NOT NULL "
                           "RETURN r.i AS i, b.id AS b, vector_score(r, 'ctx_emb', $q) AS s ORDER BY s DESC LIMIT 8";
  const std::vector<float> query = doc_query_near(cites, 3, 5);
  const RoutedRun fused = routed_run(graph, text, query);
  EXPECT_EQ(fused.rows, routed_run(graph, text, query, true).rows);
  EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{cites_report("auto", "exact", "no_index")});
  EXPECT_EQ(fused.ids, brute_force_cites(cites, query, 8));
}

// A type without the store, or a query the stores refuse, fails with the scalar function's text on every road.
struct RelationshipRefusalCase {
  std::string label;
  std::string text;
  std::string error;
};

void PrintTo(const RelationshipRefusalCase& c, std::ostream* out) { *out << c.label; }

class RelationshipRouteRefusals : public ::testing::TestWithParam<RelationshipRefusalCase> {};

TEST_P(RelationshipRouteRefusals, FailAlikeOnEveryRoad) {
  const ClusteredDocs cites = clustered_docs(50, 53);
  const ClusteredDocs links = clustered_docs(20, 59);
  DirGraph graph = cites_graph(CitesGraph{&cites, &links});
  write_routed(graph, "MATCH (a:Doc {id: 'd0'}), (b:Doc {id: 'd1'}) CREATE (a)-[:NOTES {i: 0}]->(b)");
  const param::QueryParams params{{"q", routed_vector_value(cites.vectors[0])}};
  for (const bool fusions_off : {false, true}) {
    SCOPED_TRACE(fusions_off ? "clause by clause" : "fused");
    ExecuteOptions options;
    options.params = &params;
    options.fusions_off = fusions_off;
    auto result = execute_read(graph, GetParam().text, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Cypher execution error: " + GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RelationshipRouteRefusals,
    ::testing::Values(
        RelationshipRefusalCase{"a type without the store", cites_top("(a)-[r:CITES|NOTES]->(b)"),
                                "vector_score(): no embedding 'ctx_emb' found for relationship type 'NOTES'"},
        RelationshipRefusalCase{"a query of another dimension",
                                "MATCH (a)-[r:CITES]->(b) RETURN r.i AS i, vector_score(r, 'ctx_emb', [1.0, 2.0]) AS s "
                                "ORDER BY s DESC LIMIT 3",
                                "vector_score(): query vector dimension 2 does not match embedding dimension 16"},
        RelationshipRefusalCase{"an unknown metric", cites_top("(a)-[r:CITES]->(b)", ", 'manhattan'"),
                                "vector_score(): unknown metric 'manhattan'. Use 'cosine', 'dot_product', "
                                "'euclidean', or 'poincare'."}),
    [](const auto& info) { return case_name(info.param.label); });

// Under FOR VALID_TIME AS OF only the nodes valid at the instant are candidates: the ranked rows are those of
// the clause-by-clause run, whichever road ranks them.
class ValidTimeRetrieval : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("TESSEL_TEMPORAL_VECTOR_EXACT_MAX"); }
};

TEST_F(ValidTimeRetrieval, RanksOnlyTheNodesValidAtTheInstant) {
  const ClusteredDocs data = clustered_docs(2000, 21);
  DirGraph graph = routed_doc_graph(data);
  build_doc_index(graph);
  declare_doc_valid_time(graph);
  const std::string text = "FOR VALID_TIME AS OF date('2021-06-01') " + kDocTopTen;
  const auto even = [](std::size_t i) { return i % 2 == 0; };
  for (const auto& [threshold, want] :
       std::vector<std::pair<const char*, RetrievalReport>>{{nullptr, doc_report("auto", "exact", "exact_mask")},
                                                            {"0", doc_report("auto", "hnsw_mask", std::nullopt)}}) {
    SCOPED_TRACE(threshold == nullptr ? "default threshold" : threshold);
    if (threshold != nullptr) setenv("TESSEL_TEMPORAL_VECTOR_EXACT_MAX", threshold, 1);
    double total = 0;
    for (std::size_t q = 0; q < 6; ++q) {
      const std::vector<float> query = doc_query_near(data, q, 40 + q);
      const RoutedRun fused = routed_run(graph, text, query);
      EXPECT_EQ(fused.reports, std::vector<RetrievalReport>{want});
      const std::vector<std::string> truth = brute_force_doc_ids(data, query, 10, even);
      if (threshold == nullptr) {
        EXPECT_EQ(fused.rows, routed_run(graph, text, query, true).rows);
        EXPECT_EQ(fused.ids, truth);
      }
      for (const std::string& id : fused.ids) EXPECT_EQ(std::stoul(id.substr(1)) % 2, 0u) << id;
      total += recall_of(fused.ids, truth);
    }
    EXPECT_GE(total / 6, 0.95);
  }
}

struct ExactMaxCase {
  const char* setting;
  std::uint64_t want;
};
void PrintTo(const ExactMaxCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.setting); }

class ExactMaxSetting : public ::testing::TestWithParam<ExactMaxCase> {};

TEST_P(ExactMaxSetting, ReadsAnUnsignedDecimalOrFallsBackToTheDefault) {
  EXPECT_EQ(temporal_vector_exact_max(GetParam().setting), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Settings, ExactMaxSetting,
                         ::testing::Values(ExactMaxCase{nullptr, 1500}, ExactMaxCase{"", 1500},
                                           ExactMaxCase{"0", 0}, ExactMaxCase{"+42", 42}, ExactMaxCase{"+", 1500},
                                           ExactMaxCase{"-1", 1500}, ExactMaxCase{"12a", 1500},
                                           ExactMaxCase{"18446744073709551615", 18446744073709551615ull},
                                           ExactMaxCase{"18446744073709551616", 1500}));

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
