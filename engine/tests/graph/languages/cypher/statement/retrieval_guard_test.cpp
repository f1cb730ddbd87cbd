#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "code_graph_fixture.hpp"
#include "support/cypher_write.hpp"
#include "support/valid_time_declarations.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"

// Retrieval under FOR VALID_TIME AS OF ranks against the declarations of every node label and of the ranked
// relationship type. The declarations it reads are kept per graph state and per type, so a statement run after a
// declaration is added or removed must rank as the graph in memory ranks with the operators unfused, and a
// relationship type's ranking must never read the guard kept for nodes alone or for another type.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_relationship_valid_time;
using tessel::testing::run_write;

// As of 2021-06-01 n2, n3 and n5 are hidden; of the CALLS, r3 is hidden itself, r2 by its target n2 and r5 by
// its source n3. LINKS holds two unsourced declarations, so no whole-graph mask can be built on disk and
// retrieval there reads the guard of what it ranks.
dir_graph::SharedGraph notes_and_calls() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  run_write(graph,
        "CREATE (n1:Note {id: 'n1', doc: 'parse graph graph', vf: date('2020-01-01'), vt: date('2030-01-01')}), "
        "(n2:Note {id: 'n2', doc: 'graph index', vf: date('2020-01-01'), vt: date('2021-01-01')}), "
        "(n3:Note {id: 'n3', doc: 'parse parse tree walk', vf: date('2022-01-01'), vt: date('2030-01-01')}), "
        "(n4:Note {id: 'n4', doc: 'vector graph', vf: date('2020-06-01'), vt: date('2022-06-01')}), "
        "(n5:Note {id: 'n5', doc: 'rare word graph', vf: date('2020-01-01'), vt: date('2020-12-31')}), "
        "(n6:Note {id: 'n6', doc: 'walk the tree', vf: date('2021-01-01'), vt: date('2030-01-01')}), "
        "(n1)-[:CALLS {id: 'r1', doc: 'graph call', vf: date('2020-01-01'), vt: date('2030-01-01')}]->(n4), "
        "(n1)-[:CALLS {id: 'r2', doc: 'graph parse', vf: date('2020-01-01'), vt: date('2030-01-01')}]->(n2), "
        "(n4)-[:CALLS {id: 'r3', doc: 'graph tree tree', vf: date('2023-01-01'), vt: date('2030-01-01')}]->(n6), "
        "(n6)-[:CALLS {id: 'r4', doc: 'walk graph graph', vf: date('2020-01-01'), vt: date('2030-01-01')}]->(n1), "
        "(n3)-[:CALLS {id: 'r5', doc: 'parse graph', vf: date('2020-01-01'), vt: date('2030-01-01')}]->(n1), "
        "(n1)-[:LINKS {since: date('2020-01-01')}]->(n2)");
  run_write(graph, "CALL db.node_text_index.build({type: 'Note', text_column: 'doc'}) YIELD indexed RETURN indexed");
  run_write(graph,
        "CALL db.relationship_text_index.build({type: 'CALLS', text_column: 'doc'}) YIELD indexed RETURN indexed");
  // Vectors from the texts, so that vector retrieval ranks where a disk root, which keeps no text index, can.
  run_write(graph,
        "MATCH (n:Note) WITH collect({node: n, vector: [toFloat(size(n.doc)), toFloat(size(split(n.doc, ' '))), 1.0]}) "
        "AS entries CALL db.node_embeddings.set({type: 'Note', text_column: 'doc', entries: entries}) YIELD stored "
        "RETURN stored");
  run_write(graph,
        "MATCH ()-[r:CALLS]->() WITH collect({relationship: r, vector: [toFloat(size(r.doc)), 1.0, 0.5]}) AS entries "
        "CALL db.relationship_embeddings.set({type: 'CALLS', text_column: 'doc', entries: entries}) YIELD stored "
        "RETURN stored");
  const TemporalConfig since{"since", "until", ValidityConvention::Closed, std::nullopt, std::nullopt};
  const TemporalConfig from{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  declare_relationship_valid_time(graph, "LINKS", since);
  declare_relationship_valid_time(graph, "LINKS", from);
  return graph_handle;
}

constexpr const char* kDeclareNote =
    "CALL db.temporal.declare({node: 'Note', from: 'vf', to: 'vt', convention: 'half_open'}) YIELD declared "
    "RETURN declared";
constexpr const char* kDeclareCalls =
    "CALL db.temporal.declare({relationship: 'CALLS', from: 'vf', to: 'vt', convention: 'half_open'}) YIELD "
    "declared RETURN declared";
constexpr const char* kUndeclareNote = "CALL db.temporal.undeclare({node: 'Note'}) YIELD undeclared RETURN undeclared";

