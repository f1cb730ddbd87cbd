// Every statement below must fail with exactly the message, line and column given.
#include <gtest/gtest.h>

#include "cypher_test_support.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using testing::case_name;

// One row type serves two suites. A message starting with "<parsed:" marks a text that must parse,
// and the rest of it is the query as written back; any other message is the full expected error
// text. Lines and columns count from 1, which leaves 0 free to mean that the error carries no
// position.
struct ErrorCase {
  // Plain pointers are enough: the table fills them from string literals, which live as long as
  // the program, so the copies made by the two filters below stay valid. The empty statement is
  // written as "" and not as null, because the value is streamed as text when a case is printed.
  const char* text;
  // In a failing row this is the message alone, without the "Cypher syntax error at line ..."
  // heading that error_of puts before it. In an accepted row it is compared with the whole result
  // of error_of, so it includes the angle brackets.
  const char* message;
  // Zero makes the test demand that line and column are both absent, so the col of such a row is
  // not looked at.
  std::uint64_t line;
  // Counts characters and not bytes: the FIELDTERMINATOR row with a euro sign expects 43, one past
  // a quoted literal that fills columns 40 to 42, although its message reports 3 bytes for the
  // sign.
  std::uint64_t col;
};

// Used by gtest to print a parameter. Without it a failing case would appear as raw bytes, mostly
// pointer values, while the text is enough to find the row in the table.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }

// Bound to the rows from failing_cases() alone. gtest runs each TEST_P of a suite on all
// parameters of that suite, so the rows that must parse need a suite of their own.
class SyntaxErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Takes two routes to one fault: line and column are read from the error object returned here,
// while message_of starts again from the text. The ASSERT lines end the case before a missing
// error, or one of another kind, would be dereferenced.
TEST_P(SyntaxErrorTest, FailsWithTheExactMessageAndPosition) {
  const ErrorCase& c = GetParam();
  const auto parsed = parse_statement(c.text);
  // What is streamed after an assertion is evaluated only when it fails. That is just the case in
  // which parsed holds a statement, so the dereference is valid there, and the output shows what
  // the parser made of a text it should have refused.
  ASSERT_FALSE(parsed.has_value()) << format_query(*parsed);
  // The pointer is null when the error is of another kind, so a statement that fails for a reason
  // other than syntax ends at the next line.
  const auto* syntax = parsed.error().get_if<error::variant::CypherSyntax>();
  ASSERT_NE(syntax, nullptr);
  EXPECT_EQ(testing::message_of(c.text), c.message);
  if (c.line == 0) {
    EXPECT_FALSE(syntax->line.has_value());
    EXPECT_FALSE(syntax->col.has_value());
  } else {
    // The optional is compared with the number directly. An empty one is unequal to any number, so
    // a lost position shows up as a failed comparison and not as a read of an absent value.
    EXPECT_EQ(syntax->line, c.line);
    EXPECT_EQ(syntax->col, c.col);
  }
}

// Shared by rows in which a second bare name follows the first inside a node, as in (a b). They
// place the fault at the token after the whole pattern, not at the second name: in "MATCH (a
// b)-->(c) RETURN a" the pattern ends at column 17 and the expected column is 19, where RETURN
// starts.
constexpr const char* kCloseParenFoundName =
    "Pattern parse error: Syntax error: expected ')', but found 'identifier'. Check your pattern syntax.";

// The advice about OR chains belongs to the message whatever made the expression deep: the nesting
// test near the end gets the same words with parentheses alone.
constexpr const char* kNesting =
    "Expression nesting exceeds 512 levels; simplify the query. Long chains of OR'd equality tests are the usual "
    "cause and nest one level per term \u2014 rewrite `x = a OR x = b OR ...` as `x IN [a, b, ...]`, which nests "
    "one level however many values the list holds.";

// Expected when a CALL without an argument list shares its statement with something else: a RETURN
// after it, a MATCH before it, another UNION arm, or an enclosing CALL { }. The rows place the
// fault where the query holding the call ends, not at the call itself. Column 40 is one past the
// 39 characters of "CALL db.labels YIELD label RETURN label", and column 23 is the brace that
// closes the subquery body.
constexpr const char* kBareCallInQuery =
    "CALL db.labels without an argument list takes its arguments from the statement's parameters, which only a "
    "standalone CALL may do; inside a query write CALL db.labels() or CALL db.labels({key: value, ...})";

