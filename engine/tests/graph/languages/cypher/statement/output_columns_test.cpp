/*
 * Checks how the column names of a statement are worked out from its clauses, and what happens
 * when the arms of a set operation disagree. Most cases parse a statement, hand its clauses to one
 * of the column functions and compare the names as one bracketed string. The tests in the middle
 * build rows by hand to check the helpers that bind and copy values by name. The last groups move
 * outward, first to the check made while parsing subquery bodies and then to execute_read on the
 * shared code graph. The mismatch wording is thus pinned at each of these levels, with a "Cypher
 * execution error: " prefix only on the last.
 */
#include "graph/languages/cypher/parser/output_columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using cypher::testing::message_of;
using cypher::testing::parse_ok;
using executor::bind_values_by_name;
using executor::copy_row_bindings_to_batch;
using executor::EdgeBinding;
using executor::PathBinding;
using executor::PathStep;
using executor::ResultRow;

// The separator goes in front of each name once out has text, so {"a", "b"} gives "[a, b]" and an
// empty list gives "[]".
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return "[" + out + "]";
}

// "[a, b]" for computed columns, "error: <text>" for a refusal.
std::string columns_text(const std::expected<std::vector<std::string>, std::string>& columns) {
  // "error: " is added here and is not part of the message. A column list begins with a bracket,
  // so the two outcomes cannot be mistaken for each other.
  return columns ? joined(*columns) : "error: " + columns.error();
}

// The two trailing members have defaults, so a row lists them only when the walk starts with names
// already in scope.
struct ColumnsCase {
  std::string label;
  std::string statement;
  std::string expected;
  // Names in scope before the first clause: a bare RETURN * with {"a", "b"} gives [a, b].
  std::vector<std::string> initial = {};
  // Names that outlive a WITH, which otherwise replaces the scope. With a both initial and kept,
  // WITH 1 AS one RETURN * gives [one, a]; without the kept entry it gives [one]. Kept names
  // follow the projected ones.
  std::vector<std::string> kept = {};
};

void PrintTo(const ColumnsCase& c, std::ostream* out) { *out << c.statement; }

// Needs no graph, since the names come from the parsed clauses alone.
class OutputColumns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(OutputColumns, NameWhatTheStatementReturns) {
  const ColumnsCase& c = GetParam();
  const CypherQuery query = parse_ok(c.statement);
  EXPECT_EQ(columns_text(union_output_columns(query.clauses, c.initial, c.kept)), c.expected);
}

