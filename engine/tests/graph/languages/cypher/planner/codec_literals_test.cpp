// Literals written in a coded property's display form are turned into the stored form before planning.
#include <gtest/gtest.h>

#include <charconv>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/planner/codec_literals.hpp"

namespace tessel::graph::languages::cypher::planner {
namespace {

using datatypes::Value;

// The property `id` is shown as "Q" followed by its stored integer: Q42 is stored as 42. Every other
// property has no codec.
std::optional<Value> q_codec(std::string_view property, const Value& v) {
  if (property != "id" || !v.is(datatypes::ValueKind::String)) return std::nullopt;
  const std::string& text = v.as_string();
  if (!text.starts_with("Q")) return std::nullopt;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.size() == 1) return std::nullopt;
  return Value::int64(n);
}

std::string encoded(const char* text) {
  CypherQuery q = testing::parse_ok(text);
  encode_codec_literals(q.clauses, q_codec);
  return format_query(q);
}

struct CodecCase {
  const char* text;
  const char* encoded;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.text; }

class CodecLiteralTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecLiteralTest, UsesTheStoredForm) { EXPECT_EQ(encoded(GetParam().text), GetParam().encoded); }

// A statement is copied to be rewritten only where the finder says a literal is read: it must see every
// literal the rewrite replaces, and none it leaves.
TEST_P(CodecLiteralTest, IsFoundExactlyWhereTheRewriteChangesTheStatement) {
  const CypherQuery written = testing::parse_ok(GetParam().text);
  CypherQuery rewritten = written;
  encode_codec_literals(rewritten.clauses, q_codec);
  EXPECT_EQ(reads_codec_literals(written.clauses, q_codec), !(rewritten == written));
}