// Messages are matched exactly, so rewording one in the parser, or moving the point where it is
// raised, means editing its row. The column depends on how far the parser has read: "MATCH (n)
// RETURN n FORMAT JSON" points at the start of JSON, column 27, while a lone FINISH gives 7, one
// past its six letters. Offsets quoted inside a message can count differently: "RETURN #" says
// position 7, which counts from 0, where a column would be 8.
const ErrorCase kErrorCases[] = {
    // lexical faults carry no position
    {"RETURN 'abc", "Unterminated string literal: 'abc", 0, 0},
    {"RETURN #", "Unexpected character '#' at position 7", 0, 0},
    {"RETURN 1.34E999", "Float overflow in literal: 1.34E999", 0, 0},
    {"RETURN '\\uH'",
     "Invalid unicode escape in string literal: \\uH (\\u takes four hexadecimal digits naming a character outside "
     "D800-DFFF)",
     0, 0},
    {"MATCH (n {x: 1e999}) RETURN n", "Float overflow in literal: 1e999", 0, 0},
    // statement entry and prefix
    {"", "Empty query", 1, 1},
    {";;", "Empty query", 1, 3},
    {"MATCH (n) /* note */ RETURN n", "Block comments (/* ... */) are not supported; use a // line comment instead", 1, 11},
    {"EXPLAIN PROFILE MATCH (n) RETURN n", "A statement takes one EXPLAIN or PROFILE", 1, 9},
    {"FOR VALID_TIME ALL FOR VALID_TIME ALL RETURN 1",
     "A statement takes one FOR <axis> AS OF context; this one has two", 1, 20},
    {"FOR 5 AS OF '2024-01-01' RETURN 1",
     "Expected a time axis after FOR (FOR VALID_TIME AS OF <instant>), got 5", 1, 5},
    {"FOR VALID_TIME AT '2024' RETURN 1", "Expected AS OF or ALL after FOR VALID_TIME, got AT", 1, 16},
    {"FOR VALID_TIME AS '2024' RETURN 1",
     "Expected OF in FOR <axis> AS OF <instant>, got '2024'", 1, 19},
    {"FOR VALID_TIME AS OF 2024 RETURN 1",
     "FOR VALID_TIME AS OF takes a constant instant: a quoted ISO date or datetime, $param, date('\u2026'), "
     "date($param), datetime('\u2026'), datetime($param), localdatetime('\u2026'), localdatetime($param), or date() "
     "for today (UTC)",
     1, 22},
    {"FOR vt AS OF n.d RETURN 1",
     "FOR vt AS OF takes a constant instant: a quoted ISO date or datetime, $param, date('\u2026'), date($param), "
     "datetime('\u2026'), datetime($param), localdatetime('\u2026'), localdatetime($param), or date() for today (UTC)",
     1, 14},
    {"FOR vt AS OF DATE(DISTINCT $p) RETURN 1",
     "FOR vt AS OF takes a constant instant: a quoted ISO date or datetime, $param, date('\u2026'), date($param), "
     "datetime('\u2026'), datetime($param), localdatetime('\u2026'), localdatetime($param), or date() for today (UTC)",
     1, 14},
    {"MATCH (n)\nWITH n\nFOO n", "Unexpected token at start of clause: FOO", 3, 1},
    {"MATCH (n) RETURN n +\n", "Unexpected end of query in expression", 2, 1},
    // statement rules
    {"FINISH", "FINISH must conclude a preceding query clause", 1, 7},
    {"MATCH (n) FINISH FINISH", "FINISH must be the final clause of a query", 1, 24},
    {"MATCH (n) RETURN n FINISH", "FINISH replaces RETURN and cannot follow a RETURN clause", 1, 26},
    {"MATCH (n) FINISH FORMAT CSV", "FORMAT cannot follow FINISH because FINISH returns no rows", 1, 28},
    {"CALL db.labels() RETURN 1",
     "CALL requires a YIELD clause when combined with other clauses, e.g. CALL pagerank() YIELD node, score. A bare "
     "CALL is only valid as the entire statement.",
     1, 26},
    {"MATCH (n) RETURN n FORMAT JSON", "Expected format name after FORMAT (supported: CSV), got JSON", 1, 27},
    {"CALL { MATCH (n) RETURN n FORMAT CSV }", "FORMAT is not allowed inside a CALL { } subquery body", 1, 27},
    // clause heads
    {"MATCH (n) OPTIONAL RETURN n", "Expected MATCH after OPTIONAL", 1, 11},
    {"MATCH (n) OPTIONAL", "Expected MATCH after OPTIONAL", 1, 11},
    {"MATCH (n) NODETACH n", "Unexpected token at start of clause: NODETACH", 1, 11},
    {"MATCH (n) CREATE INDEX FOR (m:L) ON (m.x)",
     "schema commands (CREATE/DROP INDEX, CREATE/DROP CONSTRAINT, SHOW INDEXES) are standalone statements: they "
     "cannot follow another clause or appear inside a CALL { } subquery body",
     1, 11},
    // Without an argument list a call reads its arguments from the parameters: a standalone call only.
    {"CALL db.labels 42",
     "CALL parameters must use map syntax: CALL db.labels({key: value, ...}). Example: CALL "
     "db.labels({damping_factor: 0.85})",
     1, 16},
    {"CALL db.labels YIELD label RETURN label", kBareCallInQuery, 1, 40},
    {"MATCH (n) CALL db.labels YIELD label RETURN label", kBareCallInQuery, 1, 50},
    {"CALL db.labels UNION CALL db.labels", kBareCallInQuery, 1, 36},
    {"CALL { CALL db.labels } RETURN 1", kBareCallInQuery, 1, 23},
    {"CALL pagerank(damping_factor: 0.85)",
     "CALL parameters must use map syntax: CALL pagerank({key: value, ...}). Example: CALL "
     "pagerank({damping_factor: 0.85})",
     1, 15},
    {"CALL 42", "Expected procedure name after CALL (e.g. `pagerank`, `db.labels`), got 42", 1, 6},
    {"CALL db.", "Expected identifier after `.` in procedure name, got end of input", 1, 9},
    {"CALL db.labels() YIELD", "Expected column name in YIELD, got end of input", 1, 23},
    {"MATCH (n) EXPLAIN RETURN n",
     "EXPLAIN must lead the statement; a UNION arm or a CALL { } body cannot carry it", 1, 11},
    {"MATCH (n) FOR x",
     "FOR <axis> AS OF is a statement prefix; a UNION arm or a CALL { } body cannot set its own context (one "
     "context per statement)",
     1, 11},
    {"MATCH (n) SHOW INDEXES", "Unexpected token at start of clause: SHOW", 1, 11},
    {"MATCH (n) LOAD CSV FROM 'f.csv' AS r",
     "LOAD CSV must be the first clause of the query: it is a row source, and Tessel streams the rest of the "
     "pipeline over batches of its rows. Move it to the front, or load the file separately and pass the rows in as "
     "a parameter.",
     1, 11},
    // projection
    {"RETURN a, a", "Multiple result columns with the same name are not supported: 'a' (rename one with AS)", 1, 12},
    {"RETURN a AS x, b AS x",
     "Multiple result columns with the same name are not supported: 'x' (rename one with AS)", 1, 22},
    {"RETURN 1 AS 5", "Expected alias name after AS, got 5", 1, 14},
    {"RETURN 1 AS", "Expected alias name after AS", 1, 12},
    {"MATCH (n) RETURN n ORDER BY n.x NULLS", "Expected FIRST or LAST after NULLS in ORDER BY, found None", 1, 38},
    {"MATCH (n) RETURN n ORDER BY n.x NULLS middle",
     "Expected FIRST or LAST after NULLS in ORDER BY, found Some(Identifier(\"middle\"))", 1, 39},
    {"MATCH (n) RETURN n ORDER BY n.x NULLS LAST DESC", "Unexpected token at start of clause: DESC", 1, 44},
    {"MATCH (n) RETURN n ORDER n.x", "Expected By, found Identifier(\"n\")", 1, 26},
    {"UNWIND [1] x", "Expected As, found Identifier(\"x\")", 1, 12},
    {"CALL db.labels() YIELD a, *",
     "YIELD * cannot be combined with named columns or an alias; write YIELD * alone, or list the columns you want",
     1, 27},
    {"CALL db.labels() YIELD * AS x",
     "YIELD * cannot be combined with named columns or an alias; write YIELD * alone, or list the columns you want",
     1, 26},
    // expressions
    // a reserved word is a property key or a label name like any other name
    {"RETURN n.limit", "<parsed: RETURN n.limit>", 0, 0},
    {"RETURN (1 + 2", "Expected RParen, but reached end of query", 1, 14},
    {"RETURN f(1, 2", "Expected RParen, but reached end of query", 1, 14},
    {"RETURN x IS NULL IS NULL", "Unexpected token at start of clause: IS", 1, 18},
    {"RETURN x IS NOT 5", "Expected Null, found IntLit(5)", 1, 17},
    {"RETURN a STARTS x", "Expected With, found Identifier(\"x\")", 1, 17},
    {"MATCH (n) WHERE a NOT IN b RETURN n", "Unexpected token at start of clause: NOT", 1, 19},
    {"RETURN count()", "count() requires an argument \u2014 use count(*) to count rows", 1, 15},
    {"RETURN sum()", "sum() requires an argument", 1, 13},
    {"RETURN {a: 1,}", "Expected key name in map literal, got }", 1, 15},
    {"RETURN {'a': 1}", "Expected key name in map literal, got 'a'", 1, 12},
    {"RETURN [1,]", "Unexpected token in expression: ]", 1, 11},
    {"RETURN CONTAINS", "Unexpected token in expression: CONTAINS \u2014 a reserved keyword; backtick it "
                        "(`contains`) to use it as a name",
     1, 8},
    {"RETURN CASE x ELSE 1 END", "CASE expression requires at least one WHEN clause", 1, 15},
    {"RETURN CASE WHEN x THEN 1", "Expected End, but reached end of query", 1, 26},
    {"RETURN [x IN a OR b]", "Expected RBracket, found Or", 1, 16},
    // A label test in an expression joins labels by ':' only: the first bar is the mapping's.
    {"RETURN [v IN l WHERE v:X|Y | v.name]", "Expected RBracket, found Pipe", 1, 28},
    {"RETURN [(a)-->(b) WHERE b.x > 1]",
     "A pattern comprehension needs a projection: [pattern WHERE ... | expression]", 1, 32},
    {"RETURN reduce(s = 0, 5 IN xs | s)", "Expected iteration variable in reduce(), got 5", 1, 22},
    {"RETURN any(x IN xs)", "Expected Where, found RParen", 1, 19},
    {"RETURN n {.name,}", "Expected property name or .property in map projection, got }", 1, 18},
    {"MATCH (n) WHERE exists(n.name) RETURN n",
     "exists(n.prop) is Neo4j legacy syntax for property-existence. Use `WHERE n.prop IS NOT NULL` instead. (For "
     "pattern-existence, EXISTS takes a pattern: `EXISTS { (n)-[:REL]->() }` or `EXISTS((n)-[:REL]->())`.)",
     1, 23},
    {"MATCH (n) WHERE EXISTS(n) RETURN n",
     "EXISTS(...) requires a pattern in parentheses, e.g. EXISTS((n)-[:REL]->()). For property-existence checks, use "
     "`WHERE n.prop IS NOT NULL` (Neo4j-style `exists(n.prop)` is not supported).",
     1, 23},
    {"MATCH (n) WHERE EXISTS n RETURN n", "Expected '{' or '(' after EXISTS", 1, 24},
    {"MATCH (n) WHERE EXISTS { } RETURN n", "Expected a pattern inside EXISTS { }", 1, 26},
    // EXISTS { } holds patterns and one WHERE, optionally answered by a RETURN: a WITH has no place in it.
    {"MATCH (n) WHERE EXISTS { MATCH (n)-->(m) WITH m WHERE m.x = 1 RETURN m } RETURN n",
     "Unexpected token in EXISTS pattern: WITH \u2014 a reserved keyword; backtick it (`with`) to use it as a name", 1,
     42},
    // windows
    {"RETURN dense_rank() OVER (PARTITION BY n.g)", "Window function requires ORDER BY in OVER clause", 1, 43},
    {"RETURN rank(n.x) OVER (ORDER BY n.x)", "rank() takes no arguments", 1, 18},
    {"RETURN sum(n.v) OVER (ORDER BY n.t)",
     "ORDER BY inside OVER is not supported for the aggregate sum(); use OVER () or OVER (PARTITION BY ...)", 1, 23},
    {"RETURN count() OVER ()", "count() requires an argument \u2014 use count(*) to count rows", 1, 16},
    {"RETURN upper(n.s) OVER ()",
     "OVER clause is only supported for window functions (row_number, rank, dense_rank) and the aggregates count, "
     "sum, avg, min and max, not 'upper'",
     1, 19},
    {"RETURN rank() OVER (ORDER BY x PARTITION BY g)", "Expected RParen, found Partition", 1, 32},
    {"RETURN sum(x) OVER (PARTITION BY a = b)", "Expected RParen, found Equals", 1, 36},
    // patterns
    {"MATCH RETURN n", "Expected a pattern in MATCH clause", 1, 7},
    // A clause keyword inside an open bracket says which closer is missing; in a name's place it wants backticks.
    {"MATCH (n RETURN n", "Unexpected token in MATCH pattern: RETURN \u2014 a `)` is missing before it", 1, 10},
    {"MATCH (f:Function RETURN f", "Unexpected token in MATCH pattern: RETURN \u2014 a `)` is missing before it", 1,
     19},
    {"MATCH (a)-[r:T RETURN r", "Unexpected token in MATCH pattern: RETURN \u2014 a `]` is missing before it", 1, 16},
    {"MATCH (n {a: 1 RETURN n", "Unexpected token in MATCH pattern: RETURN \u2014 a `}` is missing before it", 1, 16},
    {"MATCH (n:RETURN) RETURN n", "<parsed: MATCH (n:`RETURN`) RETURN n>", 0, 0},
    // tokens written apart stay apart: two names, or two numbers, never read as one
    {"MATCH (a b)-->(c) RETURN a", kCloseParenFoundName, 1, 19},
    {"MATCH (n:Func tion) RETURN n", kCloseParenFoundName, 1, 21},
    {"MATCH (n:$p q) RETURN n", kCloseParenFoundName, 1, 16},
    {"MATCH (n {na me: 'x'}) RETURN n",
     "Pattern parse error: Syntax error: expected ':', but found 'identifier'. Check your pattern syntax.", 1, 24},
    {"MATCH (n {a: 1 2}) RETURN n",
     "Pattern parse error: Expected property key or '}' to close properties block. Example: {name: 'Alice'}", 1, 20},
    {"MATCH (a)-[:CALL S]->(b) RETURN a",
     "Pattern parse error: Syntax error: expected ']', but found 'identifier'. Check your pattern syntax.", 1, 26},
    {"MATCH (a)-[*1 2]->(b) RETURN a",
     "Pattern parse error: Syntax error: expected ']', but found 'number'. Check your pattern syntax.", 1, 23},
    {"MATCH (a) WHERE EXISTS { (a)-->(b:Func tion) } RETURN a",
     "Pattern parse error in EXISTS: Syntax error: expected ')', but found 'identifier'. Check your pattern syntax.",
     1, 46},
    {"MATCH (n|A) RETURN n", "Pattern parse error: Label alternation needs a first label: (n:A|B)", 1, 13},
    {"MATCH (:A|B:C) RETURN 1",
     "Pattern parse error: Cannot mix label alternation '|' with a ':' label chain in one node pattern \u2014 write "
     "(n:A|B) or (n:A:B), or split the predicate into WHERE",
     1, 16},
    {"MATCH (n:A:B|C) RETURN n",
     "Pattern parse error: Syntax error: expected ')', but found '|'. Check your pattern syntax.", 1, 17},
    {"MATCH (n {a: - x}) RETURN n", "<parsed: MATCH (n {a: -x}) RETURN n>", 0, 0},
    {"MATCH (n {id: other.}) RETURN n", "Expected property name after '.', got }", 1, 22},
    // arrows at both ends read as no arrow
    {"MATCH (a)<-[:R]->(b) RETURN a", "<parsed: MATCH (a)-[:R]-(b) RETURN a>", 0, 0},
    {"MATCH (x)<-->(y) RETURN x", "<parsed: MATCH (x)-[]-(y) RETURN x>", 0, 0},
    {"MATCH (a)-[*3..2]->(b) RETURN a",
     "Pattern parse error: Invalid variable-length range *3..2: minimum hop count (3) exceeds maximum (2). Use "
     "*2..3 instead.",
     1, 24},
    {"MATCH (a)-[*..]->(b) RETURN a", "<parsed: MATCH (a)-[*]->(b) RETURN a>", 0, 0},
    {"MATCH (a)-[*..x]->(b) RETURN a",
     "Pattern parse error: Expected max hop count after '*..'. Example: *..3 means up to 3 hops", 1, 23},
    {"MATCH (a)-[:]->(b) RETURN a",
     "Pattern parse error: Expected connection/edge type after ':'. Example: -[:KNOWS]->, -[e:WORKS_AT]-> or "
     "-[:$type]->",
     1, 20},
    {"MATCH (n:$__tessel_inline_expr_x) RETURN n", "<parsed: MATCH (n:$__tessel_inline_expr_x) RETURN n>", 0, 0},
    {"MATCH (n {a: $__tessel_inline_expr_0}) RETURN n", "<parsed: MATCH (n {a: $__tessel_inline_expr_0}) RETURN n>",
     0, 0},
    {"MATCH (a), p = shortestPath((a)-->(b)) RETURN p",
     "shortestPath() is only supported on the first pattern of a MATCH clause", 1, 16},
    {"MATCH p = allShortestPaths((a)-[*2..5]-(b)) RETURN p",
     "allShortestPaths() does not support a minimum length other than 0 or 1, but the pattern writes `*2..5` "
     "(minimum 2).",
     1, 45},
    {"MATCH p = shortestPath((a)-[*2..]-(b)) RETURN p",
     "shortestPath() does not support a minimum length other than 0 or 1, but the pattern writes `*2..` (minimum 2).",
     1, 40},
    {"MATCH p = SHORTESTPATH((a)-[*3]-(b)) RETURN p",
     "shortestPath() does not support a minimum length other than 0 or 1, but the pattern writes `*3` (minimum 3).",
     1, 38},
    {"MATCH p = shortestPath((a)-[*]-(b)-[*]-(c)) RETURN p",
     "shortestPath() requires a pattern of two nodes joined by exactly one relationship, like (a)-[:R*..5]-(b); this "
     "pattern has 2 relationships across 3 nodes.",
     1, 45},
    {"MATCH p = shortestPath((a)) RETURN p",
     "shortestPath() requires a pattern of two nodes joined by exactly one relationship, like (a)-[:R*..5]-(b); this "
     "pattern has 0 relationships across 1 nodes.",
     1, 29},
    {"MATCH shortestPath((a)-[*]-(b)) RETURN a",
     "Pattern parse error: Syntax error: expected '(', but found 'identifier'. Check your pattern syntax.", 1, 33},
    {"MATCH 1 = (a) RETURN a", "Unexpected token in MATCH pattern: =", 1, 9},
    {"MATCH (a {x: null}) WHERE EXISTS { (a)-[:R]->(b ORDER) } RETURN a",
     "Pattern parse error in EXISTS: Syntax error: expected ')', but found 'identifier'. Check your pattern syntax.",
     1, 56},
    // write clauses
    {"CREATE (a)-[r]->(b)", "CREATE requires a relationship type (e.g. [:KNOWS])", 1, 14},
    {"CREATE (a)-[r {w: 1}]->(b)", "CREATE requires a relationship type (e.g. [:KNOWS])", 1, 13},
    {"CREATE (a)<-[:T]->(b)", "Cannot have both < and > in CREATE edge pattern", 1, 19},
    {"CREATE (a)-[:T]-(b)", "CREATE edges must have a direction (-> or <-)", 1, 17},
    {"CREATE (a)-[:T|U]->(b)", "Expected RBracket, found Pipe", 1, 15},
    {"INSERT (n:A:B)", "INSERT requires '&' between multiple labels; ':' may introduce only the first label", 1, 12},
    {"INSERT (a)-[r]->(b)", "INSERT requires exactly one static relationship type introduced by ':' or IS", 1, 14},
    {"INSERT (a)-[:T|U]->(b)", "INSERT relationships require exactly one static type", 1, 15},
    {"INSERT (n $props)", "INSERT properties must be an inline map, not a map parameter", 1, 12},
    {"INSERT (n {a: 1} $props)", "INSERT properties must be an inline map, not a map parameter", 1, 19},
    {"INSERT p = (a)", "INSERT does not allow named paths; remove the path assignment", 1, 8},
    {"INSERT (a)<-[:T]->(b)", "INSERT relationships must have exactly one direction", 1, 19},
    {"INSERT (a)-[:T]-(b)", "INSERT relationships must be directed with -> or <-", 1, 17},
    {"MERGE (n:A) ON DELETE SET n.x = 1", "Expected CREATE or MATCH after ON in MERGE, got DELETE", 1, 16},
    {"MERGE (n:A) ON", "Expected CREATE or MATCH after ON in MERGE, got end of input", 1, 15},
    {"MATCH (n) SET n + {a: 1}", "Expected Equals, found LBrace", 1, 19},
    {"MATCH (n) SET n", "Expected '.', ':', '=', or '+=' after variable name in SET", 1, 16},
    {"SET 1 = 2", "Expected variable name in SET, got 1", 1, 5},
    // DELETE takes any expression that gives a node, relationship or path
    {"MATCH (n) DELETE n.prop", "<parsed: MATCH (n) DELETE n.prop>", 0, 0},
    {"MATCH (n) DELETE 5", "Expected variable name in DELETE, got 5", 1, 18},
    {"MATCH (n) REMOVE n", "Expected '.' or ':' after variable name in REMOVE", 1, 19},
    {"MATCH (n) REMOVE 1", "Expected variable name in REMOVE, got 1", 1, 18},
    {"FOREACH (x IN [1] | RETURN x)",
     "FOREACH body may only contain CREATE / INSERT / SET / DELETE / REMOVE / MERGE / FOREACH, got RETURN", 1, 21},
    {"FOREACH (x IN [1] | ",
     "FOREACH body may only contain CREATE / INSERT / SET / DELETE / REMOVE / MERGE / FOREACH, got end of input", 1,
     21},
    {"FOREACH (1 IN [1] | )", "Expected identifier, got 1", 1, 12},
    // LOAD CSV
    {"LOAD CSV FROM 'f.csv' row", "Expected As, found Identifier(\"row\")", 1, 23},
    {"LOAD CSV FROM 'f' AS r FIELDTERMINATOR ''", "FIELDTERMINATOR cannot be the empty string", 1, 42},
    {"LOAD CSV FROM 'f' AS r FIELDTERMINATOR 'ab'",
     "FIELDTERMINATOR must be a single-byte character, got \"ab\" (2 bytes). Multi-character and non-ASCII separators "
     "are not supported.",
     1, 44},
    {"LOAD CSV FROM 'f' AS r FIELDTERMINATOR '\u20ac'",
     "FIELDTERMINATOR must be a single-byte character, got \"\u20ac\" (3 bytes). Multi-character and non-ASCII "
     "separators are not supported.",
     1, 43},
    {"LOAD CSV FROM 'f' AS r FIELDTERMINATOR 9",
     "FIELDTERMINATOR expects a quoted single-character separator, got IntLit(9)", 1, 41},
    {"LOAD CSV FROM 'f' AS r FIELDTERMINATOR",
     "FIELDTERMINATOR expects a quoted single-character separator, but reached end of query", 1, 39},
    {"LOAD CSV WITH 'f' AS r", "Expected HEADERS in LOAD CSV WITH HEADERS, got 'f'", 1, 15},
    {"CALL { LOAD CSV FROM 'f' AS r RETURN r }",
     "LOAD CSV must be the first clause of the query: it is a row source, and Tessel streams the rest of the "
     "pipeline over batches of its rows. Move it to the front, or load the file separately and pass the rows in as "
     "a parameter.",
     1, 8},
    // subqueries and set operations
    {"CALL { WITH a AS x RETURN x }",
     "the importing WITH of a CALL { } subquery may only list plain variables (no aliasing, projection, aggregation, "
     "DISTINCT, or WHERE)",
     1, 30},
    {"CALL { WITH a }", "CALL { } subquery body must contain at least one clause after the importing WITH", 1, 16},
    {"CALL { WITH * RETURN 1 AS one } RETURN one",
     "the importing WITH of a CALL { } subquery may only list plain variables (no aliasing, projection, aggregation, "
     "DISTINCT, or WHERE)",
     1, 33},
    {"CALL { }", "CALL { } subquery body must contain at least one clause", 1, 9},
    {"CALL { MATCH (n) }",
     "a CALL { } subquery body must end with RETURN; unit subqueries (no RETURN) are not supported in this version",
     1, 19},
    {"CALL { MATCH (n) RETURN n WITH n RETURN n }",
     "a CALL { } subquery body must end with RETURN; unit subqueries (no RETURN) are not supported in this version",
     1, 44},
    {"CALL { MATCH (n) SET n.x = 1 RETURN n }",
     "write clauses (CREATE / SET / DELETE / REMOVE / MERGE / FOREACH) inside a CALL { } subquery are not supported "
     "in this version",
     1, 40},
    {"CALL (a, a) { RETURN 1 AS x }", "CALL scope lists variable `a` more than once", 1, 10},
    {"CALL (a AS b) { RETURN 1 AS x }",
     "CALL scope may only list plain variables (no aliases or expressions), got AS", 1, 9},
    {"CALL (*, a) { RETURN 1 AS x }",
     "CALL scope `(*)` must contain only `*` (aliases and expressions are not allowed)", 1, 8},
    {"CALL { RETURN 1 AS x UNION RETURN 2 AS y }",
     "All sub queries in a UNION must have the same return column names (left side [\"x\"] != right side [\"y\"]).",
     1, 43},
    {"CALL { MATCH (n) RETURN n", "Expected `}` to close CALL { } subquery", 1, 26},
    {"RETURN 1 AS x INTERSECT ALL RETURN 2 AS x", "Unexpected token at start of clause: ALL", 1, 25},
    {"RETURN 1 UNION", "Empty query", 1, 15},
    {"CALL { RETURN 1 AS x UNION }", "A set operator requires a query in its right arm", 1, 28},
    {"RETURN 1 AS a UNION RETURN 2 AS a UNION ALL RETURN 3 AS a", "Invalid combination of UNION and UNION ALL", 1, 58},
    {"RETURN 1 AS a UNION ALL RETURN 2 AS a UNION RETURN 3 AS a", "Invalid combination of UNION and UNION ALL", 1, 58},
    // nesting
    {"MATCH (n) WHERE n.x = 1 OR n.x = 2 OR n.x = 3 RETURN n", "<parsed: MATCH (n) WHERE n.x = 1 OR n.x = 2 OR n.x = 3 RETURN n>",
     0, 0},
};