// `*` stands for the scope in the order the names entered it, without those the RETURN names
// itself: over a, r, b the items *, a give [r, b, a]. Unnamed pattern elements add nothing, and a
// path variable comes after the elements of its pattern. A subquery adds its returned columns to
// the outer scope, but its inner names stay inside. Arms of a set operation are compared by
// position, so x, y against y, x is a mismatch although the names are the same.
const std::vector<ColumnsCase> kColumns = {
    {"star in pattern order", "MATCH (a)-[r]->(b) RETURN *", "[a, r, b]"},
    {"explicit item before star", "MATCH (a)-[r]->(b) RETURN b, *", "[b, a, r]"},
    {"explicit item after star", "MATCH (a)-[r]->(b) RETURN *, a", "[r, b, a]"},
    {"rendered expression without alias", "MATCH (n) RETURN n.name", "[n.name]"},
    {"alias and aggregate", "MATCH (n) RETURN n.name AS name, count(*)", "[name, count(*)]"},
    {"path variable after elements", "MATCH p = (a)-->(b) RETURN *", "[a, b, p]"},
    {"variable named twice joins the scope once", "MATCH (a)-->(b), (b)-->(a) RETURN *", "[a, b]"},
    {"second pattern adds its new names", "MATCH (a)-->(b) MATCH (b)-[r]-(c) RETURN *", "[a, b, r, c]"},
    {"optional match adds its names", "MATCH (a) OPTIONAL MATCH (a)-[r]->(b) RETURN *", "[a, r, b]"},
    {"with replaces the scope", "MATCH (a)-->(b) WITH a.x AS x RETURN *", "[x]"},
    {"with star keeps the scope", "MATCH (a)-->(b) WITH *, a.x AS x RETURN *", "[a, b, x]"},
    {"unwind alias", "MATCH (a) UNWIND [1, 2] AS i RETURN *", "[a, i]"},
    {"yield alias else name", "CALL db.labels() YIELD label AS l RETURN *", "[l]"},
    {"yield name", "CALL db.labels() YIELD label RETURN *", "[label]"},
    {"subquery importing through with", "MATCH (a) CALL { WITH a MATCH (a)-->(b) RETURN b } RETURN *", "[a, b]"},
    {"subquery with scope list", "MATCH (a), (z) CALL (a) { RETURN * } RETURN *", "[a, z]"},
    {"subquery with empty scope sees nothing", "MATCH (a) CALL () { MATCH (c) RETURN * } RETURN *", "[a, c]"},
    {"subquery with whole scope", "MATCH (a) CALL (*) { MATCH (a)-->(d) RETURN * } RETURN *", "[a, d]"},
    {"no return", "MATCH (a) WITH a", "[]"},
    {"write without return", "MATCH (a) SET a.x = 1", "[]"},
    {"first return ends the walk", "MATCH (a) RETURN a ORDER BY a.x LIMIT 2", "[a]"},
    {"union arms that agree", "MATCH (a) RETURN a.x AS x UNION MATCH (b) RETURN b.y AS x", "[x]"},
    {"union star arms over the same names", "MATCH (a) RETURN * UNION ALL MATCH (a) RETURN *", "[a]"},
    {"union arms with other names",
     "MATCH (a) RETURN a.x AS x UNION MATCH (b) RETURN b.y AS y",
     "error: All sub queries in a UNION must have the same return column names (left side [\"x\"] != right side "
     "[\"y\"])."},
    {"union arms with the same names in another order", "RETURN 1 AS x, 2 AS y UNION RETURN 2 AS y, 1 AS x",
     "error: All sub queries in a UNION must have the same return column names (left side [\"x\", \"y\"] != "
     "right side [\"y\", \"x\"])."},
    {"union star arms over other names", "MATCH (a) RETURN * UNION MATCH (b) RETURN *",
     "error: All sub queries in a UNION must have the same return column names (left side [\"a\"] != right side "
     "[\"b\"])."},
    {"union arm with fewer columns", "RETURN 1 AS x, 2 AS y UNION RETURN 1 AS x",
     "error: All sub queries in a UNION must have the same return column names (left side [\"x\", \"y\"] != "
     "right side [\"x\"])."},
    {"intersect", "RETURN 1 AS x INTERSECT RETURN 1 AS y",
     "error: All sub queries in a INTERSECT must have the same return column names (left side [\"x\"] != right "
     "side [\"y\"])."},
    {"except", "RETURN 1 AS x EXCEPT RETURN 1 AS y",
     "error: All sub queries in a EXCEPT must have the same return column names (left side [\"x\"] != right side "
     "[\"y\"])."},
    {"third arm differs", "RETURN 1 AS x UNION RETURN 2 AS x UNION RETURN 3 AS z",
     "error: All sub queries in a UNION must have the same return column names (left side [\"x\"] != right side "
     "[\"z\"])."},
    {"rendered names in the mismatch", "MATCH (n) RETURN n.name UNION MATCH (n) RETURN n.title",
     "error: All sub queries in a UNION must have the same return column names (left side [\"n.name\"] != right "
     "side [\"n.title\"])."},
    {"initial names feed star", "RETURN *", "[a, b]", {"a", "b"}},
    {"with drops initial names", "WITH 1 AS one RETURN *", "[one]", {"a"}},
    {"names kept across with", "WITH 1 AS one RETURN *", "[one, a]", {"a"}, {"a"}},
    {"kept name already projected stays once", "WITH a, 1 AS one RETURN *", "[a, one]", {"a"}, {"a"}},
};

// The prefix Statements is used again further down with other fixtures. That is allowed because
// the full suite name also contains the fixture, as in Statements/OutputColumns.
INSTANTIATE_TEST_SUITE_P(Statements, OutputColumns, ::testing::ValuesIn(kColumns),
                         [](const auto& info) { return case_name(info.param.label); });

// The list has no RETURN before the set operation, so there are no names to report when the walk
// stops there.
TEST(OutputColumnsWalk, ASetOperationBeforeAnyReturnGivesNoColumns) {
  // The arm on the right returns a column, but the walk of the left side stops at the set operation.
  const CypherQuery arm = parse_ok("RETURN 1 AS x");
  std::vector<Clause> clauses = parse_ok("MATCH (a) WITH a").clauses;
  clauses.push_back(Clause{UnionClause{false, arm, SetOperationKind::Union}});
  // This RETURN stands behind the set operation and would add y if the walk went on. front()
  // refers into a temporary query, which lives until push_back has copied the clause.
  clauses.push_back(parse_ok("RETURN 1 AS y").clauses.front());
  EXPECT_EQ(columns_text(query_output_columns(clauses, {}, {})), "[]");
}