INSTANTIATE_TEST_SUITE_P(
    Cypher, CodecLiteralTest,
    ::testing::Values(
        CodecCase{"MATCH (n {id: 'Q42'}) RETURN n", "MATCH (n {id: 42}) RETURN n"},
        CodecCase{"MATCH (n) WHERE n.id = 'Q42' RETURN n", "MATCH (n) WHERE n.id = 42 RETURN n"},
        CodecCase{"MATCH (n) WHERE 'Q42' <> n.id RETURN n", "MATCH (n) WHERE 42 <> n.id RETURN n"},
        CodecCase{"MATCH (n) WHERE n.id IN ['Q1', 'Q2', 'x'] RETURN n", "MATCH (n) WHERE n.id IN [1, 2, 'x'] RETURN n"},
        CodecCase{"MATCH (n) SET n.id = 'Q7'", "MATCH (n) SET n.id = 7"},
        // Orderings and text tests keep the written value: the stored integer has no prefix to compare.
        CodecCase{"MATCH (n) WHERE n.id > 'Q42' RETURN n", "MATCH (n) WHERE n.id > 'Q42' RETURN n"},
        CodecCase{"MATCH (n) WHERE n.id STARTS WITH 'Q' RETURN n", "MATCH (n) WHERE n.id STARTS WITH 'Q' RETURN n"},
        CodecCase{"MATCH (n {id: '42'}) RETURN n", "MATCH (n {id: '42'}) RETURN n"},
        CodecCase{"MATCH (n {name: 'Q42'}) RETURN n", "MATCH (n {name: 'Q42'}) RETURN n"},
        CodecCase{"MATCH (n) WHERE n.name = 'Q42' RETURN n", "MATCH (n) WHERE n.name = 'Q42' RETURN n"},
        CodecCase{"MATCH (a)-[r {id: 'Q1'}]->(b) RETURN r", "MATCH (a)-[r {id: 'Q1'}]->(b) RETURN r"},
        CodecCase{"MATCH (n) WHERE NOT (n.id = 'Q1' OR n.id = 'Q2') AND n.id <> 'Q3' RETURN n",
                  "MATCH (n) WHERE NOT (n.id = 1 OR n.id = 2) AND n.id <> 3 RETURN n"},
        CodecCase{"MATCH (n) WITH n WHERE n.id = 'Q5' RETURN n", "MATCH (n) WITH n WHERE n.id = 5 RETURN n"},
        CodecCase{"OPTIONAL MATCH (n {id: 'Q5'}) RETURN n", "OPTIONAL MATCH (n {id: 5}) RETURN n"},
        CodecCase{"CREATE (n:T {id: 'Q9', name: 'Q9'})", "CREATE (n:T {id: 9, name: 'Q9'})"},
        CodecCase{"MERGE (n:T {id: 'Q9'}) ON CREATE SET n.id = 'Q10' ON MATCH SET n.id = 'Q11'",
                  "MERGE (n:T {id: 9}) ON CREATE SET n.id = 10 ON MATCH SET n.id = 11"},
        CodecCase{"CALL () { MATCH (n {id: 'Q3'}) RETURN n } RETURN n", "CALL () { MATCH (n {id: 3}) RETURN n } RETURN n"},
        // A value computed at run time is not a literal and stays as written.
        CodecCase{"MATCH (n) WHERE n.id = 'Q' + '1' RETURN n", "MATCH (n) WHERE n.id = 'Q' + '1' RETURN n"},
        CodecCase{"MATCH (n) SET n.id = $v", "MATCH (n) SET n.id = $v"},
        // A literal neither compared with nor assigned to a property stays as written.
        CodecCase{"UNWIND ['Q1'] AS id RETURN id", "UNWIND ['Q1'] AS id RETURN id"},
        CodecCase{"RETURN 'Q1' AS id", "RETURN 'Q1' AS id"},
        // A comparison or a pattern inside an expression or a subquery compares the same stored property.
        CodecCase{"MATCH (n) RETURN n.id = 'Q42' AS hit", "MATCH (n) RETURN n.id = 42 AS hit"},
        CodecCase{"MATCH (n) WITH n.id <> 'Q5' AS d RETURN d", "MATCH (n) WITH n.id <> 5 AS d RETURN d"},
        // Written back as read, an unaliased item keeps the column name it was written with.
        CodecCase{"MATCH (n) RETURN n.id = 'Q42', n.name", "MATCH (n) RETURN n.id = 42 AS `n.id = 'Q42'`, n.name"},
        CodecCase{"MATCH (n) RETURN n ORDER BY n.id = 'Q4'", "MATCH (n) RETURN n ORDER BY n.id = 4"},
        CodecCase{"MATCH (n) UNWIND [x IN [1] WHERE n.id = 'Q3'] AS y RETURN y",
                  "MATCH (n) UNWIND [x IN [1] WHERE n.id = 3] AS y RETURN y"},
        CodecCase{"MATCH (n) WHERE EXISTS { (n)-->(m {id: 'Q1'}) WHERE m.id <> 'Q2' } RETURN n",
                  "MATCH (n) WHERE EXISTS { (n)-[]->(m {id: 1}) WHERE m.id <> 2 } RETURN n"},
        CodecCase{"MATCH (n) RETURN COUNT { (m {id: 'Q1'}) } AS c", "MATCH (n) RETURN COUNT { (m {id: 1}) } AS c"},
        CodecCase{"MATCH (n) RETURN [(n)-->(m {id: 'Q2'}) | m] AS x", "MATCH (n) RETURN [(n)-[]->(m {id: 2}) | m] AS x"},
        CodecCase{"MATCH (n) RETURN n.k AS k HAVING n.id = 'Q6'", "MATCH (n) RETURN n.k AS k HAVING n.id = 6"},
        // The other arm of a UNION and a FOREACH body compare and store the same properties.
        CodecCase{"MATCH (n {id: 'Q1'}) RETURN n UNION MATCH (n {id: 'Q2'}) RETURN n",
                  "MATCH (n {id: 1}) RETURN n UNION MATCH (n {id: 2}) RETURN n"},
        CodecCase{"MATCH (n) FOREACH (x IN [1] | SET n.id = 'Q4')", "MATCH (n) FOREACH (x IN [1] | SET n.id = 4)"},
        // A comparison in a relationship's computed property value or in a SET path's index compares the same
        // stored property as anywhere else.
        CodecCase{"MATCH (a)-[r {w: CASE WHEN a.id = 'Q1' THEN 1 END}]->(b) RETURN r",
                  "MATCH (a)-[r {w: CASE WHEN a.id = 1 THEN 1 END}]->(b) RETURN r"},
        CodecCase{"MATCH (n) SET n.l[CASE WHEN n.id = 'Q1' THEN 0 ELSE 1 END] = 2",
                  "MATCH (n) SET n.l[CASE WHEN n.id = 1 THEN 0 ELSE 1 END] = 2"}));

}  // namespace
}  // namespace tessel::graph::languages::cypher::planner
