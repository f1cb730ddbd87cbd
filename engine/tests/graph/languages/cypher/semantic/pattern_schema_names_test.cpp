/*
 * Plans statements against two code graphs, one with its schema locked, and checks that unknown
 * labels and property keys written in patterns are refused with the exact text and the matching
 * error kind. The suite builds both graphs once and each row picks one through its flag. The
 * expected texts are put together from a first sentence and shared endings that list the valid
 * names. A separate test plans on a graph that holds nothing, where even a locked schema has no
 * names to check against.
 */
#include <gtest/gtest.h>

#include <string>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Filled by position like the rows below, which write the flag out even when it is false.
struct NameCase {
  std::string label;
  std::string text;
  // Chooses the graph to plan on; the statement itself carries no sign of the lock.
  bool locked = false;
  // Leaves out the "Schema error: " prefix. Its opening words also decide which error kind the
  // test expects.
  std::string error;  // empty: the statement plans
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.text; }

// Holds one graph for each state of the lock, so no row has to switch the lock and put it back,
// and the result of a row does not depend on which ran before it.
class PatternSchemaNames : public ::testing::TestWithParam<NameCase> {
 protected:
  static void SetUpTestSuite() {
    unlocked_ = shared_code_graph();
    locked_ = shared_code_graph();
    // Only this handle's graph may be affected: rows such as `MATCH (n:Funtion) RETURN n` with the
    // flag off pass only while the other graph stays unlocked.
    dir_graph::set_graph_schema_locked(*locked_, true);
  }
  // The handles are static and would otherwise hold their graphs until the program exits.
  static void TearDownTestSuite() {
    unlocked_.reset();
    locked_.reset();
  }
  inline static dir_graph::SharedGraph unlocked_;
  inline static dir_graph::SharedGraph locked_;
};

// Planning only: the write statements are checked before anything could run them.
TEST_P(PatternSchemaNames, RefusesUnknownNamesWithTheExactText) {
  const NameCase& c = GetParam();
  const auto plan =
      planner::plan_statement(c.locked ? *locked_ : *unlocked_, c.text, planner::StatementOptions{}, false, std::nullopt);
  // Returns before the code below, which reads an error that a successful plan does not have.
  if (c.error.empty()) {
    EXPECT_TRUE(plan.has_value()) << plan.error().message();
    return;
  }
  // Has to stop the test on failure, since the error is read from here on.
  ASSERT_FALSE(plan.has_value());
  // The message follows the error kind's own prefix.
  EXPECT_EQ(plan.error().message(), "Schema error: " + c.error);
  // get_if yields null when the error is of another alternative, hence the assertion before the
  // pointer is used.
  const auto* schema = std::get_if<error::variant::Schema>(&plan.error().variant());
  ASSERT_NE(schema, nullptr);
  // Two kinds are told apart by the expected text: "Unknown node type 'Fle'..." calls for
  // UnknownNodeType and any other text for UnknownProperty. A row for a further kind of schema
  // error would need this choice extended.
  EXPECT_EQ(schema->kind, c.error.starts_with("Unknown node type") ? error::SchemaErrorKind::UnknownNodeType
                                                                   : error::SchemaErrorKind::UnknownProperty);
}

// Follows the first sentence, after the "Did you mean" hint if there is one. It does not name
// title, although a row below shows that key being accepted on a Function.
const std::string kFunctionProperties = "\n  Valid properties: id, lines, name";
// Ending of the label errors, which come up only in the rows planned on the locked graph.
const std::string kTypes = "\n  Valid types: Class, File, Function";
// Comes last, after the list of properties. It spells out the key 'nmae', so it fits only a row
// that misspells the key that way.
const std::string kNullNote =
    "\n  The value supplied for 'nmae' was null. If this key came from a data row rather than a typo, MERGE cannot "
    "key on null \u2014 filter the row or supply a value.";

