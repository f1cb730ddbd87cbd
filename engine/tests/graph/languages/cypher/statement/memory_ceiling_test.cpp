#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"

// Every road that materialises rows, matches or paths holds what it builds against the statement's bound on
// materialised bytes, so wide rows, cartesian products and long paths end with an error well below the row
// ceiling instead of exhausting memory. The bound is injected small here; the same statements pass under the
// default bound.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

std::string ceiling_text(std::uint64_t bound, std::string_view operation) {
  return "Cypher execution error: Query held more than " + std::to_string(bound) +
         " bytes of intermediate results while executing " + std::string(operation) +
         ", the memory ceiling of each row set, list or string a statement builds. Narrow the query: add a LIMIT "
         "clause, anchor the pattern on fewer start nodes, bound variable-length relationships (e.g. [*1..3]) or "
         "aggregate before expanding further"
         ", or raise the ceiling with --max-intermediate-bytes BYTES.";
}

using cypher::testing::number_list;

std::string chained_unwinds(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "UNWIND [1, 2] AS u" + std::to_string(i) + " ";
  return text + "RETURN count(*) AS c";
}

struct CeilingCase {
  std::string label;
  std::string text;
  std::uint64_t bound;
  std::string operation;  // the step named by the error
  std::string full_answer;  // the single row under the default bound
};

void PrintTo(const CeilingCase& c, std::ostream* out) { *out << c.text; }

class MaterialisedBytesCeiling : public SharedCodeGraphTest<CeilingCase> {};

TEST_P(MaterialisedBytesCeiling, StopsTheStatementAndNamesTheStep) {
  const CeilingCase& c = GetParam();
  ExecuteOptions bounded;
  bounded.max_materialised_bytes = c.bound;
  EXPECT_EQ(failure_message(*graph_, c.text, bounded), ceiling_text(c.bound, c.operation));

  auto full = execute_read(*graph_, c.text, ExecuteOptions{});
  ASSERT_TRUE(full.has_value()) << full.error().message();
  EXPECT_EQ(shown_rows(*full), std::vector<std::string>{c.full_answer});
}

// The fixture has 9 functions. Its paths along CALLS that use no relationship twice: main->helper, main->util,
// helper->util, main->helper->util, recur->recur, ping->pong, pong->ping, ping->pong->ping, pong->ping->pong,
// left->right.
const std::vector<CeilingCase> kCeilingCases = {
    {"chained unwinds", chained_unwinds(10), 65536, "UNWIND", I(1024)},
    {"cartesian product of three patterns", "MATCH (a:Function), (b:Function), (c:Function) RETURN count(*) AS c",
     65536, "MATCH join", I(729)},
    // The paths' lengths are read, so every path is made (a count alone walks them one at a time; below).
    {"variable-length paths", "MATCH p = (a:Function)-[:CALLS*]->(b) RETURN sum(length(p)) AS c", 512,
     "MATCH expansion", I(13)},
    {"rows of a wide projection",
     "UNWIND " + number_list(200) + " AS x WITH x, [x, x, x, x, x, x, x, x] AS wide RETURN count(*) AS c", 65536,
     "With", I(200)},
    {"collected values",
     "UNWIND " + number_list(200) + " AS x WITH collect([x, x, x, x, x, x, x, x]) AS l RETURN l[199][0] AS c", 65536,
     "collect()", I(200)},
};

INSTANTIATE_TEST_SUITE_P(Roads, MaterialisedBytesCeiling, ::testing::ValuesIn(kCeilingCases),
                         [](const auto& info) { return case_name(info.param.label); });

// A count of the same paths holds one path at a time, not the paths: it answers under the bound that stops
// their expansion.
TEST(MaterialisedBytesCeilingOfACount, VariableLengthPathsAreCountedUnderTheBoundTheirExpansionPasses) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  ExecuteOptions bounded;
  bounded.max_materialised_bytes = 512;
  auto counted = execute_read(graph, "MATCH p = (a:Function)-[:CALLS*]->(b) RETURN count(*) AS c", bounded);
  ASSERT_TRUE(counted.has_value()) << counted.error().message();
  EXPECT_EQ(shown_rows(*counted), std::vector<std::string>{I(10)});
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