// Cases that parse are listed too where the point is that they must not fail; split them off.
std::vector<ErrorCase> failing_cases() {
  // Filled in table order. The place a row gets in this list, not its place in kErrorCases,
  // becomes the index in its test name.
  std::vector<ErrorCase> out;
  // The marker is eight characters long and substr takes the same eight; with another count no
  // message could equal it, and the accepted rows would land here too. A message shorter than
  // eight is fine, since substr stops at the end of the text. The string_view is needed as well:
  // comparing two const char* values would compare addresses, not characters.
  for (const auto& c : kErrorCases)
    if (std::string_view(c.message).substr(0, 8) != "<parsed:") out.push_back(c);
  return out;
}

// The index keeps names apart where case_name turns two texts into the same one, as gtest rejects
// duplicates. It counts failing rows only, so inserting a failing row renames the tests after it,
// while inserting an accepted row leaves these names alone.
INSTANTIATE_TEST_SUITE_P(Cypher, SyntaxErrorTest, ::testing::ValuesIn(failing_cases()),
                         [](const auto& info) { return case_name(info.param.text) + "_" + std::to_string(info.index); });

// Reuses ErrorCase for the rows that must parse. Their line and col are filled with 0 and are not
// read by this suite.
class AcceptedEdgeTest : public ::testing::TestWithParam<ErrorCase> {};