// The lock matters differently by clause. `MATCH (n:Function {lnes: 1})` is refused even when
// unlocked, but `CREATE (:Function {nmae: 1})` is refused only when locked, since an open schema
// lets a write add a property. Unknown labels also need the lock. With alternative labels one
// match suffices for a key: `Class|Function {lines: 1}` passes because Function has lines. A hint
// appears only for a near name, so 'lnes' suggests 'lines' and 'zzzzzz' suggests nothing.
INSTANTIATE_TEST_SUITE_P(
    Planner, PatternSchemaNames,
    ::testing::Values(
        NameCase{"misspelt inline property", "MATCH (n:Function {lnes: 1}) RETURN n", false,
                 "Unknown property 'lnes' on Function. Did you mean 'lines'?" + kFunctionProperties},
        NameCase{"far from every property", "MATCH (n:Function {zzzzzz: 1}) RETURN n", false,
                 "Unknown property 'zzzzzz' on Function." + kFunctionProperties},
        NameCase{"the always present keys pass", "MATCH (n:Function {title: 'a', id: 'b', name: 'c'}) RETURN n", false, ""},
        NameCase{"an unrecorded type takes any key", "MATCH (n:Nope {zzz: 1}) RETURN n", false, ""},
        NameCase{"a node without a type is not checked", "MATCH (n {zzz: 1}) RETURN n", false, ""},
        NameCase{"relationship properties are not checked", "MATCH (a)-[r:CALLS {anything: 1}]->(b) RETURN a", false, ""},
        NameCase{"a pattern inside EXISTS is checked",
                 "MATCH (n:Function) WHERE EXISTS { (n)-[:CALLS]->(:Function {lnes: 1}) } RETURN n", false,
                 "Unknown property 'lnes' on Function. Did you mean 'lines'?" + kFunctionProperties},
        NameCase{"a pattern inside a COUNT subquery is checked",
                 "MATCH (n:Function) RETURN COUNT { (n)-[:CALLS]->(:Function {lnes: 1}) } AS c", false,
                 "Unknown property 'lnes' on Function. Did you mean 'lines'?" + kFunctionProperties},
        NameCase{"a pattern comprehension is checked",
                 "MATCH (n:Function) RETURN [(n)-[:CALLS]->(g:Function {lnes: 1}) | g.name] AS l", false,
                 "Unknown property 'lnes' on Function. Did you mean 'lines'?" + kFunctionProperties},
        NameCase{"an EXISTS under a CASE is checked",
                 "MATCH (n:Function) WITH n, CASE WHEN EXISTS { (n)-->(:Function {lnes: 1}) } THEN 1 END AS c "
                 "RETURN c",
                 false, "Unknown property 'lnes' on Function. Did you mean 'lines'?" + kFunctionProperties},
        NameCase{"a label in a COUNT subquery fails a locked schema",
                 "MATCH (n:Function) RETURN COUNT { (n)<-[:DEFINES]-(:Fle) } AS c", true,
                 "Unknown node type 'Fle'. Did you mean 'File'?" + kTypes},
        NameCase{"one alternative label knowing the key is enough", "MATCH (n:Class|Function {lines: 1}) RETURN n", false, ""},
        NameCase{"an unknown label passes an unlocked schema", "MATCH (n:Funtion) RETURN n", false, ""},
        NameCase{"an unknown label fails a locked schema", "MATCH (n:Funtion) RETURN n", true,
                 "Unknown node type 'Funtion'. Did you mean 'Function'?" + kTypes},
        NameCase{"an unknown alternative label fails a locked schema", "MATCH (n:Function|Klass) RETURN n", true,
                 "Unknown node type 'Klass'. Did you mean 'Class'?" + kTypes},
        NameCase{"an OPTIONAL MATCH label is checked", "MATCH (n:Function) OPTIONAL MATCH (n)<-[:DEFINES]-(f:Fle) RETURN f",
                 true, "Unknown node type 'Fle'. Did you mean 'File'?" + kTypes},
        NameCase{"a UNION arm is checked", "MATCH (n:Class) RETURN n.name AS x UNION MATCH (n:Function {lnes: 2}) RETURN n.name AS x",
                 false, "Unknown property 'lnes' on Function. Did you mean 'lines'?" + kFunctionProperties},
        NameCase{"CREATE of a new property passes an unlocked schema", "CREATE (:Function {nmae: 1})", false, ""},
        NameCase{"CREATE of an unknown property fails a locked schema", "CREATE (:Function {nmae: 1})", true,
                 "Unknown property 'nmae' on Function. Did you mean 'name'?" + kFunctionProperties},
        NameCase{"CREATE in a FOREACH fails a locked schema", "FOREACH (x IN [1] | CREATE (:Function {nmae: x}))", true,
                 "Unknown property 'nmae' on Function. Did you mean 'name'?" + kFunctionProperties},
        NameCase{"a null value explains MERGE keys", "MERGE (:Function {nmae: null})", true,
                 "Unknown property 'nmae' on Function. Did you mean 'name'?" + kFunctionProperties + kNullNote}),
    [](const auto& info) { return case_name(info.param.label); });

// Uses both an unknown label and an unknown key, so neither check may fire when the graph records
// no types.
TEST(PatternSchemaNamesOnAnEmptyGraph, ChecksNothing) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // Locked on purpose: on an unlocked schema the unknown label would pass anyway and the test
  // would show nothing about the empty graph.
  dir_graph::set_graph_schema_locked(graph, true);
  const auto plan = planner::plan_statement(graph, "MATCH (n:Nope {x: 1}) RETURN n", planner::StatementOptions{}, false,
                                            std::nullopt);
  EXPECT_TRUE(plan.has_value()) << plan.error().message();
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
