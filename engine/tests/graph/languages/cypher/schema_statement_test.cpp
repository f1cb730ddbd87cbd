// Standalone schema statements: the records each form parses into, the exact syntax errors with their positions
// and source snippets, and where schema words stay ordinary names.
#include <gtest/gtest.h>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/schema_statements.hpp"
#include "graph/languages/cypher/parser/query_inspection.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using testing::case_name;

// A statement and the record it must become. Comparing renderings and not fields lets one string
// cover the command kind, its target, its properties and its flags.
struct SchemaCase {
  const char* text;
  const char* rendered;  // structural rendering of the one Schema clause
};

// GoogleTest finds this overload by argument-dependent lookup and prints the statement when a case
// fails, in place of the raw bytes of the struct.
void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.text; }

class SchemaStatementTest : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaStatementTest, ParsesIntoOneSchemaClause) {
  const CypherQuery q = testing::parse_ok(GetParam().text);
  // Has to be a fatal check, because front() on an empty vector is undefined.
  ASSERT_EQ(q.clauses.size(), 1u);
  const auto* schema = q.clauses.front().as<SchemaCommand>();
  // Also fatal, as the pointer is dereferenced on the next line. On failure it shows what the
  // statement was parsed into.
  ASSERT_NE(schema, nullptr) << render_query(q);
  EXPECT_EQ(render_schema_command(*schema), GetParam().rendered);
  // A schema command takes no FORMAT suffix in these cases, so the output format must remain at
  // its default.
  EXPECT_EQ(q.output_format, QueryOutputFormat::Default);
}

// Shared by the first two cases, which differ in nothing but a trailing semicolon, to show that
// the semicolon leaves no trace in the record.
constexpr const char* kPersonName =
    "CreateIndex(CreateIndex { name: None, index_type: Unspecified, if_not_exists: false, target: Node { variable: "
    "Some(\"n\"), label: \"Person\" }, properties: [\"name\"], has_options: false })";

