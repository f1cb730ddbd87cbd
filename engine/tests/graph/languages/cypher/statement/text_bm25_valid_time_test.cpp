#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// text_bm25() under FOR VALID_TIME AS OF measures a document against the collection valid at the statement's
// instant: a hidden document adds nothing to the document count, the average length or a term's document
// frequency. The scores are checked against the textbook formula over the valid documents, computed here.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

struct VersionedDoc {
  const char* id;
  const char* doc;  // lower-case words split by single blanks, so that the analyzer's tokens are the words
  const char* from;
  const char* to;
};

// Notes of one label over three years; a second label with the same documents declares no valid time.
constexpr VersionedDoc kDocs[] = {
    {"n1", "parse graph graph", "2020-01-01", "2030-01-01"}, {"n2", "graph index", "2020-01-01", "2021-01-01"},
    {"n3", "parse parse tree walk", "2022-01-01", "2030-01-01"}, {"n4", "vector graph", "2020-06-01", "2022-06-01"},
    {"n5", "rare word only here graph", "2020-01-01", "2020-12-31"}, {"n6", "walk the tree", "2021-01-01", "2030-01-01"},
};

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// BM25 with k1 1.2 and b 0.75 over `docs`, each distinct query word once, words no document holds left out.
std::map<std::string, double> textbook_scores(const std::vector<VersionedDoc>& docs, const std::string& query) {
  const double n = static_cast<double>(docs.size());
  double total = 0;
  for (const VersionedDoc& d : docs) total += static_cast<double>(words_of(d.doc).size());
  const double average = docs.empty() ? 0.0 : total / n;
  std::set<std::string> seen;
  std::vector<std::pair<std::string, double>> terms;
  for (const std::string& word : words_of(query)) {
    if (!seen.insert(word).second) continue;
    double df = 0;
    for (const VersionedDoc& d : docs) {
      const auto words = words_of(d.doc);
      df += std::find(words.begin(), words.end(), word) != words.end() ? 1 : 0;
    }
    if (df > 0) terms.emplace_back(word, std::log((n - df + 0.5) / (df + 0.5) + 1));
  }
  std::map<std::string, double> out;
  for (const VersionedDoc& d : docs) {
    const auto words = words_of(d.doc);
    double score = 0;
    for (const auto& [word, idf] : terms) {
      const double f = static_cast<double>(std::count(words.begin(), words.end(), word));
      if (f == 0 || !(average > 0)) continue;
      const double length = static_cast<double>(words.size());
      score += idf * f * 2.2 / (f + 1.2 * (1 - 0.75 + 0.75 * length / average));
    }
    out[d.id] = score;
  }
  return out;
}

std::vector<VersionedDoc> valid_at(const std::vector<VersionedDoc>& docs, const std::string& day) {
  std::vector<VersionedDoc> out;
  for (const VersionedDoc& d : docs)
    if (d.from <= day && day < std::string(d.to)) out.push_back(d);
  return out;
}

void write(DirGraph& graph, const std::string& text) {
  const auto done = write::execute_mut(graph, text, ExecuteOptions{});
  if (!done) throw std::runtime_error(text + ": " + done.error().message());
}

dir_graph::SharedGraph versioned_notes() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  for (const char* label : {"Note", "Plain"})
    for (const VersionedDoc& d : kDocs)
      write(graph, std::string("CREATE (:") + label + " {id: '" + d.id + "', doc: '" + d.doc + "', vf: date('" + d.from +
                       "'), vt: date('" + d.to + "')})");
  write(graph, "CALL db.temporal.declare({node: 'Note', from: 'vf', to: 'vt', convention: 'half_open'}) YIELD declared "
               "RETURN declared");
  for (const char* label : {"Note", "Plain"})
    write(graph, std::string("CALL db.node_text_index.build({type: '") + label +
                     "', text_column: 'doc'}) YIELD indexed RETURN indexed");
  return graph_handle;
}

