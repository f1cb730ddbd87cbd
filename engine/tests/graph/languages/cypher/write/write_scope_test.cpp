/*
 * Runs statements under a write scope, a set of node types a write may touch, and checks which are
 * allowed and which are refused. Data writes are judged by the graph picture and schema changes by
 * a picture of indexes, constraints and change capture; an allowed statement must change its
 * picture and a refused one must not. A relationship is in scope when at least one of its endpoint
 * types is. Both groups start from a fresh code graph for each run and are repeated through the
 * disk-root comparison.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/schema_listing.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"
#include "write_test_support.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using dir_graph::WriteScope;
using statement::ExecuteOptions;
using testing::picture;

// Two files, one importing the other, and two functions, f in a.py calling g.
dir_graph::DirGraph code_graph() {
  // The relationships cover the three situations a scope of Function can meet: IMPORTS joins two
  // Files and has no endpoint in scope, CONTAINS runs from a File to a Function and has one, and
  // CALLS has both.
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(
      graph,
      "CREATE (a:File {id: 'a', name: 'a.py'})-[:IMPORTS]->(:File {id: 'b', name: 'b.py'}), "
      "(a)-[:CONTAINS]->(f:Function {id: 'f', name: 'f'})-[:CALLS]->(:Function {id: 'g', name: 'g'})",
      ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return graph;
}

// What schema statements and setup procedures change: the listed indexes and constraints, and whether change
// capture is on.
std::string schema_picture(const dir_graph::DirGraph& graph) {
  // Names are enough to see an index or constraint appear or vanish, which is what the statements
  // under test do. The result is only ever compared with another picture of the same graph.
  std::string out;
  for (const auto& index : dir_graph::list_indexes(graph)) out += "index " + index.name + "\n";
  for (const auto& constraint : dir_graph::list_constraints(graph)) out += "constraint " + constraint.name + "\n";
  // A null log is taken to mean that capture is off.
  if (dir_graph::graph_cdc_log(graph) != nullptr) out += "capture on\n";
  return out;
}

// Scope entries are node types; relationship types are never listed in it, but judged through
// their endpoints.
const WriteScope kFunctions{"Function"};
const std::string kFileRefused =
    "Cypher execution error: write scope violation: node type 'File' is not in the allowed write set (Function)";
// Both endpoints are File, so the text is the same whichever way the pattern is written, as in
// (b)<-[:IMPORTS]-(a).
const std::string kImportsRefused =
    "Cypher execution error: write scope violation: relationship 'IMPORTS' connects 'File' to 'File' and neither "
    "endpoint type is in the allowed write set (Function)";

struct ScopeCase {
  std::string name;
  // No value means no restriction, whereas a present but empty set refuses every node type and is
  // listed as ().
  std::optional<WriteScope> scope;
  std::string statement;
  // Empty when the statement is allowed.
  std::string refusal;
};
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

class WriteScopes : public ::testing::TestWithParam<ScopeCase> {};

// One body serves both outcomes, and the empty or filled refusal text of the case picks the
// branch.
TEST_P(WriteScopes, AllowOrRefuseTheWriteAndARefusalChangesNothing) {
  const ScopeCase& c = GetParam();
  dir_graph::DirGraph graph = code_graph();
  const std::string before = picture(graph);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{}, c.scope);
  if (c.refusal.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // Without this check an allowed case whose MATCH found nothing would pass without having
    // tested a write.
    EXPECT_NE(picture(graph), before) << "an allowed statement was meant to write";
    return;
  }
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  // Compared whole: unlike the cases of the other write tests, these carry the error prefix
  // themselves.
  EXPECT_EQ(result.error().message(), c.refusal);
  EXPECT_EQ(picture(graph), before);
}

// The scope goes along as the fourth argument, so both storage forms are held to the same set.
TEST_P(WriteScopes, AllowOrRefuseAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(code_graph(), GetParam().statement, ExecuteOptions{},
                                                  GetParam().scope);
}

// Where a refused statement first does something allowed, that part must be undone too: Function h
// is created before File c is refused, g is deleted before b is refused, and FOREACH makes a
// Function before its first File. The listing case shows byte order: B (0x42) sorts before a
// (0x61), and a before ab. The MERGE of IMPORTS carries {via: 'x'} because a plain IMPORTS from a
// to b exists and would match, leaving nothing to create. The REMOVE cases for a label and for
// r.line are refused although code_graph() sets neither.
INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, WriteScopes,
    ::testing::Values(
        ScopeCase{"NoScopeAllowsEveryType", std::nullopt,
                  "MATCH (a:File {id: 'a'}), (b:File {id: 'b'}) CREATE (a)-[:USES]->(b), (:Module)", ""},
        ScopeCase{"CreateOfANodeInScope", kFunctions, "CREATE (:Function {id: 'h'})", ""},
        ScopeCase{"CreateOfANodeOutOfScope", kFunctions, "CREATE (:Function {id: 'h'}), (:File {id: 'c'})",
                  kFileRefused},
        ScopeCase{"CreateOfARelationshipWithOneEndpointInScope", kFunctions,
                  "MATCH (f:Function {id: 'f'}), (a:File {id: 'a'}) CREATE (f)-[:DEFINED_IN]->(a)", ""},
        ScopeCase{"CreateOfARelationshipWithNoEndpointInScope", kFunctions,
                  "MATCH (a:File {id: 'a'}), (b:File {id: 'b'}) CREATE (b)<-[:IMPORTS]-(a)", kImportsRefused},
        ScopeCase{"EmptyScopeRefusesEveryNode", WriteScope{}, "CREATE (:Function {id: 'h'})",
                  "Cypher execution error: write scope violation: node type 'Function' is not in the allowed "
                  "write set ()"},
        ScopeCase{"ListingIsSortedByBytes", WriteScope{"b", "a", "ab", "B"}, "CREATE (:Function {id: 'h'})",
                  "Cypher execution error: write scope violation: node type 'Function' is not in the allowed "
                  "write set (B, a, ab, b)"},
        ScopeCase{"TypesCompareExactly", WriteScope{"function"}, "MATCH (f:Function {id: 'f'}) SET f.x = 1",
                  "Cypher execution error: write scope violation: node type 'Function' is not in the allowed "
                  "write set (function)"},
        ScopeCase{"SetOfANodePropertyInScope", kFunctions, "MATCH (f:Function) SET f.x = 1", ""},
        ScopeCase{"SetOfANodePropertyOutOfScope", kFunctions,
                  "MATCH (f:Function {id: 'f'}) SET f.x = 1 WITH f MATCH (a:File {id: 'a'}) SET a.x = 1",
                  kFileRefused},
        ScopeCase{"SetOfAMapOutOfScope", kFunctions, "MATCH (a:File {id: 'a'}) SET a += {x: 1}", kFileRefused},
        ScopeCase{"SetOfALabelOutOfScope", kFunctions, "MATCH (a:File {id: 'a'}) SET a:Entry", kFileRefused},
        ScopeCase{"SetOfARelationshipPropertyWithOneEndpointInScope", kFunctions,
                  "MATCH (:File)-[r:CONTAINS]->(:Function) SET r.line = 3", ""},
        ScopeCase{"SetOfARelationshipPropertyWithNoEndpointInScope", kFunctions,
                  "MATCH ()-[r:IMPORTS]->() SET r.line = 3", kImportsRefused},
        ScopeCase{"RemoveOfAPropertyOutOfScope", kFunctions, "MATCH (a:File {id: 'a'}) REMOVE a.name", kFileRefused},
        ScopeCase{"RemoveOfALabelOutOfScope", kFunctions, "MATCH (a:File {id: 'a'}) REMOVE a:Entry", kFileRefused},
        ScopeCase{"RemoveOfARelationshipPropertyOutOfScope", kFunctions, "MATCH ()-[r:IMPORTS]->() REMOVE r.line",
                  kImportsRefused},
        ScopeCase{"DeleteOfANodeInScopeTakesItsRelationships", kFunctions,
                  "MATCH (f:Function {id: 'f'}) DETACH DELETE f", ""},
        ScopeCase{"DeleteOfANodeOutOfScope", kFunctions,
                  "MATCH (g:Function {id: 'g'}) DETACH DELETE g WITH 1 AS one MATCH (b:File {id: 'b'}) "
                  "DETACH DELETE b",
                  kFileRefused},
        ScopeCase{"DeleteOfARelationshipOutOfScope", kFunctions, "MATCH ()-[r:IMPORTS]->() DELETE r",
                  kImportsRefused},
        ScopeCase{"MergeCreatingANodeOutOfScope", kFunctions, "MERGE (:File {id: 'c'})", kFileRefused},
        ScopeCase{"MergeCreatingARelationshipOutOfScope", kFunctions,
                  "MATCH (a:File {id: 'a'}), (b:File {id: 'b'}) MERGE (b)<-[:IMPORTS {via: 'x'}]-(a)",
                  kImportsRefused},
        ScopeCase{"ForeachCreatingANodeOutOfScope", kFunctions,
                  "FOREACH (i IN [1, 2] | CREATE (:Function {n: i}) CREATE (:File {n: i}))",
                  kFileRefused},
        ScopeCase{"TableProcedureOnANodeInScope", kFunctions,
                  "CALL table.upsert({type: 'Function', id: 'f', property: 'params', key: 'k', row: {k: 1}}) "
                  "YIELD rows RETURN rows",
                  ""},
        ScopeCase{"TableProcedureOnANodeOutOfScope", kFunctions,
                  "CALL table.upsert({type: 'File', id: 'a', property: 'owners', key: 'k', row: {k: 1}}) "
                  "YIELD rows RETURN rows",
                  kFileRefused}),
    [](const auto& info) { return info.param.name; });

// Schema statements and setup procedures change what every later write and read of the graph sees, so a scope
// holds them to the types it names. The setup of the graph before each case runs unscoped.
struct SchemaScopeCase {
  std::string name;
  // Empty when code_graph() alone is enough. It runs without a scope because several setups, such
  // as an index on File, would themselves be refused under kFunctions.
  std::string setup;
  std::string statement;
  // Empty when the statement is allowed.
  std::string refusal;
};
void PrintTo(const SchemaScopeCase& c, std::ostream* os) { *os << c.name; }

class SchemaWriteScopes : public ::testing::TestWithParam<SchemaScopeCase> {};

// The scope is fixed to kFunctions for this group, so a case has no scope field.
TEST_P(SchemaWriteScopes, AllowOrRefuseTheChangeAndARefusalChangesNothing) {
  const SchemaScopeCase& c = GetParam();
  dir_graph::DirGraph graph = code_graph();
  if (!c.setup.empty()) {
    const auto set_up = execute_mut(graph, c.setup, ExecuteOptions{});
    ASSERT_TRUE(set_up.has_value()) << set_up.error().message();
  }
  // Taken after the setup, so that the index, constraint or capture the setup made counts as the
  // starting state. A refused DROP must leave it listed.
  const std::string before = schema_picture(graph);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{}, kFunctions);
  if (c.refusal.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // Catches an allowed statement that succeeds without effect, such as a drop that removed
    // nothing.
    EXPECT_NE(schema_picture(graph), before) << "an allowed statement was meant to change the schema";
    return;
  }
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  EXPECT_EQ(result.error().message(), c.refusal);
  EXPECT_EQ(schema_picture(graph), before);
}

// Differs from kImportsRefused because a constraint is about a relationship type as a whole, not
// one relationship between two given nodes.
const std::string kRelationshipTypeRefused =
    "Cypher execution error: write scope violation: relationship type 'IMPORTS' has no endpoint type in the allowed "
    "write set (Function)";

// The setup is applied to the in-memory graph before it is handed over, so only the statement
// under test is compared between the two storage forms.
TEST_P(SchemaWriteScopes, AllowOrRefuseAlikeOnADiskRoot) {
  dir_graph::DirGraph graph = code_graph();
  if (!GetParam().setup.empty()) {
    const auto set_up = execute_mut(graph, GetParam().setup, ExecuteOptions{});
    ASSERT_TRUE(set_up.has_value()) << set_up.error().message();
  }
  tessel::testing::expect_disk_write_as_in_memory(graph, GetParam().statement, ExecuteOptions{},
                                                  kFunctions);
}

// DROP by name has to lead back to the type concerned. File.name is the name an unnamed index on
// File gets, but owner and line_type say nothing of their type, so the refusal must come from what
// the constraint covers. USES occurs nowhere in the graph, so it has no endpoint type that could
// be in scope and is refused. Change capture belongs to no node type, so enabling and disabling
// are both refused under a scope; the case that disables it first enables it in its unscoped
// setup, which puts capture on in the picture taken before.
INSTANTIATE_TEST_SUITE_P(
    EachSchemaStatement, SchemaWriteScopes,
    ::testing::Values(
        SchemaScopeCase{"CreateIndexInScope", "", "CREATE INDEX FOR (n:Function) ON (n.name)", ""},
        SchemaScopeCase{"CreateIndexOutOfScope", "", "CREATE INDEX FOR (n:File) ON (n.name)", kFileRefused},
        SchemaScopeCase{"CreateCompositeIndexOutOfScope", "", "CREATE INDEX FOR (n:File) ON (n.name, n.id)",
                        kFileRefused},
        SchemaScopeCase{"CreateRangeIndexOutOfScope", "", "CREATE RANGE INDEX FOR (n:File) ON (n.name)",
                        kFileRefused},
        SchemaScopeCase{"DropIndexByDescriptorOutOfScope", "CREATE INDEX FOR (n:File) ON (n.name)",
                        "DROP INDEX FOR (n:File) ON (n.name)", kFileRefused},
        SchemaScopeCase{"DropIndexByNameOutOfScope", "CREATE INDEX FOR (n:File) ON (n.name)",
                        "DROP INDEX File.name", kFileRefused},
        SchemaScopeCase{"DropIndexByNameInScope", "CREATE INDEX FOR (n:Function) ON (n.name)",
                        "DROP INDEX Function.name", ""},
        SchemaScopeCase{"CreateNodeConstraintInScope", "",
                        "CREATE CONSTRAINT FOR (n:Function) REQUIRE n.name IS UNIQUE", ""},
        SchemaScopeCase{"CreateNodeConstraintOutOfScope", "", "CREATE CONSTRAINT FOR (n:File) REQUIRE n.name IS UNIQUE",
                        kFileRefused},
        SchemaScopeCase{"CreateRelationshipConstraintWithNoEndpointInScope", "",
                        "CREATE CONSTRAINT FOR ()-[r:IMPORTS]-() REQUIRE r.line IS :: INTEGER",
                        kRelationshipTypeRefused},
        SchemaScopeCase{"CreateRelationshipConstraintOnATypeNeverSeen", "",
                        "CREATE CONSTRAINT FOR ()-[r:USES]-() REQUIRE r.line IS NOT NULL",
                        "Cypher execution error: write scope violation: relationship type 'USES' has no endpoint "
                        "type in the allowed write set (Function)"},
        SchemaScopeCase{"DropNodeConstraintOutOfScope", "CREATE CONSTRAINT owner FOR (n:File) REQUIRE n.name IS UNIQUE",
                        "DROP CONSTRAINT owner", kFileRefused},
        SchemaScopeCase{"DropRelationshipConstraintWithNoEndpointInScope",
                        "CREATE CONSTRAINT line_type FOR ()-[r:IMPORTS]-() REQUIRE r.line IS :: INTEGER",
                        "DROP CONSTRAINT line_type", kRelationshipTypeRefused},
        SchemaScopeCase{"ChangeCaptureSwitchedOn", "", "CALL db.cdc.enable() YIELD enabled RETURN enabled",
                        "Cypher execution error: write scope violation: procedure 'db.cdc.enable' changes the whole "
                        "graph, not only nodes of the allowed write set (Function)"},
        SchemaScopeCase{"ChangeCaptureSwitchedOff", "CALL db.cdc.enable() YIELD enabled RETURN enabled",
                        "CALL db.cdc.disable() YIELD enabled RETURN enabled",
                        "Cypher execution error: write scope violation: procedure 'db.cdc.disable' changes the whole "
                        "graph, not only nodes of the allowed write set (Function)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