// For TEXT, VECTOR, LOOKUP, FULLTEXT and POINT, parsing stops after the optional name, so the
// broken OPTIONS block and the second statement behind them raise no error. A pattern without a
// variable accepts a reference through another name, as in `FOR (:P) ON (m.x)`. The pieces of a
// property type are joined by single blanks, so `LIST<STRING NOT NULL>` becomes "LIST < STRING NOT
// NULL >", and an empty backticked piece followed by `a b` gives " a b". Composite index names
// lose their blanks: `Person.(name, age)` turns into "Person.(name,age)".
INSTANTIATE_TEST_SUITE_P(
    Cypher, SchemaStatementTest,
    ::testing::Values(
        SchemaCase{"CREATE INDEX FOR (n:Person) ON (n.name)", kPersonName},
        SchemaCase{"CREATE INDEX FOR (n:Person) ON (n.name);", kPersonName},
        SchemaCase{"create index person_name if not exists for (n:Person) on (n.name, n.age) options {indexConfig: "
                   "{a: {}}}",
                   "CreateIndex(CreateIndex { name: Some(\"person_name\"), index_type: Unspecified, if_not_exists: "
                   "true, target: Node { variable: Some(\"n\"), label: \"Person\" }, properties: [\"name\", \"age\"], "
                   "has_options: true })"},
        SchemaCase{"CREATE RANGE INDEX FOR (n:P) ON (n.x)",
                   "CreateIndex(CreateIndex { name: None, index_type: Range, if_not_exists: false, target: Node { "
                   "variable: Some(\"n\"), label: \"P\" }, properties: [\"x\"], has_options: false })"},
        SchemaCase{"CREATE INDEX FOR (:P) ON (m.x)",
                   "CreateIndex(CreateIndex { name: None, index_type: Unspecified, if_not_exists: false, target: Node "
                   "{ variable: None, label: \"P\" }, properties: [\"x\"], has_options: false })"},
        SchemaCase{"CREATE INDEX FOR ()-[r:KNOWS]->() ON (r.since)",
                   "CreateIndex(CreateIndex { name: None, index_type: Unspecified, if_not_exists: false, target: "
                   "Relationship { variable: Some(\"r\"), rel_type: \"KNOWS\" }, properties: [\"since\"], has_options: "
                   "false })"},
        SchemaCase{"CREATE INDEX FOR ()<-[:KNOWS]-() ON (x.since)",
                   "CreateIndex(CreateIndex { name: None, index_type: Unspecified, if_not_exists: false, target: "
                   "Relationship { variable: None, rel_type: \"KNOWS\" }, properties: [\"since\"], has_options: false "
                   "})"},
        SchemaCase{"CREATE TEXT INDEX idx FOR (n:Doc) ON (n.body) OPTIONS {broken",
                   "UnsupportedIndexType { index_type: Text, name: Some(\"idx\") }"},
        SchemaCase{"CREATE VECTOR INDEX IF NOT EXISTS FOR (n:Doc) ON n.embedding",
                   "UnsupportedIndexType { index_type: Vector, name: None }"},
        SchemaCase{"CREATE lookup INDEX l", "UnsupportedIndexType { index_type: Lookup, name: Some(\"l\") }"},
        SchemaCase{"CREATE FULLTEXT INDEX f FOR (n:A) ON EACH [n.t]; MATCH (n) RETURN n",
                   "UnsupportedIndexType { index_type: Fulltext, name: Some(\"f\") }"},
        SchemaCase{"CREATE POINT INDEX", "UnsupportedIndexType { index_type: Point, name: None }"},
        SchemaCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.id IS UNIQUE",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { variable: "
                   "Some(\"n\"), label: \"P\" }, properties: [\"id\"], requirement: Unique }))"},
        SchemaCase{"CREATE CONSTRAINT p_key IF NOT EXISTS FOR (n:P) REQUIRE (n.a, n.b) IS NODE KEY",
                   "Constraint(Create(CreateConstraint { name: Some(\"p_key\"), if_not_exists: true, target: Node { "
                   "variable: Some(\"n\"), label: \"P\" }, properties: [\"a\", \"b\"], requirement: Key }))"},
        SchemaCase{"CREATE CONSTRAINT FOR ()-[r:R]-() ASSERT r.x IS RELATIONSHIP UNIQUE",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Relationship { "
                   "variable: Some(\"r\"), rel_type: \"R\" }, properties: [\"x\"], requirement: Unique }))"},
        SchemaCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS NOT NULL",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { variable: "
                   "Some(\"n\"), label: \"P\" }, properties: [\"x\"], requirement: NotNull }))"},
        SchemaCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS :: LIST<STRING NOT NULL>",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { variable: "
                   "Some(\"n\"), label: \"P\" }, properties: [\"x\"], requirement: PropertyType(\"LIST < STRING NOT "
                   "NULL >\") }))"},
        // A backticked type name is a piece even when it is empty or holds blanks.
        SchemaCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS :: ``",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { variable: "
                   "Some(\"n\"), label: \"P\" }, properties: [\"x\"], requirement: PropertyType(\"\") }))"},
        SchemaCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS :: `` `a b`",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { variable: "
                   "Some(\"n\"), label: \"P\" }, properties: [\"x\"], requirement: PropertyType(\" a b\") }))"},
        SchemaCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS TYPED INTEGER",
                   "Constraint(Create(CreateConstraint { name: None, if_not_exists: false, target: Node { variable: "
                   "Some(\"n\"), label: \"P\" }, properties: [\"x\"], requirement: PropertyType(\"INTEGER\") }))"},
        SchemaCase{"DROP INDEX idx IF EXISTS", "DropIndex(DropIndex { selector: Name(\"idx\"), if_exists: true })"},
        SchemaCase{"DROP INDEX person_idx:Person.(name, age)",
                   "DropIndex(DropIndex { selector: Name(\"person_idx:Person.(name,age)\"), if_exists: false })"},
        SchemaCase{"DROP INDEX Person.name", "DropIndex(DropIndex { selector: Name(\"Person.name\"), if_exists: false })"},
        SchemaCase{"DROP INDEX FOR (n:Person) ON (n.name)",
                   "DropIndex(DropIndex { selector: Descriptor { target: Node { variable: Some(\"n\"), label: "
                   "\"Person\" }, properties: [\"name\"] }, if_exists: false })"},
        SchemaCase{"DROP CONSTRAINT c IF EXISTS", "Constraint(Drop { name: \"c\", if_exists: true })"},
        SchemaCase{"SHOW INDEXES", "ShowIndexes"},
        SchemaCase{"show index", "ShowIndexes"},
        SchemaCase{"SHOW ALL INDEXES", "ShowIndexes"},
        SchemaCase{"SHOW INDEXES; MATCH (n) RETURN n", "ShowIndexes"},
        SchemaCase{"SHOW CONSTRAINTS", "Constraint(Show)"},
        SchemaCase{"SHOW PROCEDURES", "ShowProcedures { yield_items: [] }"},
        SchemaCase{"SHOW PROCEDURES YIELD name, description AS d",
                   "ShowProcedures { yield_items: [YieldItem { name: \"name\", alias: None }, YieldItem { name: "
                   "\"description\", alias: Some(\"d\") }] }"},
        SchemaCase{"show function", "ShowFunctions { yield_items: [] }"},
        SchemaCase{"SHOW ONTOLOGY", "ShowOntology"}),
    [](const auto& info) { return case_name(info.param.text) + "_" + std::to_string(info.index); });