// The mismatch has to travel from the walk of the body out through the walk of the enclosing
// clauses.
TEST(OutputColumnsWalk, AMismatchInsideANestedSubqueryIsTheResult) {
  // Built by hand: the parser refuses such a body itself, so only a planner-made clause list can carry it.
  CallSubqueryClause call{SubqueryImport{}, parse_ok("RETURN 1 AS x UNION RETURN 2 AS y")};
  std::vector<Clause> clauses = parse_ok("MATCH (a)").clauses;
  clauses.push_back(Clause{std::move(call)});
  // On its own this RETURN would make the result [a], so getting the error shows that the body's
  // mismatch takes precedence over the outer columns.
  clauses.push_back(parse_ok("RETURN a").clauses.front());
  EXPECT_EQ(columns_text(query_output_columns(clauses, {}, {})),
            "error: All sub queries in a UNION must have the same return column names (left side [\"x\"] != right "
            "side [\"y\"]).");
}

// The scope is given separately from the clause text, so a case can pair a RETURN with a scope
// that differs from the variables bound in the parsed statement.
struct ProjectionCase {
  std::string label;
  std::string return_clause;
  std::vector<std::string> scope;
  std::string expected;
};

void PrintTo(const ProjectionCase& c, std::ostream* out) { *out << c.return_clause; }

class ProjectionColumns : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(ProjectionColumns, FollowItemOrderWithStarInPlace) {
  const ProjectionCase& c = GetParam();
  // The leading WITH only gives the parser bound variables to accept. The expected names follow
  // c.scope, which is why `RETURN *` with an empty scope gives [] although a, b and c are bound
  // here.
  const CypherQuery query = parse_ok("WITH 1 AS a, 2 AS b, 3 AS c " + c.return_clause);
  // The RETURN is the last clause only while the cases carry no ORDER BY, SKIP or LIMIT, which are
  // parsed as clauses of their own. The pointer refers into query, so query has to stay alive
  // until the names are read.
  const auto* ret = query.clauses.back().as<ReturnClause>();
  ASSERT_NE(ret, nullptr);
  EXPECT_EQ(joined(projection_column_names(ret->items, c.scope)), c.expected);
}

// `*` leaves out names that other items already use as column names, wherever those items stand.
// In RETURN a AS b, * the first column is called b, so the star adds a and c and skips b, giving
// [b, a, c]. In RETURN *, b the star already leaves out b although it is written later. When every
// scope name is listed, the star adds nothing.
const std::vector<ProjectionCase> kProjections = {
    {"star alone", "RETURN *", {"a", "b", "c"}, "[a, b, c]"},
    {"star over an empty scope", "RETURN *", {}, "[]"},
    {"star skips an explicitly named variable", "RETURN *, b", {"a", "b", "c"}, "[a, c, b]"},
    {"aliased item names its column", "RETURN a AS b, *", {"a", "b", "c"}, "[b, a, c]"},
    {"star with the whole scope named", "RETURN c, b, a, *", {"a", "b", "c"}, "[c, b, a]"},
    {"expression text", "RETURN a + 1, b.x", {"a", "b"}, "[a + 1, b.x]"},
};

INSTANTIATE_TEST_SUITE_P(Items, ProjectionColumns, ::testing::ValuesIn(kProjections),
                         [](const auto& info) { return case_name(info.param.label); });

// Covers a name present from the start as well as one pushed a moment earlier. The order of first
// appearance is kept.
TEST(PushUniqueName, AppendsOnlyANewName) {
  std::vector<std::string> names{"a"};
  push_unique_name(names, "b");
  push_unique_name(names, "a");
  push_unique_name(names, "b");
  EXPECT_EQ(joined(names), "[a, b]");
}

struct ImportCase {
  std::string label;
  std::string statement;
  // When false, a leading WITH is not treated as an import even if it lists plain variables: WITH
  // a then gives [].
  bool imports_through_with;
  std::string expected;
};

void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.statement; }

class SubqueryImports : public ::testing::TestWithParam<ImportCase> {};

