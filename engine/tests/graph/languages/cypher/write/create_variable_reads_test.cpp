#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/result_rows_json.hpp"
#include "write_test_support.hpp"

// CREATE and MERGE read the variables their patterns name where the last row held them, checked by name, so
// rows laid out apart write from their own bindings: rows after an OPTIONAL MATCH that found nothing for some
// of them (the later names sit one place earlier), UNION arms binding the names in other orders, a WITH that
// swaps two names, names a pattern binds and reuses in the same clause.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;
using tessel::testing::rows_json;
using testing::run;

// a -R-> b, and a lone c.
dir_graph::DirGraph pair_and_lone_node() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  run(graph, "CREATE (:N {name: 'a'})-[:R]->(:N {name: 'b'}), (:N {name: 'c'})");
  return graph;
}

struct CreateReadsCase {
  std::string name;
  std::string write;
  std::string check;  // read after the write
  std::string rows;   // of the check, as JSON
};
void PrintTo(const CreateReadsCase& c, std::ostream* os) { *os << c.name; }

class CreateVariableReads : public ::testing::TestWithParam<CreateReadsCase> {};

TEST_P(CreateVariableReads, WriteFromEachRowsOwnBindings) {
  const CreateReadsCase& c = GetParam();
  dir_graph::DirGraph graph = pair_and_lone_node();
  run(graph, c.write);
  const auto checked = execute_mut(graph, c.check, ExecuteOptions{});
  ASSERT_TRUE(checked.has_value()) << checked.error().message();
  EXPECT_EQ(rows_json(*checked), c.rows);
}

// Rows sorted so that `y` is missing (null) from the first rows and bound in the last, or the other way round:
// `z` sits at another place among the node bindings in the rows that bind `y`.
const std::string kMissingFirst =
    "MATCH (x:N) OPTIONAL MATCH (x)-[:R]->(y) WITH x, y ORDER BY x.name DESC MATCH (z:N {name: 'c'}) ";
const std::string kMissingLater =
    "MATCH (x:N) OPTIONAL MATCH (x)-[:R]->(y) WITH x, y ORDER BY x.name MATCH (z:N {name: 'c'}) ";
const std::string kSeen = "MATCH (s)-[:SAW]->(m:M) RETURN s.name, m.from ORDER BY m.from";
const std::string kSeenRows = R"([["c","a"],["c","b"],["c","c"]])";

INSTANTIATE_TEST_SUITE_P(
    Shapes, CreateVariableReads,
    ::testing::Values(
        CreateReadsCase{"CreateAfterAnOptionalMatchMissingAtTheFirstRows",
                        kMissingFirst + "CREATE (z)-[:SAW]->(:M {from: x.name})", kSeen, kSeenRows},
        CreateReadsCase{"CreateAfterAnOptionalMatchMissingAtLaterRows",
                        kMissingLater + "CREATE (z)-[:SAW]->(:M {from: x.name})", kSeen, kSeenRows},
        CreateReadsCase{"CreateOfANamedRelationshipReadAfterwards",
                        kMissingFirst + "CREATE (z)-[s:SAW]->(:M {from: x.name}) SET s.by = x.name",
                        "MATCH (n)-[s:SAW]->(m:M) RETURN n.name, s.by, m.from ORDER BY m.from",
                        R"([["c","a","a"],["c","b","b"],["c","c","c"]])"},
        CreateReadsCase{"CreatedPropertiesReadingANameThatMoves",
                        kMissingFirst + "CREATE (:M {from: x.name, by: z.name})",
                        "MATCH (m:M) RETURN m.from, m.by ORDER BY m.from", R"([["a","c"],["b","c"],["c","c"]])"},
        CreateReadsCase{"MergeAfterAnOptionalMatchMissingAtTheFirstRows",
                        kMissingFirst + "MERGE (z)-[:SAW]->(:M {from: x.name})", kSeen, kSeenRows},
        CreateReadsCase{"MergeAfterAnOptionalMatchMissingAtLaterRows",
                        kMissingLater + "MERGE (z)-[:SAW]->(:M {from: x.name})", kSeen, kSeenRows},
        // The first arm binds `p` before `q`, the second `q` before `p`.
        CreateReadsCase{"CreateFromUnionArmsBindingTheNamesInOtherOrders",
                        "CALL { MATCH (p:N {name: 'a'})-[:R]->(q) RETURN p, q "
                        "UNION MATCH (q:N {name: 'c'}), (p:N {name: 'b'}) RETURN p, q } CREATE (p)-[:LINK]->(q)",
                        "MATCH (s)-[:LINK]->(t) RETURN s.name, t.name ORDER BY s.name", R"([["a","b"],["b","c"]])"},
        CreateReadsCase{"CreateAfterAWithThatSwapsTwoNames",
                        "MATCH (a:N {name: 'a'})-[:R]->(b) WITH b AS a, a AS b CREATE (a)-[:BACK]->(b)",
                        "MATCH (s)-[:BACK]->(t) RETURN s.name, t.name", R"([["b","a"]])"},
        // `n` is made by the first pattern and reused by the second; `a` comes from the row.
        CreateReadsCase{"CreateReusingANodeItMadeInAnEarlierPattern",
                        "MATCH (a:N) WHERE a.name <> 'b' CREATE (a)-[:T]->(n:New {of: a.name}), (n)-[:T]->(a)",
                        "MATCH (s)-[:T]->(t) RETURN labels(s)[0] + ':' + coalesce(s.of, s.name) AS s, "
                        "labels(t)[0] + ':' + coalesce(t.of, t.name) AS t ORDER BY s",
                        R"([["N:a","New:a"],["N:c","New:c"],["New:a","N:a"],["New:c","N:c"]])"},
        CreateReadsCase{"UnwindIntoCreateWritingFromTheRowsNode",
                        "MATCH (c:N {name: 'c'}) UNWIND [2, 1] AS i CREATE (c)-[:U {i: i}]->(:M {from: c.name})",
                        "MATCH (s)-[u:U]->(m:M) RETURN s.name, u.i, m.from ORDER BY u.i",
                        R"([["c",1,"c"],["c",2,"c"]])"}));

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