// One malformed statement with its bare message and column; the test builds the rest of the
// display from these, so the table need not repeat the source line and the caret.
struct SchemaErrorCase {
  const char* text;
  // An owning string, because many entries are put together at run time by after.
  std::string message;
  // Counted from one. An error at the end of input points one past the last character: `DROP
  // INDEX` has ten characters and fails at column 11. A check made after a reference has been read
  // points at the token that follows, so in `CREATE INDEX FOR (n:P) ON (m.x)` the wrong variable
  // is reported at the closing parenthesis, column 31.
  std::uint64_t col;  // every case is one line
};

void PrintTo(const SchemaErrorCase& c, std::ostream* os) { *os << c.text; }

class SchemaErrorTest : public ::testing::TestWithParam<SchemaErrorCase> {};

// The whole display: position, message, the source line and a caret under the column.
TEST_P(SchemaErrorTest, FailsWithMessagePositionAndSnippet) {
  const SchemaErrorCase& c = GetParam();
  // The source line is indented by three blanks, and the caret gets the same indent plus col - 1
  // blanks: column 14 puts 13 blanks between the indent and the caret. The column must be at least
  // 1, since the unsigned subtraction would wrap at zero. Blanks line up with columns because the
  // case texts are plain ASCII.
  const std::string expected = "Cypher syntax error at line 1, col " + std::to_string(c.col) + ": " + c.message +
                               "\n   " + c.text + "\n   " + std::string(c.col - 1, ' ') + "^";
  // When the statement parses after all, error_of gives "<parsed: ...>" with the text, so an error
  // that no longer occurs shows up as a clear mismatch.
  EXPECT_EQ(testing::error_of(c.text), expected);
}

// The common tail of the errors for leftover tokens, kept in one place so that a change of wording
// is made once.
constexpr const char* kStandalone =
    " \u2014 schema commands are standalone statements and cannot be combined with other clauses";

// Builds the message for a complete schema statement with something behind it. The word is the
// statement's name as the parser reports it, which for `CREATE RANGE INDEX` is RANGE, and the
// token is in debug form: after("INDEX", "Some(Return)") begins "unexpected token after INDEX
// statement: Some(Return)". The result is an owning string because the pieces are joined on each
// call.
std::string after(const char* word, const char* token) {
  return std::string("unexpected token after ") + word + " statement: " + token + kStandalone;
}