TEST_P(SubqueryImports, ArePlainVariablesOfTheLeadingWith) {
  const ImportCase& c = GetParam();
  const CypherQuery query = parse_ok(c.statement);
  // The function receives a pointer to the first clause, so query must outlive the call. A body
  // with no clauses is expressed as a null pointer, which the separate test below covers.
  EXPECT_EQ(joined(subquery_imported_variables(&query.clauses.front(), c.imports_through_with)), c.expected);
}

// Only an item that is a bare variable under its own name counts. From WITH a, b AS c, d.x, e the
// result is a and e: b is renamed and d.x is an expression.
const std::vector<ImportCase> kImports = {
    {"plain variables in item order", "WITH b, a RETURN a", true, "[b, a]"},
    {"aliases and expressions skipped", "WITH a, b AS c, d.x, e RETURN a", true, "[a, e]"},
    {"not importing through the with", "WITH a RETURN a", false, "[]"},
    {"first clause is not a with", "MATCH (a) RETURN a", true, "[]"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, SubqueryImports, ::testing::ValuesIn(kImports),
                         [](const auto& info) { return case_name(info.param.label); });

// The flag is true here, so the empty result comes from the missing clause and not from the flag.
TEST(SubqueryImports, NoFirstClauseImportsNothing) { EXPECT_TRUE(subquery_imported_variables(nullptr, true).empty()); }

struct OrderByCase {
  std::string label;
  std::string statement;
  // Index of the clause before the one inspected. In MATCH, RETURN, ORDER BY the keys are found
  // from position 1, because ORDER BY is clause 2.
  std::size_t position;
  std::string expected;
};

// The position is printed too, since the expected names depend on it as much as on the statement.
void PrintTo(const OrderByCase& c, std::ostream* out) { *out << c.statement << " @" << c.position; }

class OrderByVariables : public ::testing::TestWithParam<OrderByCase> {};

TEST_P(OrderByVariables, ComeOnlyFromTheClauseRightAfter) {
  const OrderByCase& c = GetParam();
  const CypherQuery query = parse_ok(c.statement);
  EXPECT_EQ(joined(order_by_variables_after(query.clauses, c.position)), c.expected);
}

// The first case writes its keys as b.x, a.y, size(c) but expects [a, b, c], so the result does
// not follow the order of the keys, and variables inside a function call count as well. Position 2
// of a three-clause statement is the ORDER BY itself, with no clause after it. A position far past
// the end, such as 7, also gives an empty list and not an error.
const std::vector<OrderByCase> kOrderBys = {
    {"sort keys after return", "MATCH (a), (b) RETURN a ORDER BY b.x, a.y DESC, size(c)", 1, "[a, b, c]"},
    {"order by two clauses later", "MATCH (a), (b) RETURN a ORDER BY b.x", 0, "[]"},
    {"no clause after the position", "MATCH (a) RETURN a ORDER BY a.x", 2, "[]"},
    {"position beyond the list", "MATCH (a) RETURN a", 7, "[]"},
    {"clause after is not order by", "MATCH (a) RETURN a LIMIT 1", 1, "[]"},
};

INSTANTIATE_TEST_SUITE_P(Positions, OrderByVariables, ::testing::ValuesIn(kOrderBys),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(BindValuesByName, BindsPairsUpToTheShorterListAndReplacesSameNames) {
  ResultRow row;
  // Bound beforehand so that the call below meets a name that already has a value.
  row.bind_value("b", Value::string("old"));
  bind_values_by_name(row, {Value::int64(1), Value::int64(2), Value::int64(3)}, {"a", "b"});
  // Two entries show both rules at once: the third value found no name and was dropped, and b was
  // replaced instead of being added a second time.
  ASSERT_EQ(row.projected.size(), 2u);
  EXPECT_EQ(*row.value("a"), Value::int64(1));
  EXPECT_EQ(*row.value("b"), Value::int64(2));
  // The reverse case has fewer values than names. c takes the 9, and d stays unbound, so looking
  // it up gives a null pointer and not a null value.
  bind_values_by_name(row, {Value::int64(9)}, {"c", "d"});
  EXPECT_EQ(*row.value("c"), Value::int64(9));
  EXPECT_EQ(row.value("d"), nullptr);
}

// Nodes, edges, paths and values are bound through separate calls, so the source carries one
// listed name of each kind. The numbers are arbitrary labels, as no graph is involved.
TEST(CopyRowBindingsToBatch, CopiesEveryKindOfBindingByNameIntoEveryRow) {
  ResultRow source;
  source.bind_node("a", 7);
  source.bind_edge("r", EdgeBinding{executor::RelationshipIncarnation{5, 2}, 7, 8, 40});
  source.bind_path("p", PathBinding{{PathStep{7, std::nullopt, std::nullopt}, PathStep{8, 40, std::nullopt}}, 7, 8, 1,
                                    false});
  source.bind_value("v", Value::string("value"));
  // Bound in the source but absent from the name list, to show that the list decides what is
  // copied.
  source.bind_node("unlisted", 9);

  std::vector<ResultRow> batch(2);
  batch[0].bind_node("a", 1);         // replaced
  batch[0].bind_value("own", Value::int64(3));  // kept
  // "missing" is the opposite case: it is listed but has no binding in the source, and it must be
  // skipped without leaving a binding behind.
  copy_row_bindings_to_batch(batch, source, {"a", "r", "p", "v", "missing"});

  for (const ResultRow& row : batch) {
    EXPECT_EQ(row.node("a"), std::optional<executor::NodeIndex>(7));
    // Each pointer is asserted before it is dereferenced on the next line, because a name that was
    // not copied gives null.
    ASSERT_NE(row.edge("r"), nullptr);
    // Reads the source again after the copy. Its bindings must still be there, as the same source
    // fills every row of the batch.
    EXPECT_EQ(*row.edge("r"), *source.edge("r"));
    ASSERT_NE(row.path("p"), nullptr);
    EXPECT_EQ(*row.path("p"), *source.path("p"));
    ASSERT_NE(row.value("v"), nullptr);
    EXPECT_EQ(*row.value("v"), Value::string("value"));
    EXPECT_EQ(row.node("unlisted"), std::nullopt);
    EXPECT_EQ(row.node("missing"), std::nullopt);
    // One node binding per row means that the old a of the first row was overwritten and not
    // duplicated, and that neither "unlisted" nor "missing" came along.
    EXPECT_EQ(row.node_bindings.size(), 1u);
  }
  // Checked outside the loop because only the first row had a binding of its own before the copy.
  EXPECT_EQ(*batch[0].value("own"), Value::int64(3));
}

// An empty list means that no names are copied, not all of them: the source has a binding, yet the
// row still equals a default one.
TEST(CopyRowBindingsToBatch, AnEmptyNameListLeavesTheBatchAlone) {
  ResultRow source;
  source.bind_node("a", 7);
  std::vector<ResultRow> batch(1);
  copy_row_bindings_to_batch(batch, source, {});
  EXPECT_EQ(batch[0], ResultRow{});
}

// Subquery bodies are checked while parsing: their arms must agree on the columns they return, `*` counted by
// the names it stands for.
struct BodyCase {
  std::string label;
  std::string statement;
  // The full text of the parser's refusal, or empty when the statement has to parse.
  std::string message;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.statement; }

class SubqueryBodyColumns : public ::testing::TestWithParam<BodyCase> {};

TEST_P(SubqueryBodyColumns, AreCheckedWhileParsing) {
  const BodyCase& c = GetParam();
  const std::string message = message_of(c.statement);
  // message_of answers with text starting "<parsed:" when there is no error, and only that start
  // is compared. The message is streamed so that an unexpected refusal shows its wording.
  if (c.message.empty()) EXPECT_TRUE(message.starts_with("<parsed:")) << message;
  else EXPECT_EQ(message, c.message);
}

// Names imported through CALL (x) survive a WITH in the body, so `*` after WITH 1 AS one stands
// for one, x and agrees with the other arm. For CALL (b, a) the star gives a, b in sorted order
// whatever the list says, so it disagrees with RETURN b, a. Under CALL (*) the arms x and y differ
// and the statement still parses.
const std::vector<BodyCase> kBodies = {
    {"star arms over other names", "CALL { MATCH (a) RETURN * UNION MATCH (b) RETURN * } RETURN 1 AS one",
     "All sub queries in a UNION must have the same return column names (left side [\"a\"] != right side "
     "[\"b\"])."},
    {"star arms over the same names", "CALL { MATCH (a) RETURN * UNION MATCH (a) RETURN * } RETURN a", ""},
    {"scope names stay across with",
     "MATCH (x) CALL (x) { WITH 1 AS one RETURN * UNION WITH 1 AS one RETURN one, x } RETURN one", ""},
    {"scope names in byte order",
     "MATCH (b), (a) CALL (b, a) { RETURN * UNION RETURN b, a } RETURN 1 AS one",
     "All sub queries in a UNION must have the same return column names (left side [\"a\", \"b\"] != right side "
     "[\"b\", \"a\"])."},
    {"whole scope is not checked", "MATCH (a) CALL (*) { RETURN 1 AS x UNION RETURN 2 AS y } RETURN 1 AS one", ""},
};

INSTANTIATE_TEST_SUITE_P(Statements, SubqueryBodyColumns, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return case_name(info.param.label); });

// The check reaches a statement before any arm runs.
struct RunCase {
  std::string label;
  std::string statement;
  std::string expected;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.statement; }

// Runs on the shared code graph, since execute_read needs a graph even when the statement is
// refused.
class SetOperationStatements : public SharedCodeGraphTest<RunCase> {};

TEST_P(SetOperationStatements, ReportTheColumnMismatchFirst) {
  const RunCase& c = GetParam();
  const auto result = execute_read(*graph_, c.statement, ExecuteOptions{});
  // The test stops here if the statement succeeds, because error() may only be read when there is
  // no value.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), c.expected);
}

// A column without an alias is named by its expression text, so a.name and name differ even though
// both read a name property. Swapped columns are refused for EXCEPT just as for UNION.
const std::vector<RunCase> kRuns = {
    {"union", "MATCH (a:Class) RETURN a.name UNION MATCH (b:File) RETURN b.name AS name",
     "Cypher execution error: All sub queries in a UNION must have the same return column names (left side "
     "[\"a.name\"] != right side [\"name\"])."},
    {"except with columns swapped", "MATCH (a:Class) RETURN a.name AS n, 1 AS k EXCEPT MATCH (b) RETURN 1 AS k, b.name AS n",
     "Cypher execution error: All sub queries in a EXCEPT must have the same return column names (left side "
     "[\"n\", \"k\"] != right side [\"k\", \"n\"])."},
};

INSTANTIATE_TEST_SUITE_P(Statements, SetOperationStatements, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return case_name(info.param.label); });

