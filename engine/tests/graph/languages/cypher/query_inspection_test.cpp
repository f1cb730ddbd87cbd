/*
 * Checks what inspect_query reports about a Cypher statement without running it: literal limits,
 * whether it writes, its prefixes and CSV flags, and the names of its parameters. Each table case
 * passes through facts_of, which flattens the result or the parse error into one string, and that
 * string is compared whole. A separate test reads the parameter names, which facts_of leaves out.
 */
#include "graph/languages/cypher/parser/query_inspection.hpp"

#include <gtest/gtest.h>

#include "cypher_test_support.hpp"

namespace tessel::graph::languages::cypher {
namespace {

struct InspectionCase {
  const char* text;
  const char* facts;  // limits, then the flags that are set
};

void PrintTo(const InspectionCase& c, std::ostream* os) { *os << c.text; }

// The flags are appended in a fixed order, each with a leading space, so an expected string must
// list them in that order: a profiled CSV query gives "limits=[] profile csv". A failed parse
// returns early, before the result is dereferenced.
std::string facts_of(std::string_view text) {
  const auto r = inspect_query(text);
  if (!r) return "error: " + r.error().message();
  std::string out = "limits=[";
  for (std::size_t k = 0; k < r->literal_limits.size(); ++k) out += (k ? "," : "") + std::to_string(r->literal_limits[k]);
  out += "]";
  if (r->writes) out += " writes";
  if (r->explain) out += " explain";
  if (r->profile) out += " profile";
  if (r->csv_output) out += " csv";
  if (r->load_csv) out += " load_csv";
  return out;
}

class QueryInspectionTest : public ::testing::TestWithParam<InspectionCase> {};

TEST_P(QueryInspectionTest, ReportsWhatTheStatementIs) { EXPECT_EQ(facts_of(GetParam().text), GetParam().facts); }

// A limit counts when it is a bare literal: `$n` and `2 + 3` leave the list empty, while limits in
// UNION branches and CALL bodies are collected in written order. Procedure calls are judged by
// name, ignoring case, and an unknown procedure does not count as a write.
INSTANTIATE_TEST_SUITE_P(
    Cypher, QueryInspectionTest,
    ::testing::Values(
        InspectionCase{"MATCH (n) RETURN n LIMIT 10 UNION MATCH (m) RETURN m LIMIT 5", "limits=[10,5]"},
        InspectionCase{"MATCH (n) RETURN n LIMIT $n", "limits=[]"},
        InspectionCase{"MATCH (n) RETURN n LIMIT 2 + 3", "limits=[]"},
        InspectionCase{"EXPLAIN MATCH (n) RETURN n", "limits=[] explain"},
        InspectionCase{"PROFILE MATCH (n) RETURN n FORMAT CSV", "limits=[] profile csv"},
        InspectionCase{"MATCH (n) SET n.x = 1", "limits=[] writes"},
        InspectionCase{"CALL { MATCH (n) RETURN n LIMIT 3 } RETURN n", "limits=[3]"},
        InspectionCase{"RETURN 1 AS x UNION MATCH (n) DETACH DELETE n RETURN 1 AS x", "limits=[] writes"},
        InspectionCase{"CALL DB.CDC.Enable()", "limits=[] writes"},
        InspectionCase{"CALL db.labels() YIELD label RETURN label", "limits=[]"},
        InspectionCase{"CALL db.cdc.status()", "limits=[]"},
        InspectionCase{"CALL no.such.procedure()", "limits=[]"},
        InspectionCase{"MATCH (n) CALL table.upsert({type: 'T'}) YIELD rows RETURN rows", "limits=[] writes"},
        InspectionCase{"SHOW CONSTRAINTS", "limits=[]"},
        InspectionCase{"DROP CONSTRAINT item_key", "limits=[] writes"},
        InspectionCase{"LOAD CSV FROM 'f' AS r RETURN r", "limits=[] load_csv"},
        InspectionCase{"RETURN 1 AS x UNION RETURN 2 AS x FORMAT CSV", "limits=[] csv"},
        InspectionCase{"MATCH (n RETURN n", "error: Cypher syntax error at line 1, col 10: Unexpected token in MATCH "
                                           "pattern: RETURN \u2014 a `)` is missing before it\n   MATCH (n RETURN "
                                           "n\n            ^"}),
    [](const auto& info) { return testing::case_name(info.param.text) + "_" + std::to_string(info.index); });

// The inspection hands on the names the parse read, so a recipe checks its declared parameters without
// reading the text a second time.
TEST(CypherQueryParameters, InspectionNamesTheParametersInFirstUseOrder) {
  // $t comes first although it stands in the prefix before MATCH. The repeats of $b and $a add
  // nothing, and $(b) counts as another use of b, so six uses after $t reduce to b, a and c.
  const auto inspected = inspect_query("FOR VALID_TIME AS OF $t MATCH (n) WHERE n.x = $b RETURN $a AS a1, $b AS b1, $a AS a2, $(b) AS b2, $c AS c1");
  ASSERT_TRUE(inspected) << inspected.error().message();
  EXPECT_EQ(inspected->parameter_names, (std::vector<std::string>{"t", "b", "a", "c"}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