// Pins down the text a query is written back as, which need not be the text that was read:
// <-[:R]-> comes back as -[:R]-, [*..] as [*], "- x" as "-x", and a label named RETURN gains
// backticks.
TEST_P(AcceptedEdgeTest, ParsesAndWritesBack) {
  // For a text that parses, error_of gives "<parsed: ...>", so one comparison covers both
  // outcomes: if the text were refused, its syntax error would be printed as the actual value.
  EXPECT_EQ(testing::error_of(GetParam().text), GetParam().message);
}

// Counterpart of failing_cases(). The two conditions have to stay exact opposites, or a row would
// run in both suites, or in neither and be dropped without notice.
std::vector<ErrorCase> accepted_cases() {
  std::vector<ErrorCase> out;
  // The row for "RETURN n.limit" is kept, for example, as its message begins with the marker,
  // while the next one, "Expected RParen, but reached end of query", is passed over.
  for (const auto& c : kErrorCases)
    if (std::string_view(c.message).substr(0, 8) == "<parsed:") out.push_back(c);
  return out;
}

// No index is added here, so the accepted texts must stay distinct after case_name. A new row
// whose text gives a name already taken would be rejected by gtest.
INSTANTIATE_TEST_SUITE_P(Cypher, AcceptedEdgeTest, ::testing::ValuesIn(accepted_cases()),
                         [](const auto& info) { return case_name(info.param.text); });