struct StarCase {
  std::string label;
  std::string statement;
  // The names expected in result order, including those that `*` stands for.
  std::vector<std::string> columns;
  // With no row to read them from, the columns of `*` are still the names in scope.
  bool has_rows = true;
};

void PrintTo(const StarCase& c, std::ostream* out) { *out << c.statement; }

class StarColumns : public SharedCodeGraphTest<StarCase> {};

TEST_P(StarColumns, KeepExplicitItemsWhereTheyAreWritten) {
  const StarCase& c = GetParam();
  const auto result = execute_read(*graph_, c.statement, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Comparing the joined text makes the order of the columns count and prints both lists in full
  // on a failure.
  EXPECT_EQ(joined(result->columns), joined(c.columns));
  // Only whether there are rows is compared, not how many. It keeps the cases without rows honest:
  // if such a statement began to match, its columns could come from a row and the case would no
  // longer cover the scope.
  EXPECT_EQ(!result->rows.empty(), c.has_rows);
}

// With n, k in scope, RETURN *, n gives k, n because the star leaves n to the explicit item. In
// the forwarded-null case the OPTIONAL MATCH finds nothing and passes on a null a, from which the
// second MATCH yields no row; the columns are still a and b.
const std::vector<StarCase> kStars = {
    {"star alone", "MATCH (c:Class) WITH c.name AS n, 1 AS k RETURN *", {"n", "k"}},
    {"explicit item first", "MATCH (c:Class) WITH c.name AS n, 1 AS k RETURN k, *", {"k", "n"}},
    {"explicit item last", "MATCH (c:Class) WITH c.name AS n, 1 AS k RETURN *, n", {"k", "n"}},
    {"explicit expression between", "MATCH (c:Class) WITH c.name AS n, 1 AS k RETURN *, k + 1 AS j", {"n", "k", "j"}},
    {"no rows after a forwarded null", "OPTIONAL MATCH (a:Nothing) WITH a MATCH (a)-->(b) RETURN *", {"a", "b"},
     false},
    {"no rows with an explicit item last",
     "MATCH (c:Class) WHERE c.name = 'none' WITH c.name AS n, 1 AS k RETURN *, n", {"k", "n"}, false},
    {"no rows from an empty list", "UNWIND [] AS x RETURN *", {"x"}, false},
};

INSTANTIATE_TEST_SUITE_P(Statements, StarColumns, ::testing::ValuesIn(kStars),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