// The node rankings run before the relationship one at every step, so that the guard of nodes alone is kept
// when the relationship type's is asked for.
const std::vector<std::string> kTextRankings{
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (n:Note) RETURN n.id AS id, text_bm25(n, 'doc', 'graph parse') "
    "AS s ORDER BY s DESC LIMIT 2",
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (n:Note) RETURN n.id AS id, text_bm25(n, 'doc', 'graph parse') "
    "AS s ORDER BY id",
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (:Note)-[r:CALLS]->(:Note) RETURN r.id AS id, "
    "text_bm25(r, 'doc', 'graph tree') AS s ORDER BY id",
};
const std::vector<std::string> kVectorRankings{
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (n:Note) RETURN n.id AS id, vector_score(n, 'doc_emb', [1.0, 2.0, "
    "0.5]) AS s ORDER BY s DESC, id LIMIT 2",
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (n:Note) RETURN n.id AS id, vector_score(n, 'doc_emb', [3.0, 0.5, "
    "1.0]) AS s ORDER BY id",
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (:Note)-[r:CALLS]->(:Note) RETURN r.id AS id, "
    "vector_score(r, 'doc_emb', [1.0, 0.0, 2.0]) AS s ORDER BY id",
};

struct GraphKind {
  std::string label;
  bool disk;
  const std::vector<std::string>* rankings;
};

void PrintTo(const GraphKind& c, std::ostream* out) { *out << c.label; }

class RetrievalGuardAcrossDeclarations : public ::testing::TestWithParam<GraphKind> {};

TEST_P(RetrievalGuardAcrossDeclarations, RanksAsTheUnfusedRoadInMemoryAfterEachChange) {
  const GraphKind& kind = GetParam();
  const dir_graph::SharedGraph reference_handle = notes_and_calls();
  DirGraph& reference = *reference_handle;
  tessel::testing::DiskModeGraph disk;
  if (kind.disk) disk = tessel::testing::disk_mode_graph(reference);
  const dir_graph::SharedGraph memory_handle = notes_and_calls();
  DirGraph& memory = *memory_handle;
  DirGraph& tested = kind.disk ? *disk.graph : memory;
  ExecuteOptions unfused;
  unfused.fusions_off = true;
  std::vector<std::vector<std::string>> seen;
  for (const char* change : {kDeclareNote, kDeclareCalls, kUndeclareNote}) {
    run_write(reference, change);
    run_write(tested, change);
    for (const std::string& text : *kind.rankings) {
      SCOPED_TRACE(std::string(change) + "\n" + text);
      const std::vector<std::string> want = rows_of(reference, text, true, unfused);
      ASSERT_FALSE(want.empty());
      ASSERT_EQ(want.front().find("<error"), std::string::npos) << want.front();
      EXPECT_EQ(rows_of(tested, text, true), want);
      EXPECT_EQ(rows_of(tested, text, true, unfused), want);
      seen.push_back(want);
    }
  }
  // Each change moves what the relationship ranking counts, and undeclaring the nodes moves the node ranking:
  // the comparison is never one of rankings the declarations leave alone.
  const std::size_t n = kind.rankings->size();
  EXPECT_NE(seen[1], seen[2 * n + 1]);
  EXPECT_NE(seen[2], seen[n + 2]);
  EXPECT_NE(seen[n + 2], seen[2 * n + 2]);
}

// A disk root keeps no BM25 text index across a save and builds none, so the disk-mode copy a root is made
// from holds none either: each statement answers on the copy what it answers on the root opened again, and
// that answer is the missing index's error, not a ranking.
TEST(DiskModeCopyTextIndexes, TheCopyAnswersAsItsReopenedRoot) {
  const dir_graph::SharedGraph memory_handle = notes_and_calls();
  const DirGraph& memory = *memory_handle;
  const tessel::testing::DiskModeGraph copy = tessel::testing::disk_mode_graph(memory);
  const tessel::testing::DiskModeGraph reopened = tessel::testing::reopened_disk_mode_graph(memory);
  const std::vector<std::pair<std::string, std::string>> cases{
      {kTextRankings[0], "text_bm25(): no text index on 'Note.doc'"},
      {kTextRankings[2], "text_bm25(): no text index on 'CALLS.doc'"},
      {"MATCH (n:Note) RETURN n.id AS id, text_bm25(n, 'doc', 'graph') AS s ORDER BY s DESC LIMIT 3",
       "text_bm25(): no text index on 'Note.doc'"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    ASSERT_EQ(rows_of(memory, text, true).front().find("<error"), std::string::npos);
    const std::vector<std::string> answer = rows_of(*reopened.graph, text, true);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_NE(answer.front().find(error), std::string::npos) << answer.front();
    EXPECT_EQ(rows_of(*copy.graph, text, true), answer);
  }
  // The graph copied from keeps its indexes.
  EXPECT_NE(graph_text_indexes(memory), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Graphs, RetrievalGuardAcrossDeclarations,
                         ::testing::Values(GraphKind{"text in memory", false, &kTextRankings},
                                           GraphKind{"vectors in memory", false, &kVectorRankings},
                                           GraphKind{"vectors on disk", true, &kVectorRankings}),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