// (id, score) of every row the statement returns, or the error text under the key "<error>".
std::map<std::string, double> scores_of(const DirGraph& graph, const std::string& text) {
  const auto result = execute_read(graph, text, ExecuteOptions{});
  if (!result) return {{"<error> " + result.error().message(), 0}};
  std::map<std::string, double> out;
  for (const auto& row : result->rows) out[row.at(0).as_string()] = row.at(1).as_float64();
  return out;
}

void expect_scores(const std::map<std::string, double>& got, const std::map<std::string, double>& want) {
  ASSERT_EQ(got.size(), want.size()) << (got.empty() ? "" : got.begin()->first);
  for (const auto& [id, score] : want) {
    ASSERT_TRUE(got.contains(id)) << id;
    EXPECT_NEAR(got.at(id), score, 1e-12 * std::max(1.0, score)) << id;
  }
}

struct InstantCase {
  const char* name;
  const char* day;
  const char* query;
};
void PrintTo(const InstantCase& c, std::ostream* os) { *os << c.name; }

class TextBm25ValidTime : public ::testing::TestWithParam<InstantCase> {};

// "rare" occurs only in n5, valid in 2020 alone: at other instants it must weigh nothing.
TEST_P(TextBm25ValidTime, ScoresAgainstTheDocumentsValidAtTheInstant) {
  const InstantCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = versioned_notes();
  const DirGraph& graph = *graph_handle;
  const std::vector<VersionedDoc> all(std::begin(kDocs), std::end(kDocs));
  const auto got = scores_of(graph, std::string("FOR VALID_TIME AS OF date('") + c.day +
                                        "') MATCH (n:Note) RETURN n.id, text_bm25(n, 'doc', '" + c.query + "')");
  expect_scores(got, textbook_scores(valid_at(all, c.day), c.query));
}