// Some entries show where a reading ends. `DROP INDEX IF EXISTS idx` takes IF as the index name,
// so EXISTS is the leftover token at column 15. In `IS :: INTEGER extra 5` the word extra is
// absorbed into the type, and the error falls on the 5. In `OPTIONS {a: {b: 1}` the single closing
// brace ends the inner map, so the block is unterminated at column 51. After a full CREATE INDEX a
// semicolon does not excuse a second statement, unlike after SHOW INDEXES. `SHOW foo` is no schema
// form and gets the general clause error at column 1.
const SchemaErrorCase kSchemaErrors[] = {
    {"CREATE RANGE INDEX FOR (n:P) ON (n.x) RETURN 1", after("RANGE", "Some(Return)"), 39},
    {"CREATE INDEX FOR (n:P) ON (n.x) RETURN 1", after("INDEX", "Some(Return)"), 33},
    {"CREATE INDEX FOR (n:P) ON (n.x); MATCH (n) RETURN n", after("INDEX", "Some(Match)"), 34},
    {"CREATE INDEX FOR (n:P) ON (m.x)",
     "property reference 'm.x' does not use the variable 'n' bound by the FOR pattern", 31},
    {"CREATE INDEX FOR (n:P) ON (n.x) OPTIONS {a: {b: 1}", "unterminated OPTIONS { ... } block", 51},
    {"CREATE INDEX ON :P(x)", "Expected FOR in index or constraint pattern, got ON", 14},
    {"CREATE INDEX idx FOR (n:P)", "Expected On, but reached end of query", 27},
    {"CREATE INDEX FOR (n:P) ON (n)", "Expected Dot, found RParen", 29},
    // `.5` is a float: the reference misses its dot.
    {"CREATE INDEX FOR (n:P) ON (n.5)", "Expected Dot, found FloatLit(0.5)", 29},
    {"CREATE INDEX FOR (n:P) ON (n.[)", "Expected property name after '.', got [", 31},
    {"CREATE INDEX FOR ()-[r]-() ON (r.x)", "Expected Colon, found RBracket", 23},
    {"CREATE INDEX IF EXISTS FOR (n:P) ON (n.x)", "Expected Not, found Exists", 17},
    {"CREATE INDEX FOR (n:P) ON (n.x) OPTIONS (a)", "Expected LBrace, found LParen", 41},
    {"CREATE CONSTRAINT FOR (n:P) n.id IS UNIQUE",
     "expected REQUIRE (Neo4j 5) or ASSERT (Neo4j 4) in CREATE CONSTRAINT, found Some(Identifier(\"n\"))", 29},
    {"CREATE CONSTRAINT FOR (n:P)",
     "expected REQUIRE (Neo4j 5) or ASSERT (Neo4j 4) in CREATE CONSTRAINT, found None", 28},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.id IS FOO",
     "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, found "
     "Some(Identifier(\"FOO\"))",
     45},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.id IS NODE NOT NULL",
     "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, found Some(Not)", 50},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.id IS",
     "expected UNIQUE, NOT NULL, NODE KEY, or a property type after IS in CREATE CONSTRAINT, found None", 44},
    {"CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE (r.a, r.b) IS NODE KEY",
     "IS NODE KEY does not match the FOR pattern: it is a relationship pattern, FOR ()-[r:TYPE]-(), targeting "
     "'KNOWS'. Write IS RELATIONSHIP KEY (or plain IS KEY) for it, or change the pattern.",
     69},
    {"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.a IS relationship UNIQUE",
     "IS RELATIONSHIP UNIQUE does not match the FOR pattern: it is a node pattern, FOR (n:Label), targeting "
     "'Person'. Write IS NODE UNIQUE (or plain IS UNIQUE) for it, or change the pattern.",
     68},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS ::", "expected a property type after IS :: in CREATE CONSTRAINT", 46},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS TYPED 5",
     "expected a property type after IS :: in CREATE CONSTRAINT", 50},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS :: INTEGER extra 5", after("CREATE CONSTRAINT", "Some(IntLit(5))"), 61},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE n.a, n.b IS UNIQUE", "Expected Is, found Comma", 40},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE (n.a n.b) IS UNIQUE", "Expected RParen, found Identifier(\"n\")", 42},
    {"CREATE CONSTRAINT FOR (n:P) REQUIRE m.a IS UNIQUE",
     "property reference 'm.a' does not use the variable 'n' bound by the FOR pattern", 41},
    {"CREATE CONSTRAINT ON (n:P) ASSERT n.id IS UNIQUE", "Expected FOR in index or constraint pattern, got ON", 19},
    {"CREATE CONSTRAINT c FOR (n:P) REQUIRE n.a IS UNIQUE extra", after("CREATE CONSTRAINT", "Some(Identifier(\"extra\"))"), 53},
    {"DROP INDEX IF EXISTS idx", after("DROP INDEX", "Some(Exists)"), 15},
    {"DROP INDEX ON :Person(name)",
     "DROP INDEX ON :Label(property) is Neo4j 3.x syntax and was removed in Neo4j 4.0; use `DROP INDEX <name>` or "
     "Tessel's descriptor form `DROP INDEX FOR (n:Label) ON (n.property)`",
     12},
    {"DROP INDEXES idx", "Expected INDEX in DROP INDEX, got INDEXES", 6},
    {"DROP ALL INDEX idx", "Expected INDEX in DROP INDEX, got ALL", 6},
    {"DROP CONSTRAINTS c", "Expected INDEX in DROP INDEX, got CONSTRAINTS", 6},
    {"DROP CONSTRAINT c x", after("DROP CONSTRAINT", "Some(Identifier(\"x\"))"), 19},
    {"DROP CONSTRAINT", "Expected constraint name after DROP CONSTRAINT", 16},
    {"DROP INDEX", "Expected index name after DROP INDEX", 11},
    {"DROP INDEX a:", "Expected type name after an index-name qualifier", 14},
    {"DROP INDEX a.(x,)", "Expected property name in a composite index name, got )", 18},
    {"DROP INDEX a.(x", "Expected RParen, but reached end of query", 16},
    {"DROP INDEX a.[", "Expected property name in an index name, got [", 15},
    {"SHOW ALL 5", "Unexpected token at start of clause: SHOW", 1},
    {"SHOW foo", "Unexpected token at start of clause: SHOW", 1},
    {"SHOW INDEXES YIELD name",
     "SHOW INDEXES does not support YIELD / WHERE / BRIEF / VERBOSE modifiers; use `CALL db.indexes() YIELD name, "
     "type, entityType, labelsOrTypes, properties, state, stale, delta` for filtering and projection",
     14},
    {"SHOW CONSTRAINTS WHERE x",
     "SHOW CONSTRAINTS does not support YIELD / WHERE / BRIEF / VERBOSE modifiers; use `CALL db.constraints() YIELD "
     "name, type, entityType, labelsOrTypes, properties` for filtering and projection",
     18},
    {"SHOW FUNCTIONS WHERE name = 'x'",
     "SHOW FUNCTIONS supports at most a YIELD projection; WHERE and other modifiers are not supported", 16},
    {"SHOW PROCEDURES YIELD name WHERE name = 'x'",
     "SHOW PROCEDURES supports at most a YIELD projection; WHERE and other modifiers are not supported", 28},
    {"SHOW PROCEDURES YIELD", "Expected column name in YIELD, got end of input", 22},
    {"SHOW PROCEDURES YIELD *",
     "YIELD * cannot be combined with named columns or an alias; write YIELD * alone, or list the columns you want",
     23},
    {"SHOW ONTOLOGY YIELD x",
     "SHOW ONTOLOGY does not support YIELD; project with RETURN over CALL ontology_audit() instead", 22},
};