// Fixes the whole rendered form: heading, message, source line indented by three spaces, then the
// caret. With that indent the caret follows 3 + (col - 1) spaces, so column 1 puts it under the F
// of FOO.
TEST(CypherSyntaxError, SnippetPutsTheCaretUnderTheFault) {
  EXPECT_EQ(testing::error_of("MATCH (n)\nWITH n\nFOO n"),
            "Cypher syntax error at line 3, col 1: Unexpected token at start of clause: FOO\n   FOO n\n   ^");
  // The alias reader consumes the offending token first, so the caret stands after it; a tab is one column.
  EXPECT_EQ(testing::error_of("RETURN\t1 AS 5"),
            "Cypher syntax error at line 1, col 14: Expected alias name after AS, got 5\n   RETURN\t1 AS 5\n"
            "                ^");
}

// A position can lie where there is no source text to show. The result then ends with the message,
// and neither a blank line nor a caret is added.
TEST(CypherSyntaxError, FaultAfterTheLastLineHasNoSnippet) {
  EXPECT_EQ(testing::error_of("MATCH (n) RETURN n +\n"),
            "Cypher syntax error at line 2, col 1: Unexpected end of query in expression");
  EXPECT_EQ(testing::error_of(""), "Cypher syntax error at line 1, col 1: Empty query");
}