INSTANTIATE_TEST_SUITE_P(Instants, TextBm25ValidTime,
                         ::testing::Values(InstantCase{"early", "2020-07-01", "parse graph rare"},
                                           InstantCase{"middle", "2021-06-01", "parse graph rare"},
                                           InstantCase{"late", "2023-03-01", "tree walk graph"},
                                           InstantCase{"one_left", "2020-03-01", "graph"},
                                           InstantCase{"nothing_valid", "2019-01-01", "graph"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextBm25ValidTimeRule, AnUndeclaredTypeKeepsTheWholeCollection) {
  const dir_graph::SharedGraph graph_handle = versioned_notes();
  const DirGraph& graph = *graph_handle;
  const std::vector<VersionedDoc> all(std::begin(kDocs), std::end(kDocs));
  const auto got = scores_of(graph, "FOR VALID_TIME AS OF date('2023-03-01') MATCH (n:Plain) "
                                    "RETURN n.id, text_bm25(n, 'doc', 'parse graph rare')");
  expect_scores(got, textbook_scores(all, "parse graph rare"));
}

// The admitted collection is kept per instant and index generation; a write that changes which rows are valid
// must not be answered from what was counted before it.
TEST(TextBm25ValidTimeRule, AWriteBetweenStatementsIsSeen) {
  const dir_graph::SharedGraph graph_handle = versioned_notes();
  DirGraph& graph = *graph_handle;
  std::vector<VersionedDoc> all(std::begin(kDocs), std::end(kDocs));
  const std::string statement = "FOR VALID_TIME AS OF date('2023-03-01') MATCH (n:Note) "
                                "RETURN n.id, text_bm25(n, 'doc', 'tree walk graph')";
  expect_scores(scores_of(graph, statement), textbook_scores(valid_at(all, "2023-03-01"), "tree walk graph"));
  write(graph, "MATCH (n:Note {id: 'n6'}) SET n.vt = date('2023-01-01')");
  all[5].to = "2023-01-01";
  expect_scores(scores_of(graph, statement), textbook_scores(valid_at(all, "2023-03-01"), "tree walk graph"));
}

// Many notes whose validity windows overlap in many ways, with documents of few words so that scores tie: a
// text_bm25() top-k under valid time answered from the index keeps the rows the clause-by-clause run keeps.
dir_graph::SharedGraph many_versioned_notes() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  write(graph,
        "WITH ['parse', 'graph', 'tree', 'walk', 'index', 'vector', 'rare'] AS words UNWIND range(0, 599) AS i "
        "WITH words, i, date('2020-01-01') + duration({days: (i * 37) % 1500}) AS vf "
        "CREATE (:Note {id: 'g' + toString(i), doc: words[i % 7] + ' ' + words[(i * 3 + 1) % 7] + ' ' + "
        "words[(i * 5 + 2) % 6], vf: vf, vt: vf + duration({days: 120 + (i * 53) % 700})})");
  write(graph, "CALL db.temporal.declare({node: 'Note', from: 'vf', to: 'vt', convention: 'half_open'}) YIELD declared "
               "RETURN declared");
  write(graph, "CALL db.node_text_index.build({type: 'Note', text_column: 'doc'}) YIELD indexed RETURN indexed");
  return graph_handle;
}

struct RankedRun {
  std::vector<std::string> rows;
  std::string error;
};

RankedRun ranked_run(const DirGraph& graph, const std::string& text, bool fusions_off,
                     std::optional<std::uint64_t> ceiling = std::nullopt) {
  ExecuteOptions options;
  options.fusions_off = fusions_off;
  options.max_materialised_bytes = ceiling;
  const auto result = execute_read(graph, text, options);
  if (!result) return {{}, result.error().message()};
  return {shown_rows(*result), ""};
}

std::string valid_top_k(const std::string& day, const std::string& query, std::uint64_t k) {
  return "FOR VALID_TIME AS OF date('" + day + "') MATCH (n:Note) RETURN n.id AS id, text_bm25(n, 'doc', '" + query +
         "') AS s ORDER BY s DESC LIMIT " + std::to_string(k);
}

TEST(TextBm25ValidTimeTopK, KeepsTheRowsOfTheClauseByClauseRunAtEveryInstant) {
  const dir_graph::SharedGraph graph_handle = many_versioned_notes();
  const DirGraph& graph = *graph_handle;
  std::size_t ranked = 0;
  for (const char* day : {"2019-06-01", "2020-02-01", "2020-09-15", "2021-06-01", "2022-01-01", "2022-11-30",
                          "2023-07-04", "2024-03-01", "2025-01-01", "2026-06-01"}) {
    for (const auto& [query, k] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"rare", 3}, {"graph parse", 10}, {"tree walk vector", 25}, {"nowhere", 4}}) {
      const std::string text = valid_top_k(day, query, k);
      SCOPED_TRACE(text);
      const RankedRun want = ranked_run(graph, text, true);
      ASSERT_EQ(want.error, "");
      ranked += want.rows.size();
      const RankedRun got = ranked_run(graph, text, false);
      EXPECT_EQ(got.error, "");
      EXPECT_EQ(got.rows, want.rows);
    }
  }
  // Most instants see notes: the comparison is not one of empty results.
  EXPECT_GT(ranked, 200u);
}

// Only the kept rows are made: under a ceiling the instant's MATCH rows pass, the clause-by-clause run is
// refused while the ranked run answers, with the rows it gives without the ceiling.
TEST(TextBm25ValidTimeTopK, MakesOnlyTheKeptRows) {
  const dir_graph::SharedGraph graph_handle = many_versioned_notes();
  const DirGraph& graph = *graph_handle;
  const std::string text = valid_top_k("2022-01-01", "graph parse", 5);
  const RankedRun want = ranked_run(graph, text, true);
  ASSERT_EQ(want.error, "");
  ASSERT_EQ(want.rows.size(), 5u);
  const RankedRun refused = ranked_run(graph, text, true, 4096);
  EXPECT_NE(refused.error.find("intermediate results"), std::string::npos) << refused.error;
  const RankedRun got = ranked_run(graph, text, false, 4096);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.rows, want.rows);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