// The index is added because GoogleTest requires unique names and the texts of this table are
// close to one another; it also leads straight to the entry in the array, counted from zero.
INSTANTIATE_TEST_SUITE_P(Cypher, SchemaErrorTest, ::testing::ValuesIn(kSchemaErrors),
                         [](const auto& info) { return case_name(info.param.text) + "_" + std::to_string(info.index); });

// Schema words are recognised only as the head of a whole statement; elsewhere they are ordinary names.
TEST(SchemaStatementPlacement, SchemaWordsStayNamesInClauses) {
  // Here "<parsed: ...>" is the wanted outcome: the string stands for a statement that gave no
  // error. INDEX after a colon is a label, although CREATE is the first word.
  EXPECT_EQ(testing::error_of("CREATE (n:Index)"), "<parsed: CREATE (n:Index)>");
  // The three schema words serve as a variable, a property and an alias in one statement.
  EXPECT_EQ(testing::error_of("MATCH (show) RETURN show.drop AS index"),
            "<parsed: MATCH (show) RETURN show.drop AS index>");
  // Just the message is compared, without position and snippet. Behind MATCH, DROP is not taken
  // for a schema command and meets the general error for an unknown clause.
  EXPECT_EQ(testing::message_of("MATCH (n) DROP INDEX i"), "Unexpected token at start of clause: DROP");
  // CREATE can start an ordinary clause as well, so the parser looks further here and answers with
  // an explanation of why a schema command cannot stand in a subquery body.
  EXPECT_EQ(testing::message_of("CALL { CREATE INDEX FOR (n:P) ON (n.x) }"),
            "schema commands (CREATE/DROP INDEX, CREATE/DROP CONSTRAINT, SHOW INDEXES) are standalone statements: "
            "they cannot follow another clause or appear inside a CALL { } subquery body");
}

