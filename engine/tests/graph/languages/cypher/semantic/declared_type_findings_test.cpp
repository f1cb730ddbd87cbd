/*
 * Plans statements against a code graph with declared property types and checks the warnings for
 * conditions that those types make impossible. The table cases share one graph, built once for the
 * suite, and each compares the complete warning list of its plan, so a missing, extra or reordered
 * warning fails. The tests after the table build graphs of their own: one locks the schema, which
 * turns some warnings into a refusal, and one declares no types. All of them plan through one
 * helper with the same three parameters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The map is a function static because the planning options keep only its address, so it has to
// outlive each call. It holds one value each of three classes, and `word` has the same text as the
// literal 'ten', so those two warnings differ only in how they name the operand.
const param::QueryParams& finding_params() {
  static const param::QueryParams params{{"flag", Value::boolean(true)}, {"word", Value::string("ten")},
                                         {"count", Value::int64(3)}};
  return params;
}

// The code graph with declared property types: Function records `lines` (a DDL INTEGER), `born` and `tag`
// (typed by the node schema as "date" and "str", which also says "str" for `lines`: the constraint wins),
// Class records `size` (a DDL INTEGER). A constraint on `nope`, which Function does not record, declares
// nothing.
dir_graph::SharedGraph declared_graph() {
  dir_graph::SharedGraph graph_handle = shared_code_graph_with_endpoints();
  DirGraph& graph = *graph_handle;
  // Recording `born` and `tag` here matters: a property that the type does not record gets the
  // finding about a missing property instead, as the `nope` case shows.
  dir_graph::merge_node_type_metadata(graph, "Function", {{"born", "date"}, {"tag", "str"}});
  dir_graph::merge_node_type_metadata(graph, "Class", {{"size", "int"}});
  dir_graph::graph_catalogue_for_write(graph).declare_property_type_constraint("Function", "lines", schema::PropertyType::Integer);
  dir_graph::graph_catalogue_for_write(graph).declare_property_type_constraint("Function", "nope", schema::PropertyType::Integer);
  dir_graph::graph_catalogue_for_write(graph).declare_property_type_constraint("Class", "size", schema::PropertyType::Integer);
  schema::SchemaDefinition definition;
  definition.node_schemas["Function"].field_types = {{"born", "date"}, {"tag", "str"}, {"lines", "str"}};
  const auto defined = schema::define_schema(graph, std::move(definition), true);
  // An ASSERT cannot stand here, because it returns without a value and this function must return
  // the graph. A failed definition is therefore reported and the build goes on.
  EXPECT_TRUE(defined.has_value()) << defined.error().message();
  return graph_handle;
}

// The result is returned unopened, so a caller can check either the warnings of a plan or the
// error of a refused statement.
std::expected<planner::PlannedQuery, error::EngineError> plan_with_findings_params(const DirGraph& graph,
                                                                                   std::string_view text) {
  planner::StatementOptions options;
  options.params = &finding_params();
  return planner::plan_statement(graph, text, options, false, std::nullopt);
}

// An empty `warnings` list is a check in its own right: the statement must plan with no warning of
// any kind, not merely without a type finding.
struct FindingCase {
  std::string label;
  std::string text;
  std::vector<std::string> warnings;
};

void PrintTo(const FindingCase& c, std::ostream* out) { *out << c.text; }

// Every case plans against the same graph, so no case may change it. The helper takes it as const,
// and the test that locks the schema builds its own.
class DeclaredTypeFindings : public ::testing::TestWithParam<FindingCase> {
 protected:
  static void SetUpTestSuite() { graph_ = declared_graph(); }
  // Releasing the handle here lets go of the graph when the suite ends instead of leaving it to
  // static destruction at exit.
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

// The lists are compared whole and in order, so a condition written twice must give one entry, and
// two different findings must come out in the order of the statement.
TEST_P(DeclaredTypeFindings, ReportEachImpossibleConditionOnce) {
  const auto planned = plan_with_findings_params(*graph_, GetParam().text);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  EXPECT_EQ(*planned->warnings, GetParam().warnings);
}

// Equality and ordering need different endings. A cross-type `=` is false where the property is
// present, while a cross-type `<` or `>` is null, so its message speaks of every row.
const std::string kNeverEqual = "cross-type values are never equal, so this filters out every row that has the property.";
const std::string kOrdering = "a cross-type ordering comparison is null in openCypher, so this filters out every row.";
// This opening ends with the dash and a space, so an ending can be appended directly. It fits only
// the literal 'ten'; the case with `$word` spells out its own opening.
const std::string kLinesText = "WHERE compares Function.lines (declared INTEGER) with a STRING literal 'ten' \u2014 ";

INSTANTIATE_TEST_SUITE_P(
    Planner, DeclaredTypeFindings,
    ::testing::Values(
        FindingCase{"an integer against a text", "MATCH (f:Function) WHERE f.lines = 'ten' RETURN f.name",
                    {kLinesText + kNeverEqual}},
        FindingCase{"a literal on the left moves right and keeps its operator",
                    "MATCH (f:Function) WHERE 'ten' <> f.lines RETURN f.name",
                    {kLinesText + "this matches every row that has the property (cross-type values are never equal)."}},
        FindingCase{"an ordering against a bound parameter", "MATCH (f:Function) WHERE f.lines > $flag RETURN f.name",
                    {"WHERE compares Function.lines (declared INTEGER) with a BOOLEAN parameter $flag (true) \u2014 " +
                     kOrdering}},
        FindingCase{"a parameter of the property's class", "MATCH (f:Function) WHERE f.lines < $count RETURN f.name", {}},
        FindingCase{"a float against an integer", "MATCH (f:Function) WHERE f.lines = 2.5 RETURN f.name", {}},
        FindingCase{"a long text is cut at forty characters",
                    "MATCH (f:Function) WHERE f.lines = 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH' RETURN f.name",
                    {"WHERE compares Function.lines (declared INTEGER) with a STRING literal "
                     "'abcdefghijklmnopqrstuvwxyz0123456789ABCD\u2026' \u2014 " +
                     kNeverEqual}},
        FindingCase{"a text predicate on an integer", "MATCH (f:Function) WHERE f.lines STARTS WITH '4' RETURN f.name",
                    {"WHERE applies STARTS WITH to Function.lines (declared INTEGER) \u2014 string predicates only "
                     "match STRING values, so this filters out every row."}},
        FindingCase{"a regular expression on an integer", "MATCH (f:Function) WHERE f.lines =~ '4.*' RETURN f.name",
                    {"WHERE applies =~ to Function.lines (declared INTEGER) \u2014 string predicates only match "
                     "STRING values, so this filters out every row."}},
        FindingCase{"only the left operand of a text predicate", "MATCH (f:Function) WHERE '4' STARTS WITH f.lines "
                                                                  "RETURN f.name",
                    {}},
        FindingCase{"a FILTER on a schema-defined date", "MATCH (f:Function) FILTER f.born CONTAINS '2' RETURN f.name",
                    {"FILTER applies CONTAINS to Function.born (schema-defined date) \u2014 string predicates only "
                     "match STRING values, so this filters out every row."}},
        FindingCase{"a text may spell a date", "MATCH (f:Function) WHERE f.born = '2024-01-31' RETURN f.name", {}},
        FindingCase{"IN without a value of the class", "MATCH (f:Function) WHERE f.lines IN ['a', 'b'] RETURN f.name",
                    {"WHERE tests Function.lines (declared INTEGER) with IN against a list holding no INTEGER value "
                     "\u2014 cross-type values are never equal, so this filters out every row."}},
        FindingCase{"IN with one value of the class", "MATCH (f:Function) WHERE f.lines IN ['a', 1] RETURN f.name", {}},
        FindingCase{"IN over an empty list or a null", "MATCH (f:Function) WHERE f.lines IN [] OR f.lines IN [null, 'a'] "
                                                       "RETURN f.name",
                    {}},
        FindingCase{"two declared properties of other classes",
                    "MATCH (f:Function), (c:Class) WHERE f.tag = c.size RETURN f.name",
                    {"WHERE compares Function.tag (schema-defined str) with Class.size (declared INTEGER) \u2014 "
                     "cross-type values are never equal, so this filters out every row that has both properties."}},
        FindingCase{"engine-owned names are never typed",
                    "MATCH (f:Function) WHERE f.id = 1 AND f.name = 2 AND f.title < 3 AND f.type = 4 RETURN f.name", {}},
        FindingCase{"a constraint on a property the type does not record",
                    "MATCH (f:Function) WHERE f.nope = 'x' RETURN f.name",
                    {"WHERE references property 'nope' which no Function node has \u2014 the comparison is null "
                     "(always false), so this filters out every row."}},
        FindingCase{"the same condition twice, and under NOT and OR",
                    "MATCH (f:Function) WHERE f.lines = 'ten' OR NOT f.lines = 'ten' WITH f WHERE f.lines = $word "
                    "RETURN f.name",
                    {kLinesText + kNeverEqual,
                     "WHERE compares Function.lines (declared INTEGER) with a STRING parameter $word ('ten') \u2014 " +
                         kNeverEqual}},
        FindingCase{"a variable of two labels is not typed",
                    "MATCH (f:Function:Class) WHERE f.lines = 'ten' RETURN f.name", {}}),
    [](const auto& info) { return case_name(info.param.label); });

// Under a locked schema a finding whose every type is a DDL constraint refuses the statement; one that rests on
// the node schema stays a warning.
TEST(DeclaredTypeFindingsLocked, RefuseOnlyWhatConstraintsDeclare) {
  // Locking changes the graph, so this test takes a fresh one and leaves the suite's shared graph
  // alone.
  const dir_graph::SharedGraph graph_handle = declared_graph();
  DirGraph& graph = *graph_handle;
  dir_graph::set_graph_schema_locked(graph, true);
  // The node schema also types `lines`, as "str", but the constraint wins, so this finding rests
  // on the constraint alone and the statement is refused.
  const auto refused = plan_with_findings_params(graph, "MATCH (f:Function) WHERE f.lines = 'ten' RETURN f.name");
  ASSERT_FALSE(refused.has_value());
  // The refusal carries the same finding text as the warning on an unlocked graph, with the error
  // class in front and the way to unlock behind it.
  EXPECT_EQ(refused.error().message(),
            "Schema error: " + kLinesText + kNeverEqual +
                "\n  (the schema is locked \u2014 call unlock_schema() to make this a warning instead)");
  // `born` is typed only by the node schema, so the same lock leaves this finding as a single
  // warning and the statement still plans.
  const auto soft = plan_with_findings_params(graph, "MATCH (f:Function) WHERE f.born CONTAINS '2' RETURN f.name");
  ASSERT_TRUE(soft.has_value()) << soft.error().message();
  EXPECT_EQ(soft->warnings->size(), 1u);
  // Only one side, Class.size, has a constraint; Function.tag gets its type from the node schema.
  // One such side is enough to keep the statement from being refused.
  const auto mixed = plan_with_findings_params(graph, "MATCH (f:Function), (c:Class) WHERE f.tag = c.size RETURN f.name");
  EXPECT_TRUE(mixed.has_value());
}

// A graph that declares no type gives no finding, however the condition is written.
TEST(DeclaredTypeFindingsLocked, NeedADeclaration) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph_with_endpoints();
  const DirGraph& graph = *graph_handle;
  // The same statement gives a warning on the declared graph, so the empty list here comes from
  // the absent declarations and not from the way the condition is written.
  const auto planned = plan_with_findings_params(graph, "MATCH (f:Function) WHERE f.lines = 'ten' RETURN f.name");
  ASSERT_TRUE(planned.has_value());
  // The list is dereferenced even when nothing was found, so a plan must carry one that is empty,
  // not a null pointer.
  EXPECT_TRUE(planned->warnings->empty());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
