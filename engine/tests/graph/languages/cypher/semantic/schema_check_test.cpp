/*
 * Plans statements on a code graph and compares the list of warnings that comes with each plan,
 * word for word and in order. A table covers the wording for each clause and the cases that must
 * stay silent. The tests after it change what the check depends on: a graph with no types, a
 * locked schema that turns a warning into a refusal, properties written by an earlier statement,
 * and a plan cache. Those tests fetch their own graph handles, because several of them lock or
 * write to the graph.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Plans with an empty parameter set and without setting a plan cache, so a caller sees the
// findings of a fresh check. The result is handed back whole because some tests want the warnings
// and others the error.
std::expected<planner::PlannedQuery, error::EngineError> plan(const DirGraph& graph, std::string_view text) {
  // Static because the options keep only a pointer to the parameters, and this way the pointer
  // stays valid after the call returns.
  static const param::QueryParams kNoParams;
  planner::StatementOptions options;
  options.params = &kNoParams;
  return planner::plan_statement(graph, text, options, false, std::nullopt);
}

// ---- the warnings the schema check gives, with their exact texts and in their order ----

struct WarningCase {
  // Turned into the test's name by case_name, so it has to differ from the other labels once
  // converted.
  std::string label;
  std::string text;
  // Complete and in order; an empty list means the statement must plan without a single warning.
  std::vector<std::string> warnings;
};

// Prints the statement for a failing row, since gtest has no readable form of its own for this
// struct.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.text; }

// One graph serves every row. That is sound because plan takes it as const and no row runs its
// statement, not even those that contain SET or CREATE.
class SchemaCheckWarnings : public ::testing::TestWithParam<WarningCase> {
 protected:
  // The schema stays unlocked here. Under a lock, rows such as `WHERE f.lnes > 3` would be refused
  // and there would be no list of warnings to compare.
  static void SetUpTestSuite() { graph_ = shared_code_graph_with_endpoints(); }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

// Compares whole vectors, so an extra warning, a repeated one or two in the wrong order fail just
// as a wrong word does.
TEST_P(SchemaCheckWarnings, GivesEachFindingOnceInItsPlace) {
  const auto planned = plan(*graph_, GetParam().text);
  // The list is reached through the plan, so a refused statement must end the test before the next
  // line.
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  EXPECT_EQ(*planned->warnings, GetParam().warnings);
}

// Expected once even where two MATCH clauses name Functon. The wording says MATCH also when the
// label sits in a COUNT subquery of a WITH.
const std::string kLabel = "MATCH references unknown node label 'Functon' \u2014 the graph has no such type, so this "
                           "pattern returns no rows. Did you mean 'Function'?";
// Holds only where CALS is the sole type of a relationship that must be walked. `[:CALLS|CALS]`
// can still match through CALLS, and `[:NOPE*0..2]` can still return its zero-length path, so
// those rows carry other texts.
const std::string kNoCallsRows = "MATCH references unknown relationship type 'CALS' \u2014 the graph has no such edge "
                                 "type, so this pattern returns no rows. Did you mean 'CALLS'?";
// The direction is read along the arrow, not from left to right:
// `(c:Class)<-[:HAS_METHOD]-(f:Function)` starts with Class in the text but runs from Function to
// Class, so it gets the same message as `(f:Function)-[:HAS_METHOD]->(c:Class)`.
const std::string kHasMethodReversed =
    "MATCH traverses 'HAS_METHOD' as Function \u2192 Class, but every 'HAS_METHOD' relationship runs Class \u2192 "
    "Function \u2014 this pattern matches no edges. Reverse the arrow?";
// Given for `*` with no maximum, as in `[:CALLS*]`; the rows with `*1..2` and `*0..2` expect no
// such warning.
const std::string kCeiling =
    "Variable-length pattern without an upper bound (`*` or `*N..`) stops at the default ceiling of 10 hops, so "
    "longer paths are not returned. Write an explicit maximum (`*1..N`) to search deeper.";
// Used wherever the read ends up in a RETURN value, also below a CASE, a map, a subscript or a
// list comprehension. Three reads of f.lnes in one RETURN still give it once.
const std::string kLnesReturned =
    "RETURN projects property 'lnes' which no Function node has \u2014 every value will be null. Did you mean 'lines'?";
// Fits a comparison that decides the row by itself: null > 3 is null, and WHERE drops such a row.
// With `OR f.name = 'x'` beside it, or inside a CASE, rows can survive, so the text there says
// only that the value is null.
const std::string kLnesWhere = "WHERE references property 'lnes' which no Function node has \u2014 the comparison is "
                               "null (always false), so this filters out every row. Did you mean 'lines'?";

// A read is reported at its first place: with f.lnes in both the WITH and the ORDER BY, only the
// WITH is named. A write in the same statement silences it, be it SET, a map added with +=, a SET
// inside FOREACH, or a CREATE of another Function holding the key. In the last row the WHERE
// warning leads although Functon stands earlier in the text, because findings are ordered by kind
// before place. Variables without a single known type, as in `(f:Function:Class)`, are left alone.
INSTANTIATE_TEST_SUITE_P(
    Planner, SchemaCheckWarnings,
    ::testing::Values(
        WarningCase{"a statement the graph knows", "MATCH (f:Function)-[:CALLS]->(g) WHERE f.lines > 3 RETURN g.name",
                    {}},
        WarningCase{"an unknown label once per statement",
                    "MATCH (a:Functon) MATCH (b:Functon) RETURN a, b", {kLabel}},
        WarningCase{"a label alternation with one known label", "MATCH (a:Function|Functon) RETURN a", {}},
        WarningCase{"an unknown relationship type", "MATCH (a:Function)-[:CALS]->(b) RETURN b", {kNoCallsRows}},
        WarningCase{"an unknown alternative beside a known one", "MATCH (a)-[:CALLS|CALS]->(b) RETURN b",
                    {"MATCH references unknown relationship type 'CALS' \u2014 the graph has no such edge type, so "
                     "that branch matches no edges; the pattern can still return rows via 'CALLS'. Did you mean "
                     "'CALLS'?"}},
        WarningCase{"an unknown type that may stay at its start", "MATCH (a)-[:NOPE*0..2]->(b) RETURN b",
                    {"MATCH references unknown relationship type 'NOPE' \u2014 the graph has no such edge type, so no "
                     "relationship matches; the pattern can still return its zero-length path."}},
        WarningCase{"an arrow against every relationship", "MATCH (f:Function)-[:HAS_METHOD]->(c:Class) RETURN c",
                    {kHasMethodReversed}},
        WarningCase{"the same arrow written backwards", "MATCH (c:Class)<-[:HAS_METHOD]-(f:Function) RETURN c",
                    {kHasMethodReversed}},
        WarningCase{"an endpoint typed by an earlier MATCH",
                    "MATCH (c:Class) MATCH (f:Function)-[:HAS_METHOD]->(c) RETURN f", {kHasMethodReversed}},
        WarningCase{"an undirected or variable-length hop is not judged",
                    "MATCH (f:Function)-[:HAS_METHOD]-(c:Class), (g:Function)-[:HAS_METHOD*1..2]->(d:Class) RETURN c",
                    {}},
        WarningCase{"an arrow in an existence test",
                    "MATCH (f:Function) WHERE NOT EXISTS { (f)-[:HAS_METHOD]->(:Class) } RETURN f.name",
                    {kHasMethodReversed}},
        WarningCase{"an unknown type in a COUNT subquery",
                    "MATCH (f:Function) RETURN COUNT { (f)-[:CALS]->() } AS n", {kNoCallsRows}},
        WarningCase{"an unknown type in a returned existence test",
                    "MATCH (f:Function) RETURN EXISTS { (f)-[:CALS]->() } AS e", {kNoCallsRows}},
        WarningCase{"an arrow in a pattern comprehension",
                    "MATCH (f:Function) RETURN [(f)-[:HAS_METHOD]->(c:Class) | c.name] AS m", {kHasMethodReversed}},
        WarningCase{"an existence test under a CASE",
                    "MATCH (f:Function) WHERE CASE WHEN EXISTS { (f)-[:CALS]->() } THEN true ELSE false END "
                    "RETURN f.name",
                    {kNoCallsRows}},
        WarningCase{"an unknown label in a WITH's COUNT subquery",
                    "MATCH (f) WITH f, COUNT { (f)-->(:Functon) } AS n RETURN n", {kLabel}},
        WarningCase{"a comparison with an unknown property", "MATCH (f:Function) WHERE f.lnes > 3 RETURN f.name",
                    {kLnesWhere}},
        WarningCase{"an unknown property beside an OR", "MATCH (f:Function) WHERE f.lnes > 3 OR f.name = 'x' RETURN f.name",
                    {"WHERE references property 'lnes' which no Function node has \u2014 its value is null on every "
                     "row. Did you mean 'lines'?"}},
        WarningCase{"a null test of an unknown property", "MATCH (f:Function) WHERE f.lnes IS NULL RETURN f.name",
                    {"WHERE tests property 'lnes', which no Function node has, for null \u2014 the test is true on "
                     "every row, so it filters out nothing. Did you mean 'lines'?"}},
        WarningCase{"a FILTER clause", "MATCH (f:Function) FILTER f.lnes = 3 RETURN f.name",
                    {"FILTER references property 'lnes' which no Function node has \u2014 the comparison is null "
                     "(always false), so this filters out every row. Did you mean 'lines'?"}},
        WarningCase{"projections and sort keys",
                    "MATCH (f:Function) WITH f, f.lnes AS l RETURN f.size ORDER BY f.lnes",
                    {"WITH projects property 'lnes' which no Function node has \u2014 every value will be null. Did "
                     "you mean 'lines'?",
                     "RETURN projects property 'size' which no Function node has \u2014 every value will be null."}},
        WarningCase{"a property read under a CASE", "MATCH (f:Function) RETURN CASE WHEN f.name = 'x' THEN f.lnes END",
                    {kLnesReturned}},
        WarningCase{"a property read in a map, a subscript and a slice",
                    "MATCH (f:Function) RETURN {l: f.lnes} AS m, f.lnes[0] AS i, f.lnes[1..] AS s", {kLnesReturned}},
        WarningCase{"a property read as a comprehension's list",
                    "MATCH (f:Function) RETURN [x IN f.lnes | x] AS l", {kLnesReturned}},
        WarningCase{"a comprehension's own name is not the row's", "MATCH (f:Function) RETURN [f IN [1] | f.lnes] AS l",
                    {}},
        WarningCase{"a property read under a CASE in a WHERE",
                    "MATCH (f:Function) WHERE CASE WHEN f.name = 'x' THEN f.lnes END = 3 RETURN f.name",
                    {"WHERE references property 'lnes' which no Function node has \u2014 its value is null on every "
                     "row. Did you mean 'lines'?"}},
        WarningCase{"an ORDER BY key", "MATCH (f:Function) RETURN f.name ORDER BY f.lnes",
                    {"ORDER BY sorts on property 'lnes' which no Function node has \u2014 every key is null, so the "
                     "sort does nothing. Did you mean 'lines'?"}},
        WarningCase{"a property the statement writes", "MATCH (f:Function) SET f.lnes = 1 RETURN f.lnes", {}},
        WarningCase{"a whole-map write", "MATCH (f:Function) SET f += {lnes: 1} RETURN f.lnes", {}},
        WarningCase{"a property written in a FOREACH body",
                    "MATCH (f:Function) FOREACH (x IN [1] | SET f.lnes = x) WITH f RETURN f.lnes", {}},
        WarningCase{"a property a created node of the type holds",
                    "MATCH (f:Function) CREATE (g:Function {lnes: 1}) RETURN f.lnes", {}},
        WarningCase{"engine-owned names", "MATCH (f:Function) RETURN f.id, f.title, f.type", {}},
        WarningCase{"a variable of two labels is not typed", "MATCH (f:Function:Class) RETURN f.lnes", {}},
        WarningCase{"an unbounded variable-length relationship", "MATCH (a)-[:CALLS*]->(b) RETURN b", {kCeiling}},
        WarningCase{"property references first, then labels, types, arrows and the ceiling",
                    "MATCH (a:Functon)-[:CALS]->(b:Function) WHERE b.lnes = 1 "
                    "MATCH (f:Function)-[:HAS_METHOD]->(c:Class)-[*]->(d) RETURN b",
                    {kLnesWhere, kLabel, kNoCallsRows, kHasMethodReversed, kCeiling}}),
    [](const auto& info) { return case_name(info.param.label); });

// On a graph that records no type at all, only the ceiling is ever reported.
TEST(SchemaCheck, AGraphWithoutTypesOnlyWarnsOfTheCeiling) {
  // The handle is kept in a variable of its own so that the graph outlives the reference taken
  // from it.
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_held;
  // Packs four possible findings into one statement: the label Foo, the type BAR, the property x
  // and the missing upper bound.
  const auto planned = plan(graph, "MATCH (a:Foo)-[:BAR*]->(b) WHERE a.x = 1 RETURN b");
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  // Equality with a list of one also shows that the first three stay silent, not merely that the
  // ceiling is present.
  EXPECT_EQ(*planned->warnings, std::vector<std::string>{kCeiling});
}

// Under a locked schema the property reference refuses the statement, naming the properties the type records.
TEST(SchemaCheck, ALockedSchemaRefusesAnUnknownPropertyRead) {
  // Uses a handle of its own because the test switches the lock on and off again.
  const dir_graph::SharedGraph graph_held = shared_code_graph_with_endpoints();
  DirGraph& graph = *graph_held;
  dir_graph::set_graph_schema_locked(graph, true);
  // Built from the graph's own metadata instead of being spelled out, so the expected message
  // follows whatever properties the fixture records for Function.
  std::string recorded;
  // Puts a comma before each name but the first: an empty string takes "a" as it is, then becomes
  // "a, b". The message must list the names in the order this loop meets them.
  for (const auto& [name, dtype] : graph_node_type_metadata(graph)->at("Function"))
    recorded += (recorded.empty() ? "" : ", ") + name;
  // The same statement is planned under both states of the lock, so the lock alone accounts for
  // the different outcome.
  const auto planned = plan(graph, "MATCH (f:Function) WHERE f.lnes > 3 RETURN f.name");
  // Guards the read of the error that follows.
  ASSERT_FALSE(planned.has_value());
  EXPECT_EQ(planned.error().message(),
            "Schema error: Unknown property 'lnes' on Function, referenced in WHERE. Did you mean 'lines'?\n  Valid properties: " +
                recorded + "\n  (the schema is locked \u2014 call unlock_schema() to make this a warning instead)");
  // The same read is only a warning once the schema is unlocked.
  dir_graph::set_graph_schema_locked(graph, false);
  // Checks only that planning succeeds; the wording of the unlocked warning is covered by the
  // table above.
  EXPECT_TRUE(plan(graph, "MATCH (f:Function) WHERE f.lnes > 3 RETURN f.name").has_value());
}

// A property first written by SET (alone, from a map, or by MERGE's SET) is one the type's nodes hold: reading it
// gives no warning, and the statement that wrote it is what a saved file's metadata then lists.
TEST(SchemaCheck, APropertyWrittenBySetIsKnownToLaterReads) {
  // Each form of write gets a graph of its own. With a shared one, the first SET would make
  // summary known and the other three would pass whatever they did.
  for (const char* write : {"MATCH (n:Skill {name: 'a'}) SET n.summary = 'text'",
                            "MATCH (n:Skill {name: 'a'}) SET n += {summary: 'text'}",
                            "MERGE (n:Skill {name: 'a'}) SET n += {summary: 'text'}",
                            "MERGE (n:Skill {name: 'a'}) ON MATCH SET n.summary = 'text'"}) {
    const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
    DirGraph& graph = *graph_held;
    // Creates the node with a name and nothing else, so summary can become known only through the
    // write under test. The node must also exist beforehand for the MATCH forms to find something
    // and for ON MATCH SET to run at all.
    ASSERT_TRUE(write::execute_mut(graph, "CREATE (:Skill {name: 'a'})", ExecuteOptions{}).has_value());
    const auto written = write::execute_mut(graph, write, ExecuteOptions{});
    // A failed write would otherwise show up further down as a puzzling warning.
    ASSERT_TRUE(written.has_value()) << written.error().message();
    // A separate statement on purpose. A read in the statement that does the SET is exempt anyway,
    // as the table shows, and would say nothing about what the graph remembers.
    const auto planned = plan(graph, "MATCH (n:Skill) RETURN n.summary");
    ASSERT_TRUE(planned.has_value()) << planned.error().message();
    // front() on an empty vector is undefined, but the streamed part is evaluated only when the
    // expectation fails, and then there is a first warning to show.
    EXPECT_TRUE(planned->warnings->empty()) << write << ": " << planned->warnings->front();
    // Looks at the record itself, since an absent warning alone would not show that the property
    // was stored under the type.
    EXPECT_TRUE(graph_node_type_metadata(graph)->at("Skill").contains("summary")) << write;
    // A property nothing wrote still warns.
    const auto unwritten = plan(graph, "MATCH (n:Skill) RETURN n.sumary");
    // This misspelt read is the counterpart of the empty list above: had the check skipped Skill
    // altogether, that list would be empty too, but this one would not hold a warning.
    ASSERT_TRUE(unwritten.has_value()) << unwritten.error().message();
    EXPECT_EQ(unwritten->warnings->size(), 1u) << write;
  }
}

// A warning about data is given again on every run: the statement is not kept in the plan cache.
TEST(SchemaCheck, APropertyWarningKeepsTheStatementOutOfThePlanCache) {
  const dir_graph::SharedGraph graph_held = shared_code_graph_with_endpoints();
  const DirGraph& graph = *graph_held;
  static const param::QueryParams kNoParams;
  // Declared outside both loops so that the second run of a statement meets what the first one
  // left behind.
  planner::PlanCaches caches;
  planner::StatementOptions options;
  options.params = &kNoParams;
  // The options hold a pointer, so the caches must live as long as the options are used.
  options.plan_caches = &caches;
  // One statement warns about a property and the other about a label; the two are treated
  // differently by the cache.
  for (const char* text : {"MATCH (f:Function) WHERE f.lnes > 3 RETURN f.name", "MATCH (a:Functon) RETURN a"}) {
    for (int run = 0; run < 2; ++run) {
      // Called directly because the plan helper above sets no caches.
      const auto planned = planner::plan_query_cached(graph, text, options, false);
      ASSERT_TRUE(planned.has_value()) << planned.error().message();
      // Has to hold on both runs, so the label statement must bring its warning along when it is
      // served from the cache.
      EXPECT_EQ(planned->warnings->size(), 1u) << text;
    }
  }
  // Two plans of the property statement, one of the label statement, whose second run came from the cache.
  EXPECT_EQ(caches.planned(), 3u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