// Without a position the heading loses its "at line ..., col ..." part and no source line follows,
// even though this text is a single line that could have been quoted.
TEST(CypherSyntaxError, LexicalFaultHasNoPosition) {
  EXPECT_EQ(testing::error_of("RETURN 'abc"), "Cypher syntax error: Unterminated string literal: 'abc");
}

// Calls the renderer directly, with the source text, message, line and column as arguments, so
// that positions outside the text can be tried without needing a statement that produces them.
TEST(CypherSyntaxError, RenderSnippetDropsCarriageReturnsAndClampsTheCaret) {
  EXPECT_EQ(render_syntax_error("ab\r\ncd", "m", 1, 9), "m\n   ab\n     ^");
  EXPECT_EQ(render_syntax_error("ab", "m", 2, 1), "m");
  // Columns count from 1, and a 0 is drawn as column 1 would be, under the a.
  EXPECT_EQ(render_syntax_error("ab", "m", 1, 0), "m\n   ab\n   ^");
}

// Deep nesting must end in an ordinary syntax error that states the limit. At 600 levels the text
// is well past 512, so the result does not hang on whether the innermost 1 counts as a level.
TEST(CypherSyntaxError, NestingMessageNamesTheLimit) {
  std::string text = "RETURN ";
  // The opening and closing loops run equally often, so the parentheses balance and depth is the
  // only thing wrong with the text. Change both counts together, and keep them above the limit.
  for (int k = 0; k < 600; ++k) text += "(";
  text += "1";
  for (int k = 0; k < 600; ++k) text += ")";
  // Only the message is compared: message_of leaves out the heading, so this check does not cover
  // the line and column of the fault.
  EXPECT_EQ(testing::message_of(text), kNesting);
}

