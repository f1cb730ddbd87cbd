#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "support/cypher_write.hpp"

// Retrieval under FOR VALID_TIME AS OF ranks against the declarations of every node label and of the ranked
// relationship type. The declarations it reads are kept per graph state and per type, so a statement run after a
// declaration is added or removed must rank as the graph in memory ranks with the operators unfused, and a
// relationship type's ranking must never read the guard kept for nodes alone or for another type.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using dir_graph::DirGraphBuilder;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::run_write;

// As of 2021-06-01 n2, n3 and n5 are hidden; of the CALLS, r3 is hidden itself, r2 by its target n2 and r5 by
// its source n3. LINKS holds two unsourced declarations, so no whole-graph mask can be built on disk and
// retrieval there reads the guard of what it ranks.
DirGraph notes_and_calls() {
  DirGraph graph = DirGraph::new_empty();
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
  const TemporalConfig since{"since", "until", ValidityConvention::Closed, std::nullopt, std::nullopt};
  const TemporalConfig from{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  DirGraphBuilder::catalog(graph).valid_time_registry.relationships["LINKS"] = {since, from};
  return graph;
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
const std::vector<std::string> kRankings{
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (n:Note) RETURN n.id AS id, text_bm25(n, 'doc', 'graph parse') "
    "AS s ORDER BY s DESC LIMIT 2",
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (n:Note) RETURN n.id AS id, text_bm25(n, 'doc', 'graph parse') "
    "AS s ORDER BY id",
    "FOR VALID_TIME AS OF date('2021-06-01') MATCH (:Note)-[r:CALLS]->(:Note) RETURN r.id AS id, "
    "text_bm25(r, 'doc', 'graph tree') AS s ORDER BY id",
};

struct GraphKind {
  std::string label;
  bool disk;
};

void PrintTo(const GraphKind& c, std::ostream* out) { *out << c.label; }

class RetrievalGuardAcrossDeclarations : public ::testing::TestWithParam<GraphKind> {};

TEST_P(RetrievalGuardAcrossDeclarations, RanksAsTheUnfusedRoadInMemoryAfterEachChange) {
  const GraphKind& kind = GetParam();
  DirGraph reference = notes_and_calls();
  tessel::testing::DiskModeGraph disk;
  if (kind.disk) disk = tessel::testing::disk_mode_graph(reference);
  DirGraph memory = notes_and_calls();
  DirGraph& tested = kind.disk ? *disk.graph : memory;
  ExecuteOptions unfused;
  unfused.fusions_off = true;
  std::vector<std::vector<std::string>> seen;
  for (const char* change : {kDeclareNote, kDeclareCalls, kUndeclareNote}) {
    run_write(reference, change);
    run_write(tested, change);
    for (const std::string& text : kRankings) {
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
  const std::size_t n = kRankings.size();
  EXPECT_NE(seen[1], seen[2 * n + 1]);
  EXPECT_NE(seen[2], seen[n + 2]);
  EXPECT_NE(seen[n + 2], seen[2 * n + 2]);
}

INSTANTIATE_TEST_SUITE_P(Graphs, RetrievalGuardAcrossDeclarations,
                         ::testing::Values(GraphKind{"in memory", false}, GraphKind{"on disk", true}),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
