/*
 * Runs Cypher schema statements against small graphs and compares mutation counters, SHOW listings
 * and failure texts with literal expectations. Statements under test go through execute_mut on a
 * graph prepared by run_writes, and the outcome is read back through shown, which flattens each
 * result row to one string. The parameterized cases for accepted statements, refusals and a locked
 * schema run twice, once in memory against the literals and once through a helper that compares a
 * disk root with memory. Separate tests follow declared schema through later writes and a save and
 * load, and check the ontology listing, the listing procedures and an expired deadline. Each test
 * builds its own graph, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/executor/operators/schema/constraint_declaration.hpp"
#include "graph/languages/cypher/executor/operators/schema/show_ontology.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_write_differential.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using dir_graph::DirGraph;
using statement::ExecuteOptions;

// Strings bare, lists in brackets, null as null: the listings hold nothing else but Booleans and integers.
std::string cell_text(const datatypes::Value& value) {
  // Strings return here without passing through value_display, so the expected rows can spell
  // names and kinds without quotes.
  if (value.is(datatypes::ValueKind::String)) return value.as_string();
  if (value.is_null()) return "null";
  if (value.is(datatypes::ValueKind::List)) {
    std::string text = "[";
    // A text of size 1 holds just the opening bracket, which is how the first item goes without a
    // separator. For email and name the text grows from "[" to "[email" to "[email, name", and the
    // return adds the closing bracket. An empty list skips the loop and gives "[]". Items recurse
    // through cell_text, so a null or a nested list inside a list follows the same rules.
    for (const auto& item : value.as_list()) text += (text.size() == 1 ? "" : ", ") + cell_text(item);
    return text + "]";
  }
  return datatypes::value_display(value);
}

// The failure text itself, without the kind the engine error puts before it.
std::string failure_text(const error::EngineError& error) {
  // get_if gives a null pointer when the error holds another alternative, and then message() is
  // the text compared. Violations found in existing data take that second path, since they are
  // held as ConstraintCreationFailed rather than CypherExecution.
  if (const auto* execution = error.get_if<error::variant::CypherExecution>()) return execution->message;
  return error.message();
}

// One line per row, the cells separated by " | ".
std::vector<std::string> shown(const DirGraph& graph, const std::string& text) {
  // Renders rows in the order the query returns them, without sorting, so comparing the result
  // with a vector also checks the order of the listing.
  const auto result = statement::execute_read(graph, text, ExecuteOptions{});
  // The non-fatal EXPECT is needed because gtest's ASSERT macros cannot be used in a function that
  // returns a value. After a failed read the caller gets an empty vector. That could equal an
  // expectation of no rows, but the failure recorded here still fails the test.
  EXPECT_TRUE(result.has_value()) << text << "\n" << (result ? "" : result.error().message());
  std::vector<std::string> lines;
  if (!result) return lines;
  for (const auto& row : result->rows) {
    std::string line;
    // The separator depends on the text gathered so far. A later cell that renders as empty text
    // still gets its separator, which is why some ontology rows below contain two spaces between
    // bars.
    for (const auto& cell : row) line += (line.empty() ? "" : " | ") + cell_text(cell);
    lines.push_back(std::move(line));
  }
  return lines;
}


// indexes added, indexes removed, constraints added, constraints removed
using SchemaCounts = std::array<std::uint64_t, 4>;

// The order here has to match both the alias above and the braces in the case tables: {0, 2, 0, 0}
// means two indexes removed. Other statistics of the statement are not compared.
SchemaCounts schema_counts(const statement::MutationStats& stats) {
  return {stats.indexes_added, stats.indexes_removed, stats.constraints_added, stats.constraints_removed};
}

// The cases lean on these values. Both people have a name, an email and an integer age, and no two
// share an email, so NOT NULL, UNIQUE and INTEGER declarations on them succeed without further
// setup. The one KNOWS edge has an integer since. Properties such as born and wakes are
// deliberately absent here, and a case that needs bad data adds it in its own setup.
const std::vector<std::string> kPeople{
    "CREATE (:Person {name: 'Ann', email: 'ann@x', age: 30})-[:KNOWS {since: 2001}]->"
    "(:Person {name: 'Bob', email: 'bob@x', age: 41})"};

// One accepted statement. The setup statements run after kPeople and before the statement that is
// measured. The listing is the SHOW query to read afterwards, and rows is its complete expected
// output, so an empty rows means that nothing may be listed. The name becomes part of the gtest
// name and so must be unique and made of letters, digits and underscores.
struct DdlCase {
  std::string name;
  std::vector<std::string> setup;
  std::string statement;
  SchemaCounts counts;
  std::string listing;
  std::vector<std::string> rows;
};
// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// DdlCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DdlCase& c, std::ostream* os) { *os << c.name; }

class SchemaDdl : public ::testing::TestWithParam<DdlCase> {};

// The statement is executed directly instead of through run_writes because its counters and its
// error are what the test looks at.
TEST_P(SchemaDdl, ChangesTheStoresAndShowListsTheResult) {
  const DdlCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  tessel::testing::run_writes(graph, c.setup);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  // The fatal check has to come before result->counters, which may not be read when the statement
  // has failed.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The counters belong to this statement alone. In IndexIfNotExistsIsANoOp the setup has already
  // created the index, so the expected counts are all zero although the listing still shows one
  // row.
  EXPECT_EQ(schema_counts(result->counters), c.counts);
  EXPECT_EQ(shown(graph, c.listing), c.rows);
}

// Prepares the same starting state as the in-memory tests and hands it over by value. kPeople must
// come before the setup, because a setup may match on its nodes: one refusal case looks up Ann and
// Bob to add a second KNOWS edge between them.
DirGraph ddl_fixture(const std::vector<std::string>& setup) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  tessel::testing::run_writes(graph, setup);
  return graph;
}

// Repeats each case on a disk root. No counters or rows are passed on, so this test checks
// agreement between the two kinds of storage, while the literal expectations are held by the
// in-memory test above.
TEST_P(SchemaDdl, ChangesTheStoresAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(ddl_fixture(GetParam().setup), GetParam().statement);
}

// Both queries serve twice: as the listing of a case, and as the before and after snapshots of the
// refusal test.
const std::string kIndexes = "SHOW INDEXES";
const std::string kConstraints = "SHOW CONSTRAINTS";

// A range index is listed as two rows with one name, PROPERTY and RANGE. Creating it counts 2 even
// over an existing equality index, and dropping it by descriptor removes 2. Composite properties
// are sorted, so (n.name, n.email) becomes Person.(email,name) for an index and Person.(email,
// name), with a space, for a constraint. A node key counts as one constraint and gives one row.
// Type names are normalized in the listing: TIME appears as ZONED TIME. Absent values do not break
// a property type, and a provisional node does not break NOT NULL.
INSTANTIATE_TEST_SUITE_P(
    Statements, SchemaDdl,
    ::testing::Values(
        DdlCase{"EqualityIndex", {}, "CREATE INDEX FOR (n:Person) ON (n.email)", {1, 0, 0, 0}, kIndexes,
                {"Person.email | PROPERTY | NODE | [Person] | [email] | ONLINE | null | null | null"}},
        DdlCase{"IndexIfNotExistsIsANoOp",
                {"CREATE INDEX FOR (n:Person) ON (n.email)"},
                "CREATE INDEX IF NOT EXISTS FOR (n:Person) ON (n.email)",
                {0, 0, 0, 0},
                kIndexes,
                {"Person.email | PROPERTY | NODE | [Person] | [email] | ONLINE | null | null | null"}},
        DdlCase{"RangeIfNotExistsOverAnEqualityIndexAddsTheRangeIndex",
                {"CREATE INDEX FOR (n:Person) ON (n.age)"},
                "CREATE RANGE INDEX IF NOT EXISTS FOR (n:Person) ON (n.age)",
                {2, 0, 0, 0},
                kIndexes,
                {"Person.age | PROPERTY | NODE | [Person] | [age] | ONLINE | null | null | null",
                 "Person.age | RANGE | NODE | [Person] | [age] | ONLINE | null | null | null"}},
        DdlCase{"CompositeIsNamedBySortedProperties", {}, "CREATE INDEX FOR (n:Person) ON (n.name, n.email)",
                {1, 0, 0, 0}, kIndexes,
                {"Person.(email,name) | PROPERTY | NODE | [Person] | [email, name] | ONLINE | null | null | null"}},
        DdlCase{"DropByDescriptorRemovesEqualityAndRange",
                {"CREATE RANGE INDEX FOR (n:Person) ON (n.age)", "CREATE INDEX FOR (n:Person) ON (n.email)"},
                "DROP INDEX FOR (n:Person) ON (n.age)",
                {0, 2, 0, 0},
                kIndexes,
                {"Person.email | PROPERTY | NODE | [Person] | [email] | ONLINE | null | null | null"}},
        DdlCase{"DropCompositeByItsListedName", {"CREATE INDEX FOR (n:Person) ON (n.name, n.email)"},
                "DROP INDEX Person.(email,name)", {0, 1, 0, 0}, kIndexes, {}},
        DdlCase{"DropIfExistsOfAnUnknownNameIsANoOp", {}, "DROP INDEX Person.email IF EXISTS", {0, 0, 0, 0}, kIndexes,
                {}},
        DdlCase{"Unique", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS UNIQUE", {0, 0, 1, 0}, kConstraints,
                {"Person.email | UNIQUENESS | NODE | [Person] | [email] | null"}},
        DdlCase{"NamedNotNullIsListedByItsName", {},
                "CREATE CONSTRAINT person_name FOR (n:Person) REQUIRE n.name IS NOT NULL", {0, 0, 1, 0}, kConstraints,
                {"person_name | NODE_PROPERTY_EXISTENCE | NODE | [Person] | [name] | null"}},
        DdlCase{"NodeKeyIsOneRow", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE (n.name, n.email) IS NODE KEY",
                {0, 0, 1, 0}, kConstraints,
                {"Person.(email, name) | NODE_KEY | NODE | [Person] | [email, name] | null"}},
        DdlCase{"PropertyTypeOverAbsentValues", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.born IS :: local datetime",
                {0, 0, 1, 0}, kConstraints,
                {"Person.born | NODE_PROPERTY_TYPE | NODE | [Person] | [born] | LOCAL DATETIME"}},
        DdlCase{"ShortTimeIsZoned", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.wakes IS :: TIME", {0, 0, 1, 0},
                kConstraints, {"Person.wakes | NODE_PROPERTY_TYPE | NODE | [Person] | [wakes] | ZONED TIME"}},
        DdlCase{"PrimaryTypeIsAlwaysAString", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.type IS :: STRING",
                {0, 0, 1, 0}, kConstraints,
                {"Person.type | NODE_PROPERTY_TYPE | NODE | [Person] | [type] | STRING"}},
        DdlCase{"NotNullIgnoresProvisionalNodes", {"CREATE (:Person {name: 'Cy', _provisional: true})"},
                "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS NOT NULL", {0, 0, 1, 0}, kConstraints,
                {"Person.email | NODE_PROPERTY_EXISTENCE | NODE | [Person] | [email] | null"}},
        DdlCase{"RelationshipNotNull", {}, "CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS NOT NULL",
                {0, 0, 1, 0}, kConstraints,
                {"KNOWS.since | RELATIONSHIP_PROPERTY_EXISTENCE | RELATIONSHIP | [KNOWS] | [since] | null"}},
        DdlCase{"RelationshipPropertyType", {}, "CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS :: INTEGER",
                {0, 0, 1, 0}, kConstraints,
                {"KNOWS.since | RELATIONSHIP_PROPERTY_TYPE | RELATIONSHIP | [KNOWS] | [since] | INTEGER"}},
        DdlCase{"DropUnnamedByDescriptor",
                {"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS UNIQUE",
                 "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.age IS :: INTEGER"},
                "DROP CONSTRAINT `Person.email`", {0, 0, 0, 1}, kConstraints,
                {"Person.age | NODE_PROPERTY_TYPE | NODE | [Person] | [age] | INTEGER"}},
        DdlCase{"DropNamedNodeKeyWithdrawsBothHalves",
                {"CREATE CONSTRAINT person_key FOR (n:Person) REQUIRE n.email IS NODE KEY"},
                "DROP CONSTRAINT person_key", {0, 0, 0, 1}, kConstraints, {}},
        DdlCase{"DropConstraintIfExistsOfAnUnknownNameIsANoOp", {}, "DROP CONSTRAINT nothing_here IF EXISTS", {0, 0, 0, 0},
                kConstraints, {}}),
    [](const ::testing::TestParamInfo<DdlCase>& info) { return info.param.name; });

// One statement that must fail. There is no expected listing, because the required outcome is
// whatever was installed before the statement ran. The message is compared in full, so any change
// of wording in the engine has to be repeated here.
struct DdlRefusal {
  std::string name;
  std::vector<std::string> setup;
  std::string statement;
  std::string message;
};
// Serves the same purpose as the overload for DdlCase: a failing parameter is shown by its name.
void PrintTo(const DdlRefusal& c, std::ostream* os) { *os << c.name; }

class SchemaDdlRefusals : public ::testing::TestWithParam<DdlRefusal> {};

// A refusal has two halves here: the exact text, and proof that a statement which fails midway
// leaves nothing behind.
TEST_P(SchemaDdlRefusals, FailWithTheirTextAndLeaveTheStoresAsTheyWere) {
  const DdlRefusal& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  tessel::testing::run_writes(graph, c.setup);
  // Both snapshots are taken after the setup, so whatever the setup installed is part of the
  // baseline. In IndexTwice, Person.email has to be listed before and after the refused statement.
  const auto indexes_before = shown(graph, kIndexes);
  const auto constraints_before = shown(graph, kConstraints);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(failure_text(result.error()), c.message);
  // Both listings are compared, whichever kind of schema the statement addressed. This catches a
  // partial install: for (n.name, n.email) IS NOT NULL, Cy has a name but no email, so the check
  // on name passes, the one on email fails, and neither constraint may remain.
  EXPECT_EQ(shown(graph, kIndexes), indexes_before);
  EXPECT_EQ(shown(graph, kConstraints), constraints_before);
}

// The statements are the refused ones, so the comparison between disk and memory covers the
// failure path too.
TEST_P(SchemaDdlRefusals, AreRefusedAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(ddl_fixture(GetParam().setup), GetParam().statement);
}

// The counts in the messages come from the setup. One added Cy without an email gives "1 existing
// node", and a second Ann with ann@x gives "1 duplicate value", to which Dee's absent email adds
// nothing. An age of 1.5 is reported as FLOAT. Other cases need no bad data, since the statement
// itself is unsupported or names something that does not exist. The messages for unknown names
// also list what is installed: after Person.email is dropped, just c is left in "declared: c".
// Adjacent string literals join without a space, so each piece has to carry its own.
INSTANTIATE_TEST_SUITE_P(
    Statements, SchemaDdlRefusals,
    ::testing::Values(
        DdlRefusal{"NotNullOverMissingValues", {"CREATE (:Person {name: 'Cy'})"},
                    "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS NOT NULL",
                    "cannot declare a NOT NULL constraint on Person.email: 1 existing node of type 'Person' have no "
                    "value for it. Populate or delete those nodes before declaring the constraint."},
        DdlRefusal{"NotNullOnTwoPropertiesInstallsNeitherWhenTheSecondFails", {"CREATE (:Person {name: 'Cy'})"},
                    "CREATE CONSTRAINT FOR (n:Person) REQUIRE (n.name, n.email) IS NOT NULL",
                    "cannot declare a NOT NULL constraint on Person.email: 1 existing node of type 'Person' have no "
                    "value for it. Populate or delete those nodes before declaring the constraint."},
        DdlRefusal{"UniqueOverDuplicates", {"CREATE (:Person {name: 'Ann', email: 'ann@x'}), (:Person {name: 'Dee'})"},
                    "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS UNIQUE",
                    "cannot declare a UNIQUE constraint on Person.email: the existing data already has 1 duplicate "
                    "value (for example 'email' = 'ann@x'). Deduplicate the node type before declaring the "
                    "constraint."},
        DdlRefusal{"NodeKeyWithAMissingValueInstallsNoHalf", {"CREATE (:Person {name: 'Cy'})"},
                    "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS NODE KEY",
                    "cannot declare a NODE KEY constraint on Person.email: 1 existing node of type 'Person' have no "
                    "value for it. Populate or delete those nodes before declaring the constraint."},
        DdlRefusal{"PropertyTypeOverAnotherKind", {"CREATE (:Person {name: 'Cy', age: 1.5})"},
                    "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.age IS :: INTEGER",
                    "cannot declare a PROPERTY TYPE constraint on Person.age: 1 existing node of type 'Person' hold a "
                    "value for 'age' that is not INTEGER (for example FLOAT). Convert or delete those nodes before "
                    "declaring the constraint."},
        DdlRefusal{"RelationshipNotNullOverMissingValues",
                    {"MATCH (a:Person {name: 'Ann'}), (b:Person {name: 'Bob'}) CREATE (b)-[:KNOWS]->(a)"},
                    "CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS NOT NULL",
                    "cannot declare a NOT NULL constraint on KNOWS.since: 1 existing relationship of type 'KNOWS' "
                    "have no value for it. Populate or delete those relationships before declaring the constraint."},
        DdlRefusal{"UniqueOnTheIdField", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS UNIQUE",
                    "CREATE CONSTRAINT ... IS UNIQUE on 'id' is not supported: it resolves to the structural 'id' "
                    "field rather than a stored property, so the unique secondary index would never see the write "
                    "and the constraint would admit duplicates while reporting success. Identity uniqueness is "
                    "enforced by declaring the node type's primary key \u2014 `define_schema({'nodes': {'Person': "
                    "{'primary_key': 'id'}}})` \u2014 which probes the per-type id index on every write path. `MERGE` "
                    "is the idempotent alternative to CREATE."},
        DdlRefusal{"FloatOnThePrimaryType", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.type IS :: FLOAT",
                    "CREATE CONSTRAINT ... IS :: FLOAT on 'type' is not supported: it resolves to the structural "
                    "'type' field, which is always STRING \u2014 the primary type is not a stored property, so no "
                    "write path can check it and the constraint would report success while enforcing nothing. "
                    "Constrain a stored property instead, or declare STRING if the structural field is what you "
                    "meant."},
        DdlRefusal{"UnknownTypeName", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.age IS :: INT",
                    "CREATE CONSTRAINT ... IS :: INT is not supported: Tessel enforces a declared property type only "
                    "for BOOLEAN, STRING, INTEGER, FLOAT, DATE, LOCAL DATETIME, DURATION, POINT, LOCAL TIME, ZONED "
                    "TIME, ZONED DATETIME, and 'INT' is not one of them \u2014 accepting it would report success "
                    "while enforcing nothing (or, worse, enforcing a different type). Declare one of the supported "
                    "types instead. For a shape they cannot express (a list, a union, a zoned temporal type), "
                    "`define_schema({'nodes': {'Person': {'types': {'age': '<type>'}}}})` plus `validate_schema()` "
                    "reports every existing violation, and `lock_schema()` rejects a write whose value disagrees "
                    "with the node type's recorded property type. Use `REQUIRE n.age IS NOT NULL` if presence, "
                    "rather than type, is what you need."},
        DdlRefusal{"UniqueOnARelationship", {}, "CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS UNIQUE",
                    "CREATE CONSTRAINT ... IS UNIQUE on a relationship pattern is not supported: Tessel has no single "
                    "answer for when two relationships of type 'KNOWS' are the same one \u2014 the bulk loader "
                    "deduplicates (type, source, target), plus a declared temporal from bound, while Cypher CREATE "
                    "freely makes parallel edges \u2014 so a uniqueness declaration would mean different things "
                    "depending on which write path produced the data. Relationship REQUIRE ... IS NOT NULL and "
                    "REQUIRE ... IS :: <TYPE> constraints are supported."},
        DdlRefusal{"ProvenanceKey", {}, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.updated_at IS NOT NULL",
                    "cannot constrain 'updated_at' on node type 'Person': updated_at, git_sha and modified_by are "
                    "provenance keys the engine owns and stamps on writes to auto_timestamp types, so they cannot "
                    "carry a constraint. Constrain a property of your own instead."},
        DdlRefusal{"SecondPropertyTypeOnOneProperty", {"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.name IS :: STRING"},
                    "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.name IS :: FLOAT",
                    "a PROPERTY TYPE constraint on Person.name already exists. Add IF NOT EXISTS to make this "
                    "statement a no-op, or DROP it first."},
        DdlRefusal{"NameTakenForOtherProperties", {"CREATE CONSTRAINT c FOR (n:Person) REQUIRE n.name IS NOT NULL"},
                    "CREATE CONSTRAINT c FOR (n:Person) REQUIRE n.email IS UNIQUE",
                    "a constraint named 'c' already exists on Person.name. Constraint names are unique per graph: "
                    "drop it first, or choose another name."},
        DdlRefusal{"DropConstraintTwice",
                    {"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS UNIQUE",
                     "CREATE CONSTRAINT c FOR (n:Person) REQUIRE n.name IS NOT NULL", "DROP CONSTRAINT `Person.email`"},
                    "DROP CONSTRAINT `Person.email`",
                    "no constraint named 'Person.email' exists. A constraint is addressable by the name given to "
                    "CREATE CONSTRAINT, or \u2014 when it was declared without one \u2014 by its canonical descriptor "
                    "('Label.property', 'Label.(a, b)'); declared: c. Run `SHOW CONSTRAINTS` to list them."},
        DdlRefusal{"IndexTwice", {"CREATE INDEX FOR (n:Person) ON (n.email)"}, "CREATE INDEX FOR (n:Person) ON (n.email)",
                    "an index named 'Person.email' already exists. Add IF NOT EXISTS to make this statement a no-op, "
                    "or DROP it first."},
        DdlRefusal{"CompositeTwiceNamesTheSortedProperties", {"CREATE INDEX FOR (n:Person) ON (n.name, n.email)"},
                    "CREATE INDEX FOR (n:Person) ON (n.name, n.email)",
                    "an index named 'Person.(email,name)' already exists. Add IF NOT EXISTS to make this statement a "
                    "no-op, or DROP it first."},
        DdlRefusal{"CompositeRange", {}, "CREATE RANGE INDEX FOR (n:Person) ON (n.a, n.b, n.c)",
                    "CREATE RANGE INDEX over 3 properties is not supported: Tessel's range index is B-tree over a "
                    "single property. Use `CREATE INDEX FOR (n:Person) ON (n.a, n.b, n.c)` for a composite equality "
                    "index, or one `CREATE RANGE INDEX` per property."},
        DdlRefusal{"DropIndexWithNothingInstalled", {}, "DROP INDEX Person.email",
                    "no index named 'Person.email' exists. Tessel index names are canonical \u2014 'Label.property' "
                    "for a single property, 'Label.(a,b)' for composite, 'relationship:Type.property' for a "
                    "relationship index \u2014 and a name given to CREATE INDEX is not stored; no indexes are "
                    "installed. Use the canonical name, or the descriptor form `DROP INDEX FOR (n:Label) ON "
                    "(n.property)`."},
        DdlRefusal{"ANameGivenToCreateIndexIsNotKept", {"CREATE INDEX by_email FOR (n:Person) ON (n.email)"},
                    "DROP INDEX by_email",
                    "no index named 'by_email' exists. Tessel index names are canonical \u2014 'Label.property' for "
                    "a single property, 'Label.(a,b)' for composite, 'relationship:Type.property' for a relationship "
                    "index \u2014 and a name given to CREATE INDEX is not stored; installed: Person.email. Use the "
                    "canonical name, or the descriptor form `DROP INDEX FOR (n:Label) ON (n.property)`."},
        DdlRefusal{"DropRelationshipIndexName", {}, "DROP INDEX relationship:KNOWS.since",
                    "no index named 'relationship:KNOWS.since' exists: no relationship vector or text index is "
                    "installed on 'KNOWS.since'. A relationship index is named 'relationship:Type.property' \u2014 "
                    "the form SHOW INDEXES lists \u2014 and DROP INDEX removes its HNSW index and its BM25 index (the "
                    "vectors stay); no indexes are installed."},
        DdlRefusal{"DropIndexByDescriptorOfNothing", {}, "DROP INDEX FOR (n:Person) ON (n.email)",
                    "no index named 'Person.email' exists. Run `SHOW INDEXES` to list the installed indexes."},
        DdlRefusal{"LookupIndex", {}, "CREATE LOOKUP INDEX FOR (n) ON EACH labels(n)",
                    "CREATE LOOKUP INDEX is not supported. Tessel has no token-lookup index to create: label and "
                    "relationship-type lookup is always indexed automatically (`type_indices`), so a LOOKUP index "
                    "would be redundant. Run `SHOW INDEXES` to see what is installed."},
        DdlRefusal{"IndexOptions", {}, "CREATE INDEX FOR (n:Person) ON (n.a, n.b) OPTIONS {indexProvider: 'x'}",
                    "OPTIONS { ... } on CREATE INDEX is not supported: Tessel has no index providers or per-index "
                    "configuration to apply. Remove the OPTIONS block \u2014 `CREATE INDEX FOR (n:Person) ON (n.a, "
                    "n.b)` creates the index."}),
    [](const ::testing::TestParamInfo<DdlRefusal>& info) { return info.param.name; });

// Besides the text, the error must carry the violation as typed fields that a caller can read
// without parsing the message. Two nodes lack an email here, yet the property is expected once,
// because the fields describe the constraint and not each offending node.
TEST(SchemaDdlRefusal, KeepsTheStructuredViolationOfTheData) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  tessel::testing::run_writes(graph, {"CREATE (:Person {name: 'Cy'}), (:Person {name: 'Di'})"});
  const auto result = execute_mut(graph, "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS NOT NULL", ExecuteOptions{});
  ASSERT_FALSE(result.has_value());
  // The pointer is null if the error was turned into another alternative on its way out, for
  // example into plain text. The fatal check that follows stops the test before the pointer is
  // used.
  const auto* violation = result.error().get_if<error::variant::ConstraintCreationFailed>();
  ASSERT_NE(violation, nullptr) << result.error().message();
  EXPECT_EQ(violation->kind, "NOT NULL");
  EXPECT_EQ(violation->node_type, "Person");
  EXPECT_EQ(violation->properties, (std::vector<std::string>{"email"}));
  // The descriptor has the same form as the name under which an unnamed constraint on this
  // property is listed.
  EXPECT_EQ(violation->descriptor, "Person.email");
}

// Declaring a constraint checks the data already present; this test covers the other half, the
// check on writes that come afterwards.
TEST(DeclaredConstraints, AreEnforcedOnLaterWrites) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  // Both declarations are accepted because the emails in kPeople differ and the one since value is
  // an integer. The refusals below therefore come from the new data.
  tessel::testing::run_writes(graph, {"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.email IS UNIQUE",
                  "CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS :: INTEGER"});
  // Ann already holds ann@x, so this node would be the second with that email.
  EXPECT_FALSE(execute_mut(graph, "CREATE (:Person {name: 'Eve', email: 'ann@x'})", ExecuteOptions{}).has_value());
  // The new edge runs from Bob to Ann, against the direction of the existing one. The constraint
  // was declared on an undirected pattern and covers the edge either way; the text value for since
  // breaks INTEGER.
  EXPECT_FALSE(execute_mut(graph, "MATCH (a:Person {name: 'Ann'}), (b:Person {name: 'Bob'}) "
                                  "CREATE (b)-[:KNOWS {since: 'long ago'}]->(a)",
                           ExecuteOptions{})
                   .has_value());
  // The CREATE refused above is repeated once the constraint is gone, which ties the earlier
  // refusal to that constraint. The order matters, as the same CREATE before the DROP would be
  // refused again. The backticks are needed because the unnamed constraint is addressed by a
  // descriptor that contains a dot.
  tessel::testing::run_writes(graph, {"DROP CONSTRAINT `Person.email`", "CREATE (:Person {name: 'Eve', email: 'ann@x'})"});
}

// Writes a graph with several kinds of index and constraint to a file, loads it into a second
// graph, and requires the same listings, the same enforcement and the same names. The temporary
// directory is declared first, so it is destroyed last, after both graphs.
TEST(DeclaredSchema, SurvivesSaveAndLoad) {
  tessel::testing::TempDir dir;
  dir_graph::SharedGraph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  tessel::testing::run_writes(*graph, kPeople);
  tessel::testing::run_writes(*graph, {"CREATE INDEX FOR (n:Person) ON (n.name)", "CREATE RANGE INDEX FOR (n:Person) ON (n.age)",
                   "CREATE INDEX FOR (n:Person) ON (n.name, n.age)",
                   "CREATE CONSTRAINT by_email FOR (n:Person) REQUIRE n.email IS UNIQUE",
                   "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.name IS NOT NULL",
                   "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.age IS :: INTEGER",
                   "CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS NOT NULL"});
  // The listings taken before saving are the expected values for the loaded graph, so the test
  // need not repeat the rows as literals.
  const auto indexes = shown(*graph, kIndexes);
  const auto constraints = shown(*graph, kConstraints);
  // Equal listings would prove nothing if both were empty, so the sizes are fixed first. The index
  // on name gives one row, the range index on age gives two, PROPERTY and RANGE, and the composite
  // gives one: four in all. The four constraint statements give one row each.
  ASSERT_EQ(indexes.size(), 4u);
  ASSERT_EQ(constraints.size(), 4u);

  const auto path = dir / "schema.tsl";
  ASSERT_TRUE(io::save_graph_locked(graph, path).has_value());
  auto loaded = io::load_graph_default(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  // The reference points into the graph held by loaded, so loaded must stay alive for the rest of
  // the test.
  DirGraph& reopened = dir_graph::make_mut(*loaded);
  EXPECT_EQ(shown(reopened, kIndexes), indexes);
  EXPECT_EQ(shown(reopened, kConstraints), constraints);
  // Still enforced, and still addressable by name.
  EXPECT_FALSE(execute_mut(reopened, "CREATE (:Person {name: 'Eve', email: 'ann@x'})", ExecuteOptions{}).has_value());
  // The email is new and the age is absent, which a property type allows, so the missing name is
  // what breaks a constraint here. This shows that the unnamed NOT NULL was restored as well as
  // the named UNIQUE.
  EXPECT_FALSE(execute_mut(reopened, "CREATE (:Person {email: 'eve@x'})", ExecuteOptions{}).has_value());
  // The constraint is dropped by the name it was given, not by Person.email, so the name itself
  // must have been saved. Eve has a name and so meets the NOT NULL that remains.
  tessel::testing::run_writes(reopened, {"DROP CONSTRAINT by_email", "CREATE (:Person {name: 'Eve', email: 'ann@x'})"});
}

// A statement to run under a locked schema, with the full text of its refusal. It has no name
// field and the suite passes no name generator, so gtest numbers these cases, and PrintTo below
// shows the statement instead.
struct LockedCase {
  std::string statement;
  std::string failure;  // empty: admitted
};
void PrintTo(const LockedCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.statement); }

class LockedSchema : public ::testing::TestWithParam<LockedCase> {};

// Checks that the lock still allows new indexes and constraints, provided that the types and
// properties they name are already known to the graph.
TEST_P(LockedSchema, AdmitsOnlyRecordedTypesAndProperties) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  // Relationship types are declared through the connection-type metadata, which bulk loads record.
  dir_graph::record_graph_connection_endpoint_types(graph, "KNOWS", "Person", "Person", {});
  // The lock is set last, so that neither kPeople nor the KNOWS declaration is subject to it.
  // KNOWS has to be recorded before this point: the admitted relationship case depends on it, and
  // the refusal for LIKES names it as the declared type.
  dir_graph::set_graph_schema_locked(graph, true);
  const auto result = execute_mut(graph, GetParam().statement, ExecuteOptions{});
  if (GetParam().failure.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error().message();
  } else {
    // The fatal check guards the call to error(), which needs a failed result.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(failure_text(result.error()), GetParam().failure);
  }
}

// Prepares the same locked graph as the test above, here through ddl_fixture with an empty setup,
// which leaves just the kPeople data.
TEST_P(LockedSchema, AdmitsOrRefusesAlikeOnADiskRoot) {
  DirGraph graph = ddl_fixture({});
  dir_graph::record_graph_connection_endpoint_types(graph, "KNOWS", "Person", "Person", {});
  dir_graph::set_graph_schema_locked(graph, true);
  tessel::testing::expect_disk_write_as_in_memory(graph, GetParam().statement);
}

// The first three cases name things the locked graph knows, among them id, which counts as
// declared although kPeople never sets it. The last three each break one rule: an unknown node
// type, an unknown property on a known type, and an unknown relationship type.
INSTANTIATE_TEST_SUITE_P(
    Statements, LockedSchema,
    ::testing::Values(
        LockedCase{"CREATE INDEX FOR (n:Person) ON (n.email)", ""},
        LockedCase{"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.id IS NOT NULL", ""},
        LockedCase{"CREATE CONSTRAINT FOR ()-[r:KNOWS]-() REQUIRE r.since IS NOT NULL", ""},
        LockedCase{"CREATE INDEX FOR (n:Robot) ON (n.serial)",
                   "schema is locked and node type 'Robot' is not declared, so no index can be created on it. Unlock "
                   "the schema, or declare the type first."},
        LockedCase{"CREATE CONSTRAINT FOR (n:Person) REQUIRE n.height IS NOT NULL",
                   "schema is locked and property 'height' is not declared on node type 'Person', so it cannot be "
                   "constrained. Unlock the schema, or declare the property first."},
        LockedCase{"CREATE CONSTRAINT FOR ()-[r:LIKES]-() REQUIRE r.since IS NOT NULL",
                   "schema is locked and relationship type 'LIKES' is not declared, so no constraint can be declared "
                   "on it (declared: KNOWS). Unlock the schema, or declare the type first."}));

// Ontology declarations are listed from the installed store, not from data: the graph holds no
// nodes in this test, yet its classes and relationships appear.
TEST(ShowOntology, ListsTheStoreSettingThenClassesThenRelationships) {
  DirGraph graph = DirGraph::new_empty();
  const auto empty = statement::execute_read(graph, "SHOW ONTOLOGY", ExecuteOptions{});
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  // The columns are there even when no ontology is installed, so a reader of the result can rely
  // on its shape before any row exists.
  EXPECT_EQ(empty->columns.size(), 11u);
  EXPECT_TRUE(empty->rows.empty());

  ontology::OntologyStore store;
  // These two settings belong to the store as a whole and end up in the single store row, as
  // "closed_labels=true; enforcement=error".
  store.closed_labels = true;
  store.enforcement = ontology::Enforcement::Error;
  ontology::ClassDecl agent;
  agent.is_a = "Thing";
  agent.required_properties = {"name", "born"};
  agent.property_types = {{"born", "date"}};
  agent.enforcement = ontology::Enforcement::Warn;
  // The overrides are given with required first and are expected back as "abstract=warn,
  // required=error", after the class's own warn. The listing therefore does not depend on the
  // order in which they are written here.
  agent.enforcement_overrides = {{"required", ontology::Enforcement::Error}, {"abstract", ontology::Enforcement::Warn}};
  store.classes.emplace("Agent", agent);
  // A declaration left at its defaults shows how unset fields are rendered: a null parent, false,
  // empty brackets and braces, and an empty enforcement cell rather than null.
  store.classes.emplace("Thing", ontology::ClassDecl{});
  ontology::RelationshipDecl owns;
  owns.domain = "Agent";
  // The exemption lists keep the order given, Robot before Bot, unlike the overrides above, whose
  // keys come back in another order than written.
  owns.exempt = {{"domain", {"Robot", "Bot"}}, {"range", {"Thing"}}};
  store.relationships.emplace("OWNS", owns);
  // make_shared copies the local store, so the graph gets its own immutable ontology and later
  // changes to the local variable would not reach it.
  install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(store));
  EXPECT_EQ(shown(graph, "SHOW ONTOLOGY"),
            (std::vector<std::string>{
                "store | null | null | null | null | null | [] | {} | closed_labels=true; enforcement=error | null | null",
                "class | Agent | Thing | false | null | null | [name, born] | {born: \"date\"} | "
                "warn; abstract=warn, required=error | null | null",
                "class | Thing | null | false | null | null | [] | {} |  | null | null",
                "relationship | OWNS | null | null | Agent | null | [] | {} |  | domain: [Robot, Bot]; range: [Thing] | "
                "null"}));
}

TEST(OntologyEnforcementText, NamesWhatIsNotTheDefault) {
  using executor::schema_ddl::ontology_enforcement_text;
  // With nothing to report the result is nullopt and not an empty string. The remaining checks fix
  // the format: a level of 0 is left out even beside closed_labels, 1 reads warn, 2 reads error,
  // and closed_labels comes first when both are present.
  EXPECT_EQ(ontology_enforcement_text(0, false), std::nullopt);
  EXPECT_EQ(ontology_enforcement_text(1, false), "enforcement=warn");
  EXPECT_EQ(ontology_enforcement_text(0, true), "closed_labels=true");
  EXPECT_EQ(ontology_enforcement_text(2, true), "closed_labels=true; enforcement=error");
}

// Checks that the CALL procedures return the same kind of rows as the SHOW statements, cut down to
// the columns named after YIELD.
TEST(ListingProcedures, YieldTheShowColumnsTheCallAsksFor) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  // The relationship constraint is created before the node constraint, so that the expected order
  // below, Person.name and then c, cannot be mistaken for the order of creation.
  tessel::testing::run_writes(graph, {"CREATE RANGE INDEX FOR (n:Person) ON (n.age)",
                  "CREATE CONSTRAINT c FOR ()-[r:KNOWS]-() REQUIRE r.since IS :: INTEGER",
                  "CREATE CONSTRAINT FOR (n:Person) REQUIRE n.name IS UNIQUE"});
  // One range index accounts for both rows, just as it does in SHOW INDEXES.
  EXPECT_EQ(shown(graph, "CALL db.indexes() YIELD name, type RETURN name, type"),
            (std::vector<std::string>{"Person.age | PROPERTY", "Person.age | RANGE"}));
  // The alias t must be usable in RETURN in place of propertyType. That column is null for the
  // UNIQUE constraint, which declares no type.
  EXPECT_EQ(shown(graph, "CALL db.constraints() YIELD name, entityType, propertyType AS t RETURN name, entityType, t"),
            (std::vector<std::string>{"Person.name | NODE | null", "c | RELATIONSHIP | INTEGER"}));
}

// Calls the declaring function directly so that a deadline can be handed to it. The one KNOWS edge
// has a since value, so without the deadline no existing data would stand in the way of the
// constraint.
TEST(RelationshipConstraintDeclaration, StopsAtAnExpiredDeadlineAndInstallsNothing) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, kPeople);
  executor::QueryDeadline expired;
  // A moment one second in the past has expired before the scan begins, so the test needs no sleep
  // and does not depend on machine speed. It also explains the count of 0 relationships in the
  // expected text.
  expired.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const std::vector<std::string> properties{"since"};
  const auto declared =
      executor::schema_ddl::declare_relationship_constraint(graph, std::nullopt, "KNOWS", properties, expired);
  ASSERT_FALSE(declared.has_value());
  // The error is compared directly, without failure_text, because this function does not wrap its
  // text in an EngineError.
  EXPECT_EQ(declared.error(),
            "declaring a constraint on relationship type 'KNOWS' was interrupted after 0 relationships: the "
            "declaration is verified against the existing data, which is a scan of every relationship of the type. "
            "Nothing was installed. Raise the timeout, or declare the constraint before loading the data.");
  // The catalogue is asked directly whether the constraint exists, which backs the claim "Nothing
  // was installed" in the message.
  EXPECT_FALSE(graph_catalogue(graph).has_rel_not_null_constraint("KNOWS", "since"));
}

// Runs on an empty graph, because the list of procedures does not come from stored data.
TEST(ShowProcedures, YieldsTheAskedColumnsUnderTheirAliases) {
  const DirGraph graph = DirGraph::new_empty();
  const auto all = statement::execute_read(graph, "SHOW PROCEDURES", ExecuteOptions{});
  ASSERT_TRUE(all.has_value()) << all.error().message();
  // The plain form gives four columns. The refusal at the end of this test also names signature as
  // available, so that column has to be asked for with YIELD.
  EXPECT_EQ(all->columns, (std::vector<std::string>{"name", "description", "mode", "worksOnSystem"}));
  const auto some = statement::execute_read(graph, "SHOW PROCEDURES YIELD name AS n, mode", ExecuteOptions{});
  ASSERT_TRUE(some.has_value()) << some.error().message();
  EXPECT_EQ(some->columns, (std::vector<std::string>{"n", "mode"}));
  // YIELD narrows the columns and must not drop rows. Comparing with the full listing instead of a
  // fixed number keeps the test valid when procedures are added.
  EXPECT_EQ(some->rows.size(), all->rows.size());
  // An unknown column fails the whole statement instead of yielding nulls, and the message lists
  // the names that would be accepted.
  const auto unknown = statement::execute_read(graph, "SHOW PROCEDURES YIELD nom", ExecuteOptions{});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(failure_text(unknown.error()),
            "SHOW PROCEDURES does not yield 'nom'. Available: name, description, mode, worksOnSystem, signature");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