// A statement text is bounded before it is read: its characters, tokens and tree cost hundreds of bytes per
// list element, so a text of megabytes of literals would take gigabytes to parse.
constexpr std::size_t kLongestStatement = 4'194'304;

// Tries the limit from both sides, then shows that size is checked before tokenizing. The last
// text is made of quote characters alone, and the first 34 characters of its message are enough to
// include the byte count, 4194314.
TEST(CypherStatementSize, TheLongestStatementParsesAndOneByteMoreIsRefusedUnread) {
  // Builds a valid statement of exactly the requested size by adding spaces at its end, which cost
  // bytes but add nothing to parse. The size must be at least the 22 bytes of the fixed text:
  // below that, the unsigned subtraction would wrap round to a huge count.
  const auto statement_of = [](std::size_t bytes) {
    std::string text = "RETURN [0, 1, 2] AS xs";
    // For the longest statement this appends 4194304 - 22 = 4194282 spaces.
    text.append(bytes - text.size(), ' ');
    return text;
  };
  const std::string longest = statement_of(kLongestStatement);
  // Confirms the padding arithmetic first, so that a failure further down concerns the parser's
  // limit and not a text of the wrong length.
  ASSERT_EQ(longest.size(), kLongestStatement);
  // The limit is inclusive: a text of exactly 4194304 bytes must still parse.
  EXPECT_TRUE(parse_statement(longest).has_value());
  // Differs from the accepted text by a single trailing space, so size alone can explain the
  // refusal.
  const std::string over = statement_of(kLongestStatement + 1);
  const auto refused = parse_statement(over);
  // Ends the test if the text was accepted, as there would then be no error to read below.
  ASSERT_FALSE(refused.has_value());
  const auto* syntax = refused.error().get_if<error::variant::CypherSyntax>();
  ASSERT_NE(syntax, nullptr);
  // The message is spelt out with its numbers as digits, so a change to kLongestStatement needs a
  // matching change here and in the byte count of the last check.
  EXPECT_EQ(syntax->message,
            "Statement is 4194305 bytes long; a statement may hold at most 4194304 bytes (4 MiB). Split the work "
            "into several statements, or shorten the literal lists it spells out.");
  // Like the lexical faults in the table, a refusal for size carries no line: it concerns the
  // statement as a whole and not a place in it.
  EXPECT_FALSE(syntax->line.has_value());
  // Refused before the text is read: even a text that would not tokenize gives the size error.
  EXPECT_EQ(testing::message_of(std::string(kLongestStatement + 10, '\'')).substr(0, 34),
            "Statement is 4194314 bytes long; a");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