TEST(SchemaStatementPrefix, ExplainAndProfileCarryOver) {
  const CypherQuery q = testing::parse_ok("EXPLAIN SHOW INDEXES");
  // The prefix is kept as a flag on the query and does not become a clause, so the count below is
  // still one.
  EXPECT_TRUE(q.explain);
  ASSERT_EQ(q.clauses.size(), 1u);
  EXPECT_NE(q.clauses.front().as<SchemaCommand>(), nullptr);
}

// Pairs a schema statement with the writes flag that inspect_query must report for it.
struct SchemaWriteCase {
  const char* text;
  bool writes;
};

void PrintTo(const SchemaWriteCase& c, std::ostream* os) { *os << c.text; }

class SchemaWriteTest : public ::testing::TestWithParam<SchemaWriteCase> {};

// The listings only read; every DDL statement changes the graph's indexes or constraints.
TEST_P(SchemaWriteTest, InspectionReportsWhetherItWrites) {
  const auto inspection = inspect_query(GetParam().text);
  // Fatal, since the next line dereferences the result and a failed parse holds no value.
  ASSERT_TRUE(inspection.has_value());
  EXPECT_EQ(inspection->writes, GetParam().writes);
}

// `CREATE TEXT INDEX t` counts as a write although it parses into an unsupported index type: the
// flag follows the form of the statement, not whether the index can be built. No index is appended
// to the names here, so the texts must remain distinct after case_name.
INSTANTIATE_TEST_SUITE_P(Cypher, SchemaWriteTest,
                         ::testing::Values(SchemaWriteCase{"SHOW INDEXES", false}, SchemaWriteCase{"SHOW CONSTRAINTS", false},
                                           SchemaWriteCase{"SHOW PROCEDURES", false}, SchemaWriteCase{"SHOW FUNCTIONS", false},
                                           SchemaWriteCase{"SHOW ONTOLOGY", false},
                                           SchemaWriteCase{"CREATE INDEX FOR (n:P) ON (n.x)", true},
                                           SchemaWriteCase{"CREATE TEXT INDEX t", true}, SchemaWriteCase{"DROP INDEX i", true},
                                           SchemaWriteCase{"DROP CONSTRAINT c", true},
                                           SchemaWriteCase{"CREATE CONSTRAINT FOR (n:P) REQUIRE n.x IS UNIQUE", true}),
                         [](const auto& info) { return case_name(info.param.text); });

// Tests the word lookups directly, without a parse around them. A word outside a lookup's list
// gives an empty optional or false, not an error, which leaves the caller to decide what to
// report.
TEST(SchemaWords, KindAndCatalogueWordsIgnoreAsciiCase) {
  EXPECT_EQ(index_kind_from_word("fullText"), IndexKind::Fulltext);
  // An index kind that is not in the list is not mapped to a default, so BTREE stays
  // distinguishable from an index created with no kind at all.
  EXPECT_EQ(index_kind_from_word("BTREE"), std::nullopt);
  // Singular and plural both lead to the upper-case plural, so `show function` and `SHOW
  // FUNCTIONS` end in the same catalogue.
  EXPECT_EQ(show_catalogue_word("procedure"), "PROCEDURES");
  EXPECT_EQ(show_catalogue_word("Functions"), "FUNCTIONS");
  // INDEXES is not among the words of this lookup, although SHOW INDEXES is a valid statement with
  // a command of its own.
  EXPECT_EQ(show_catalogue_word("INDEXES"), std::nullopt);
  EXPECT_TRUE(is_index_or_constraint_word("constraints"));
  // The match is against whole listed words, so another plural of index is refused and can still
  // be used as a name.
  EXPECT_FALSE(is_index_or_constraint_word("indices"));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
