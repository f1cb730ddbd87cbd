/*
 * Runs statements that must fail and checks the class and the text of the error each one gives
 * back. Rows of a table feed one parameterised test body, which builds an empty graph, runs the
 * row's setup statements and then its failing statement, and reads the class from both the error
 * and its report. Reads and writes alike go through the write entry, so mistakes found while
 * parsing, before any row is read and at run time are checked in the same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using error::CypherErrorClass;

// A failed statement's class travels beside its text: the class is the one given where the error was made,
// and the text stays what it was.
struct ClassCase {
  // Becomes the last part of the test's name through case_name. gtest wants those names unique
  // within a suite, so no two rows may share a label.
  std::string label;
  // Needed where the mistake shows only once a row exists: after "CREATE ()", MATCH (a) yields one
  // row, and labels(list[1]) is then evaluated on the number 1.
  std::vector<std::string> setup;  // statements run first, on the same fresh graph
  std::string text;
  CypherErrorClass expected;
  // Without the dots the whole text must match, its opening words such as "Schema error: "
  // included.
  std::string message;  // ending in "...": the text begins with what comes before it
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ClassCase. A
// failing case then shows its statement instead of a dump of the struct's bytes.
void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.text; }

class ErrorClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ErrorClasses, CarryTheClassOfTheirMistake) {
  const ClassCase& c = GetParam();
  // Built anew for each case because the statements write: nodes left over from another case would
  // give MATCH (a) more rows.
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  // A setup step that fails ends the case here and prints itself, so it is not mistaken for a
  // wrong class further down.
  for (const std::string& step : c.setup) ASSERT_TRUE(write::execute_mut(graph, step, {})) << step;
  const auto result = write::execute_mut(graph, c.text, {});
  // Has to be an ASSERT, since the checks below read error(), which a successful result does not
  // hold.
  ASSERT_FALSE(result) << c.text;
  // Dropping the three dots leaves the prefix to compare: "Unknown procedure 'no.such'. Available:
  // ..." is checked up to the space after "Available:", so the catalogue may grow without changing
  // the row.
  if (c.message.ends_with("..."))
    EXPECT_TRUE(result.error().message().starts_with(c.message.substr(0, c.message.size() - 3)))
        << result.error().message();
  else
    EXPECT_EQ(result.error().message(), c.message);
  // Compared by name so that a mismatch prints two readable words instead of two enum values.
  EXPECT_EQ(error::cypher_error_class_name(result.error().cypher_class()),
            error::cypher_error_class_name(c.expected));
  // The report has to give the same class as the accessor above. Comparing the enum itself would
  // also tell apart two classes that shared a name.
  EXPECT_EQ(result.error().report().error_class, c.expected);
}

const std::vector<ClassCase> kClassCases = {
    {"unreadable statement", {}, "RETURN 1 +\n", CypherErrorClass::Syntax,
     "Cypher syntax error at line 2, col 1: Unexpected end of query in expression"},
    {"unknown variable", {}, "RETURN missing", CypherErrorClass::Semantic,
     "Schema error: Undefined variable 'missing'"},
    {"aggregate in a condition", {}, "MATCH (n) WHERE count(n) > 1 RETURN n", CypherErrorClass::Semantic,
     "Cypher execution error: Aggregate function 'count' cannot be used outside of RETURN/WITH"},
    {"union arms with other columns", {}, "RETURN 1 AS a UNION RETURN 2 AS b", CypherErrorClass::Semantic,
     "Cypher execution error: All sub queries in a UNION must have the same return column names (left side "
     "[\"a\"] != right side [\"b\"])."},
    {"bound node recreated with a label", {}, "MATCH (a) CREATE (a:X)", CypherErrorClass::Semantic,
     "Cypher execution error: Can't create node 'a' with labels or properties here. The variable is already "
     "declared in this context"},
    {"bound node recreated at run time", {"CREATE ()"}, "MATCH (a) WITH a CREATE (a {num: 1})",
     CypherErrorClass::Semantic,
     "Cypher execution error: Can't create node 'a' with labels or properties here. The variable is already "
     "declared in this context"},
    {"merge on a null property", {}, "MERGE ({num: null})", CypherErrorClass::Semantic,
     "Cypher execution error: Cannot merge node using null property value for 'num'"},
    {"index into a number", {}, "WITH 123 AS list, 0 AS idx RETURN list[idx]", CypherErrorClass::Type,
     "Cypher execution error: A list index expects a list, got Int64"},
    {"list index of the wrong kind", {}, "WITH [1, 2] AS list, true AS idx RETURN list[idx]",
     CypherErrorClass::Type, "Cypher execution error: List index must be an integer, got Boolean(true)"},
    {"property of a number", {}, "WITH 123 AS x RETURN x.num", CypherErrorClass::Type,
     "Cypher execution error: Type mismatch: cannot read property 'num' from Int64(123): properties are read "
     "from nodes, relationships, maps, points and temporal values"},
    {"labels of a number", {"CREATE ()"}, "MATCH (a) WITH [a, 1] AS list RETURN labels(list[1]) AS l",
     CypherErrorClass::Type, "Cypher execution error: labels() expects a node, got Int64"},
    {"conversion of a list", {}, "UNWIND [true, []] AS x RETURN toBoolean(x)", CypherErrorClass::Type,
     "Cypher execution error: toBoolean() expects a boolean or a string, got List"},
    {"condition of a number at run time", {}, "UNWIND [1] AS x WITH x WHERE x RETURN x", CypherErrorClass::Type,
     "Cypher execution error: Type mismatch: expected Boolean but was Int64 (a condition and the operands of "
     "AND, OR, XOR and NOT must be booleans or null)"},
    {"range with a zero step", {}, "RETURN range(2, 8, 0)", CypherErrorClass::Argument,
     "Cypher execution error: range() step must not be zero"},
    {"range bound of a text not a number", {}, "RETURN range('xyz', 1, 1)", CypherErrorClass::Argument,
     "Cypher execution error: Cannot convert 'xyz' to integer"},
    {"range bound of the wrong kind", {}, "RETURN range(0, true)", CypherErrorClass::Argument,
     "Cypher execution error: Expected integer, got Boolean(true)"},
    // A count of SKIP or LIMIT that is no non-negative integer is a syntax error, written or computed.
    {"written negative limit", {}, "RETURN 1 LIMIT -1", CypherErrorClass::Syntax,
     "Cypher execution error: LIMIT requires a non-negative integer"},
    {"negative skip computed at run time", {}, "RETURN 1 SKIP toInteger('-1')", CypherErrorClass::Syntax,
     "Cypher execution error: SKIP requires a non-negative integer"},
    {"fractional limit computed at run time", {}, "RETURN 1 LIMIT toFloat(1)", CypherErrorClass::Syntax,
     "Cypher execution error: LIMIT requires a non-negative integer"},
    {"write to a node deleted earlier", {"CREATE ()"}, "MATCH (a) DELETE a SET a.num = 1",
     CypherErrorClass::EntityNotFound,
     "Cypher execution error: SET cannot write 'a': its node was deleted earlier in this statement"},
    {"deleting a connected node", {}, "CREATE (a)-[:R]->(b) WITH a DELETE a", CypherErrorClass::Constraint,
     "Cypher execution error: Cannot delete node 'Node_0' because it still has relationships. Use DETACH DELETE "
     "to delete the node and all its relationships."},
    {"deleting a matched connected node", {"CREATE (x:X)-[:R]->(), (x)-[:R]->()"}, "MATCH (n:X) DELETE n",
     CypherErrorClass::Constraint,
     "Cypher execution error: Cannot delete node 'X_0' because it still has relationships. Use DETACH DELETE "
     "to delete the node and all its relationships."},
    // A procedure the catalogue does not hold, on the read road and after a write.
    // The message goes on to list the whole catalogue.
    {"unknown procedure", {}, "CALL test.my.proc() YIELD out RETURN out", CypherErrorClass::Procedure,
     "Cypher execution error: Unknown procedure 'test.my.proc'. Available: ..."},
    {"unknown procedure after a write", {}, "CREATE () WITH 1 AS x CALL no.such() YIELD out RETURN out",
     CypherErrorClass::Procedure, "Cypher execution error: Unknown procedure 'no.such'. Available: ..."},
    // Checked before a row is read: a call no row reaches fails, and EXPLAIN fails as the run would.
    {"unknown procedure no row reaches", {}, "MATCH (n:Missing) CALL no.such() YIELD out RETURN out",
     CypherErrorClass::Procedure, "Cypher execution error: Unknown procedure 'no.such'. Available: ..."},
    {"explained unknown procedure", {}, "EXPLAIN CALL test.my.proc()", CypherErrorClass::Procedure,
     "Cypher execution error: Unknown procedure 'test.my.proc'. Available: ..."},
    {"explained union arms with other columns", {}, "EXPLAIN RETURN 1 AS a UNION RETURN 2 AS b",
     CypherErrorClass::Semantic,
     "Cypher execution error: All sub queries in a UNION must have the same return column names (left side "
     "[\"a\"] != right side [\"b\"])."},
};

// Makes one test per row, so a new mistake needs only a new row. The labels hold spaces, which
// gtest does not accept in a test name, hence the pass through case_name.
INSTANTIATE_TEST_SUITE_P(Statements, ErrorClasses, ::testing::ValuesIn(kClassCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
