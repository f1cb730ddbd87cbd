/*
 * Runs Cypher statements against small graphs and compares rows, warnings and error texts with
 * written-out expectations, covering how an ontology is declared, shown and cleared and how stored
 * data is judged against it. Writing statements go through write::execute_mut, mostly by way of
 * run and written, while audits and read-backs use answer. people_graph stores its data before it
 * declares, because the audits need data that already breaks the rules. The longer lists of cases
 * sit in tables walked by parameterised fixtures; a few tests call C++ functions directly to reach
 * deadlines, percentages and the structured refusal report.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/languages/cypher/procedures/ontology_audit.hpp"
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"
#include "graph/languages/cypher/procedures/rule_procedures.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "procedure_test_support.hpp"
#include "support/disk_write_differential.hpp"

// A namespace of its own: the unity batch this file joins holds other tests' helpers of the same short names.
namespace tessel::graph::languages::cypher::procedures::testing::ontology_statements {
namespace {

using cypher::testing::case_name;
using statement::testing::B;
using statement::testing::F;
using statement::testing::kNull;
using statement::testing::L;

// The rows of a writing statement as the read tests show them, or "error: <message>".
std::vector<std::string> written(DirGraph& graph, std::string_view text) {
  // The statement changes the graph passed in, so its effects stay for the next call on the same
  // graph. Putting "error: " before the message makes a refusal a one-row answer, which can be
  // compared with execution_error's text in the same way as ordinary rows.
  const auto result = write::execute_mut(graph, text, statement::ExecuteOptions{});
  if (!result) return {"error: " + result.error().message()};
  return statement::testing::shown_rows(*result);
}

// Runs a statement that must succeed.
void run(DirGraph& graph, std::string_view text) {
  // ASSERT needs a function returning void, which is why the graph builders, which return a
  // handle, leave the check to this helper. A failed ASSERT ends this helper alone: the failure is
  // recorded with the statement's text and the caller carries on with its next line.
  const auto result = write::execute_mut(graph, text, statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << text << ": " << result.error().message();
}

// Joins the cells of one expected row with " | ", the separator that the scorecard cases also add
// by hand. A row of a single column is written as the bare cell, as in S("p2").
std::string row(std::initializer_list<std::string> cells) { return statement::testing::cells(cells); }

// People and organisations (creation order):
//   Person p1 {name, age 30}, Person p2 {age 'old', no name}, Employee e1 {name, age 40} (is_a Person),
//   Org o1, Org o2.
//   WORKS_AT  e1 -> o1 {since 2020}, e1 -> o2 {since 2021}, p1 -> o1 {} and o1 -> o2 {since 'x'}: o1 is no
//             Person (domain), p1 -> o1 lacks since, o1 -> o2's since is no integer but Org is exempt; p2 holds
//             none (required) and e1 two (maximum 1).
//   PARENT_OF p1 -> p2 without the declared inverse CHILD_OF.
//   SIBLING_OF p1 -> e1, e1 -> p1, p2 -> p1: the last has no reverse.
//   PART_OF   p1 -> p2 -> e1 without p1 -> e1.
constexpr std::string_view kPeopleOntology =
    "CALL db.ontology.declare({classes: {"
    "  Person: {required_properties: ['name'], property_types: {age: 'integer'}},"
    "  Employee: {is_a: 'Person'}, Org: {}},"
    " relationships: {"
    "  WORKS_AT: {domain: 'Person', range: 'Org', required: true, required_properties: ['since'],"
    "             property_types: {since: 'integer'}, cardinality: {min: 1, max: 1},"
    "             exempt: {property_types: ['Org']}},"
    "  PARENT_OF: {inverse_name: 'CHILD_OF', inverse_enforced: true},"
    "  SIBLING_OF: {symmetric: true}, PART_OF: {transitive: true}}}) YIELD declared RETURN declared";

// The returned handle owns the graph, so a caller has to keep it for as long as it uses a DirGraph
// reference taken from it.
dir_graph::SharedGraph people_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  run(graph,
      "CREATE (p1:Person {id: 'p1', name: 'Ann', age: 30}), (p2:Person {id: 'p2', age: 'old'}), "
      "(e1:Employee {id: 'e1', name: 'Eve', age: 40}), (o1:Org {id: 'o1', name: 'Acme'}), "
      "(o2:Org {id: 'o2', name: 'Bolt'}), "
      "(e1)-[:WORKS_AT {since: 2020}]->(o1), (e1)-[:WORKS_AT {since: 2021}]->(o2), (p1)-[:WORKS_AT]->(o1), "
      "(o1)-[:WORKS_AT {since: 'x'}]->(o2), (p1)-[:PARENT_OF]->(p2), "
      "(p1)-[:SIBLING_OF]->(e1), (e1)-[:SIBLING_OF]->(p1), (p2)-[:SIBLING_OF]->(p1), "
      "(p1)-[:PART_OF]->(p2), (p2)-[:PART_OF]->(e1)");
  // The document names no enforcement, so its rules count as advisory, the severity the scorecard
  // rows show. That is what lets it be accepted over data that already breaks it; at error level
  // the stored violations would refuse the declaration and the audits would have nothing to read.
  run(graph, kPeopleOntology);
  return graph_handle;
}

// One table entry: label turns into the test's name, text is what is run and rows is the exact
// answer in order. StoredDataAudit uses the same type but gives text and rows a meaning of its
// own, described at that fixture.
struct OntologyCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print a failing
// parameter, so it must stay in the same namespace as OntologyCase.
void PrintTo(const OntologyCase& c, std::ostream* out) { *out << c.text; }

// The graph builder is a template argument, so people_graph has to be defined above this line. The
// base supplies graph_, on which the cases run.
class DeclaredChecks : public SharedGraphTest<OntologyCase, people_graph> {};

// The vectors are compared element by element, so a case also fixes the order of its rows:
// cardinality_violation must give p2 of the domain class Person before e1 of its descendant
// Employee.
TEST_P(DeclaredChecks, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Gives the first six cells of a scorecard row; the caller adds the null test of the partition
// columns. The total is the number of things checked: the four WORKS_AT edges for domain, range
// and the property checks, but the three Person or Employee nodes for required and cardinality. So
// cardinality, broken by p2 and e1, is 2 of 3, or 66.7. An exempted finding is counted apart: o1
// -> o2 with since 'x' gives violations 0, exempted 1 and 0.0 percent.
std::string audit(const char* rule, const char* severity, std::int64_t violations, std::int64_t exempted,
                  std::int64_t total, const char* pct) {
  return row({S(rule), S(severity), I(violations), I(exempted), I(total), F(pct)});
}

// Expected answers over people_graph. Partitioning by domain_class splits the violations but keeps
// the rule's total: cardinality's 2 of 3 becomes Employee 1 of 3 (e1) and Person 1 of 3 (p2), both
// 33.3. A rule without counted violations keeps one row with a null class, which is why range and
// the wholly exempted property_types still appear. Partitioning by property also lists a covered
// property with 0 findings. Changing one node or edge in people_graph shifts several totals here.
const std::vector<OntologyCase> kDeclaredCases = {
    {"a domain widens to the declared descendants",
     "CALL type_domain_violation() YIELD source, target, rule RETURN source.id, target.id, rule",
     {row({S("o1"), S("o2"), S("WORKS_AT.domain")})}},
    {"a range every edge keeps", "CALL type_range_violation() YIELD source, target RETURN source", {}},
    {"a required edge over the domain and its descendants",
     "CALL missing_required_edge() YIELD node, rule RETURN node.id, rule", {row({S("p2"), S("WORKS_AT.required")})}},
    {"cardinality runs the domain class, then its descendants",
     "CALL cardinality_violation() YIELD node, count, rule RETURN node.id, count, rule",
     {row({S("p2"), I(0), S("WORKS_AT.cardinality")}), row({S("e1"), I(2), S("WORKS_AT.cardinality")})}},
    {"inverse rows come before symmetric ones, by declaration name",
     "CALL inverse_violation() YIELD a, b, rule RETURN a.id, b.id, rule",
     {row({S("p1"), S("p2"), S("PARENT_OF.inverse")}), row({S("p2"), S("p1"), S("SIBLING_OF.symmetric")})}},
    {"a stored closure missing its shortcut",
     "CALL transitivity_violation() YIELD a, b, c, rule RETURN a.id, b.id, c.id, rule",
     {row({S("p1"), S("p2"), S("e1"), S("PART_OF.transitive")})}},
    {"given parameters take the parametrised road even with an ontology",
     "CALL inverse_violation({rel_a: 'SIBLING_OF', rel_b: 'SIBLING_OF'}) YIELD a, b, rule RETURN a.id, rule",
     {row({S("p2"), S("SIBLING_OF")})}},
    {"the parameter-less domain form needs both its columns",
     "CALL type_domain_violation() YIELD source RETURN source",
     {execution_error("CALL type_domain_violation: must YIELD 'target'. Got [\"source\"].")}},
    {"node property findings name the declaring class",
     "CALL node_property_violation() YIELD class, check, node, property, properties "
     "RETURN class, check, node.id, property, properties",
     {row({S("Person"), S("required_properties"), S("p2"), S("name"), L({S("name")})}),
      row({S("Person"), S("property_types"), S("p2"), S("age"), L({S("age")})})}},
    {"node property findings yielding only the node", "CALL node_property_violation() YIELD node RETURN node.id",
     {S("p2"), S("p2")}},
    {"edge property findings list exempt edges too",
     "CALL edge_property_violation() YIELD relationship, check, source, target, property, exempt "
     "RETURN relationship, check, source.id, target.id, property, exempt",
     {row({S("WORKS_AT"), S("required_properties"), S("p1"), S("o1"), S("since"), B(false)}),
      row({S("WORKS_AT"), S("property_types"), S("o1"), S("o2"), S("since"), B(true)})}},
    {"the listings take no parameters", "CALL edge_property_violation({x: 1}) YIELD exempt RETURN exempt",
     {execution_error("CALL edge_property_violation takes no parameters \u2014 it lists the flagged edges of every "
                      "declaration carrying required_properties or property_types.")}},
    {"the scorecard: relationship checks, then class checks",
     "CALL ontology_audit() YIELD rule, severity, violations, exempted, total, pct, domain_class, property "
     "RETURN rule, severity, violations, exempted, total, pct, domain_class IS NULL AND property IS NULL",
     {audit("PARENT_OF.inverse", "advisory", 1, 0, 1, "100.0") + " | " + B(true),
      audit("PART_OF.transitive", "advisory", 1, 0, 2, "50.0") + " | " + B(true),
      audit("SIBLING_OF.symmetric", "advisory", 1, 0, 3, "33.3") + " | " + B(true),
      audit("WORKS_AT.domain", "advisory", 1, 0, 4, "25.0") + " | " + B(true),
      audit("WORKS_AT.range", "advisory", 0, 0, 4, "0.0") + " | " + B(true),
      audit("WORKS_AT.required", "advisory", 1, 0, 3, "33.3") + " | " + B(true),
      audit("WORKS_AT.required_properties", "advisory", 1, 0, 4, "25.0") + " | " + B(true),
      audit("WORKS_AT.property_types", "advisory", 0, 1, 4, "0.0") + " | " + B(true),
      audit("WORKS_AT.cardinality", "advisory", 2, 0, 3, "66.7") + " | " + B(true),
      audit("Person.required_properties", "advisory", 1, 0, 3, "33.3") + " | " + B(true),
      audit("Person.property_types", "advisory", 1, 0, 3, "33.3") + " | " + B(true)}},
    {"by domain class, blamed nodes by type in name order; a clean rule keeps its one row",
     "CALL ontology_audit({by: 'domain_class'}) YIELD rule, domain_class, violations, pct "
     "WHERE rule STARTS WITH 'WORKS_AT' RETURN rule, domain_class, violations, pct",
     {row({S("WORKS_AT.domain"), S("Org"), I(1), F("25.0")}), row({S("WORKS_AT.range"), kNull, I(0), F("0.0")}),
      row({S("WORKS_AT.required"), S("Person"), I(1), F("33.3")}),
      row({S("WORKS_AT.required_properties"), S("Person"), I(1), F("25.0")}),
      row({S("WORKS_AT.property_types"), kNull, I(0), F("0.0")}),
      row({S("WORKS_AT.cardinality"), S("Employee"), I(1), F("33.3")}),
      row({S("WORKS_AT.cardinality"), S("Person"), I(1), F("33.3")})}},
    {"by property, every covered property, exempt rows left out",
     "CALL ontology_audit({by: 'property'}) YIELD rule, property, violations WHERE property IS NOT NULL "
     "RETURN rule, property, violations",
     {row({S("WORKS_AT.required_properties"), S("since"), I(1)}), row({S("WORKS_AT.property_types"), S("since"), I(0)}),
      row({S("Person.required_properties"), S("name"), I(1)}), row({S("Person.property_types"), S("age"), I(1)})}},
    {"a partition value is case-sensitive", "CALL ontology_audit({by: 'Property'}) YIELD rule RETURN rule",
     {execution_error("CALL ontology_audit(): invalid 'by' value 'Property'. Valid values: domain_class, "
                      "property.")}},
    {"a partition value of another kind is shown", "CALL ontology_audit({by: 3}) YIELD rule RETURN rule",
     {execution_error("CALL ontology_audit(): invalid 'by' value '3'. Valid values: domain_class, property.")}},
    {"the audit names an unknown parameter", "CALL ontology_audit({mode: 'x'}) YIELD rule RETURN rule",
     {execution_error("CALL ontology_audit(): unknown parameter 'mode'. The only accepted parameter is {by: "
                      "'domain_class' | 'property'}.")}},
};

// GoogleTest accepts letters, digits and underscores in a parameter's name and needs the names
// within a suite to differ, so labels must still be distinct after case_name has turned them into
// names.
INSTANTIATE_TEST_SUITE_P(Statements, DeclaredChecks, ::testing::ValuesIn(kDeclaredCases),
                         [](const auto& info) { return case_name(info.param.label); });

// Every scan of the ontology forms keeps to the statement's deadline and cancel flag: a late or cancelled call
// answers that, never the rows found so far.
struct LateCall {
  // Serves as the procedure's name and, unchanged, as the test's name, so it has to be a valid
  // GoogleTest name.
  std::string name;
  // The columns to yield. They must be enough for the form to be accepted, or the call would end
  // in a column error before any scan: type_domain_violation, for one, refuses when target is not
  // among them.
  std::vector<std::string> columns;
};

void PrintTo(const LateCall& c, std::ostream* out) { *out << c.name; }

class OntologyScans : public ::testing::TestWithParam<LateCall> {};

// Calls run_rule_procedure directly instead of running a statement, so that the test can set the
// executor's deadline and cancel flag by hand. The same call is made three times: unhindered,
// cancelled and late.
TEST_P(OntologyScans, StopForACancelledOrLateStatement) {
  const dir_graph::SharedGraph graph_handle = people_graph();
  const DirGraph& graph = *graph_handle;
  std::vector<YieldItem> items;
  for (const std::string& column : GetParam().columns) items.push_back({column, {}});
  executor::CypherExecutor ex;
  ex.graph = &graph;
  // Captures by reference, so a later call sees whatever ex.deadline holds at that moment.
  const auto call = [&] { return run_rule_procedure(ex, GetParam().name, {}, items); };
  const ProcedureRows unchecked = call();
  ASSERT_TRUE(unchecked.has_value()) << unchecked.error();
  // A form that finds nothing would prove little about dropped rows. With rows known to be there,
  // the errors expected below show that the call gives up its findings instead of returning them.
  ASSERT_FALSE(unchecked->empty());
  // The flag is already set when the call starts, so the result does not depend on timing or on a
  // second thread.
  ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  const ProcedureRows cancelled = call();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), executor::kQueryCancelledText);
  // The flag has to go before the deadline is tried; the expired deadline is then the one reason
  // left to stop, and the timeout text cannot be hidden by the cancellation text.
  ex.deadline.cancel_flag.reset();
  // A deadline one second in the past has expired before the first row is looked at, so the test
  // need not wait. The steady clock keeps it in the past even if the system time is changed.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const ProcedureRows late = call();
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), executor::kQueryTimedOutText);
}

// type_range_violation is not listed because people_graph keeps that rule, and an empty answer
// would fail the non-empty check in the test. A new entry needs at least one finding in that
// graph.
INSTANTIATE_TEST_SUITE_P(EveryForm, OntologyScans,
                         ::testing::Values(LateCall{"ontology_audit", {"rule"}},
                                           LateCall{"node_property_violation", {"node"}},
                                           LateCall{"edge_property_violation", {"source"}},
                                           LateCall{"type_domain_violation", {"source", "target"}},
                                           LateCall{"missing_required_edge", {"node"}},
                                           LateCall{"cardinality_violation", {"node", "count"}},
                                           LateCall{"inverse_violation", {"a", "b"}},
                                           LateCall{"transitivity_violation", {"a", "b", "c"}}),
                         [](const auto& info) { return info.param.name; });

// Without a declaration the listings refuse, after their parameters, and the rule forms take the parametrised
// road.
dir_graph::SharedGraph undeclared_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // A live node makes sure the refusals come from the absent declaration and not from an empty
  // graph.
  run(graph, "CREATE (:Person {id: 'p1'})");
  return graph_handle;
}

// Reuses the case type of DeclaredChecks over a graph without a declaration, so the same calls can
// be seen to answer differently.
class UndeclaredChecks : public SharedGraphTest<OntologyCase, undeclared_graph> {};

TEST_P(UndeclaredChecks, Refuse) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Pairs of cases fix the order of the checks: ontology_audit() reports the absent ontology, but
// ontology_audit({mode: 1}) reports the unknown parameter although the ontology is absent as well.
// inverse_violation does not mention an ontology; it falls back to its parametrised form and asks
// for rel_a. Showing an undeclared ontology is no error: it answers one row with a null document,
// unlocked, at advisory.
const std::vector<OntologyCase> kUndeclaredCases = {
    {"the audit", "CALL ontology_audit() YIELD rule RETURN rule",
     {execution_error("ontology_audit: no ontology declared \u2014 declare one with CALL db.ontology.declare({...})")}},
    {"the audit judges its parameters first", "CALL ontology_audit({mode: 1}) YIELD rule RETURN rule",
     {execution_error("CALL ontology_audit(): unknown parameter 'mode'. The only accepted parameter is {by: "
                      "'domain_class' | 'property'}.")}},
    {"node property findings", "CALL node_property_violation() YIELD node RETURN node",
     {execution_error("node_property_violation: no ontology declared \u2014 declare one with CALL db.ontology.declare({...})")}},
    {"node property findings judge parameters first", "CALL node_property_violation({a: 1}) YIELD node RETURN node",
     {execution_error("CALL node_property_violation takes no parameters \u2014 it reads class declarations.")}},
    {"edge property findings", "CALL edge_property_violation() YIELD exempt RETURN exempt",
     {execution_error("edge_property_violation: no ontology declared \u2014 declare one with CALL db.ontology.declare({...})")}},
    {"a rule without parameters", "CALL inverse_violation() YIELD a, b RETURN a",
     {execution_error("CALL inverse_violation: missing required parameter 'rel_a'. Use map syntax \u2014 e.g. CALL "
                      "inverse_violation({rel_a: 'X'}). Accepted parameters \u2014 required: [rel_a, rel_b].")}},
    {"the shown document is Null", "CALL db.ontology.show() YIELD ontology, locked, enforcement "
     "RETURN ontology, locked, enforcement", {row({kNull, B(false), S("advisory")})}},
};

INSTANTIATE_TEST_SUITE_P(Statements, UndeclaredChecks, ::testing::ValuesIn(kUndeclaredCases),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(OntologyAudit, ClassesAloneGiveOnlyTheClosedLabelsRow) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // With A as the one declared class, the two B nodes and the C node fall outside the closed
  // labels: 3 of 4 nodes, or 75.0 percent.
  run(graph, "CREATE (:A {id: 1}), (:B {id: 2}), (:B {id: 3}), (:C {id: 4})");
  run(graph, "CALL db.ontology.declare({classes: {A: {}}, closed_labels: true}) YIELD declared RETURN declared");
  EXPECT_EQ(answer(graph, "CALL ontology_audit() YIELD rule, entity_kind, violations, total, pct "
                          "RETURN rule, entity_kind, violations, total, pct"),
            (std::vector<std::string>{row({S("closed_labels"), S("node"), I(3), I(4), F("75.0")})}));
  // Here domain_class holds the undeclared label itself, not a declared class. The violations
  // split into B 2 and C 1, while the total stays at the 4 nodes of the graph.
  EXPECT_EQ(answer(graph, "CALL ontology_audit({by: 'domain_class'}) YIELD domain_class, violations, total "
                          "RETURN domain_class, violations, total"),
            (std::vector<std::string>{row({S("B"), I(2), I(4)}), row({S("C"), I(1), I(4)})}));
}

// A batch keeps the columns it names as id and title as the node's id and title: a class requiring them reads those.
TEST(OntologyAudit, ClassPropertiesReadTheIdAndTitleTheirNamesStandFor) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The batch uses path as the id column and name as the title column, so the two properties the
  // class requires are held as id and title, while loc is an ordinary property. The null name of
  // b.py is the single gap in the data.
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"path", "name", "loc"}, {{Value::string("a.py"), Value::string("a"), Value::int64(1)},
                                         {Value::string("b.py"), Value::null(), Value::int64(2)}}),
      "File", "path", "name", std::nullopt);
  ASSERT_TRUE(added.has_value()) << added.error();
  run(graph, "CALL db.ontology.declare({classes: {File: {required_properties: ['path', 'name', 'loc'], "
             "property_types: {path: 'string', name: 'string'}}}}) YIELD declared RETURN declared");
  // Had the check looked for path and name among the ordinary properties alone, both nodes would
  // be reported. The one row shows that id and title are read under their column names, and that a
  // null value breaks required_properties without also counting as a wrong type.
  EXPECT_EQ(answer(graph, "CALL node_property_violation() YIELD node, check, property "
                          "RETURN node.path, check, property"),
            (std::vector<std::string>{row({S("b.py"), S("required_properties"), S("name")})}));
}

TEST(OntologyAudit, PercentagesRoundToOneDecimal) {
  // EXPECT_EQ compares doubles exactly, so the function has to return the very double that the
  // literal stands for, not a value close to it.
  EXPECT_EQ(rules::audit_percentage(1, 3), 33.3);
  EXPECT_EQ(rules::audit_percentage(2, 3), 66.7);
  EXPECT_EQ(rules::audit_percentage(1, 8), 12.5);
  EXPECT_EQ(rules::audit_percentage(1, 16), 6.3);  // 6.25 rounds away from zero
  // An empty population counts as 0.0; dividing zero by zero would give NaN, which compares
  // unequal even to itself.
  EXPECT_EQ(rules::audit_percentage(0, 0), 0.0);
}

// ---- declaring, showing and clearing ----

struct DeclareCase {
  std::string label;
  std::string call;  // the argument of db.ontology.declare
  std::string error;
};

// Prints the argument of the declaration when a case fails, which is enough to repeat it.
void PrintTo(const DeclareCase& c, std::ostream* out) { *out << c.call; }

class DeclarationRefusals : public ::testing::TestWithParam<DeclareCase> {};

// Every refusal leaves the previous declaration in force.
TEST_P(DeclarationRefusals, NameTheFirstFault) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The Org node matters to one case: declaring an abstract class Org is refused because Org is a
  // live node type here. Without the node that declaration would have no clash to report.
  run(graph, "CREATE (:Person {id: 'p1'}), (:Org {id: 'o1'})");
  // This is the declaration that has to survive. It differs from the refused ones, so a partial or
  // full replacement would show in the document read back below.
  run(graph, "CALL db.ontology.declare({classes: {Person: {}}}) YIELD declared RETURN declared");
  EXPECT_EQ(written(graph, "CALL db.ontology.declare(" + GetParam().call + ") YIELD declared RETURN declared"),
            (std::vector<std::string>{execution_error(GetParam().error)}));
  // The shown document gains version 1, which the declaration did not state, while the empty
  // Person class stays an empty map.
  EXPECT_EQ(answer(graph, "CALL db.ontology.show() YIELD ontology RETURN ontology"),
            (std::vector<std::string>{
                "Map(PropMap([(\"classes\", Map(PropMap([(\"Person\", Map(PropMap([])))]))), (\"version\", Int64(1))]))"}));
}

// Must be defined above kDeclareRefusals: both are initialised at run time, and within one source
// file that happens in order of definition.
const std::string kDeclare = "CALL db.ontology.declare: ";

// Several cases hold more than one fault or an order to keep, and fix which is named. Closed
// labels without classes is reported ahead of the empty domain in the same document; of clases and
// zzz, clases is reported, with a suggestion because a known key is close to it. The cycle written
// as B then A is named at A, so the answer does not follow the written order. The version must be
// an integer value: 2.0 is refused although it is a whole number.
const std::vector<DeclareCase> kDeclareRefusals = {
    {"an ontology of another kind", "{ontology: 3}", kDeclare + "'ontology' must be a map or a JSON string"},
    {"both shapes at once", "{ontology: {}, classes: {}}",
     kDeclare + "pass the declaration as 'ontology' alone, or as top-level keys \u2014 not both"},
    {"a JSON array", "{ontology: '[1]'}", kDeclare + "ontology document must be a map"},
    {"closed labels without classes", "{closed_labels: true, relationships: {R: {domain: ''}}}",
     kDeclare + "ontology 'closed_labels' needs at least one declared class: with none, every node label would be "
                "refused."},
    {"a class that is its own parent", "{classes: {A: {is_a: 'A'}}}", kDeclare + "class 'A': is_a itself"},
    {"a parent nobody declares", "{classes: {A: {is_a: 'Z'}}}",
     kDeclare + "class 'A': is_a target 'Z' is not a declared class"},
    {"two classes naming each other", "{classes: {B: {is_a: 'A'}, A: {is_a: 'B'}}}",
     kDeclare + "class 'A': is_a chain contains a cycle"},
    {"an empty endpoint", "{relationships: {R: {range: ''}}}", kDeclare + "relationship 'R': empty endpoint name"},
    {"a minimum above the maximum", "{relationships: {R: {cardinality: {min: 3, max: 1}}}}",
     kDeclare + "relationship 'R': cardinality min 3 > max 1"},
    {"an exemption of an undeclared class", "{classes: {A: {}}, relationships: {R: {exempt: {property_types: ['Z']}}}}",
     kDeclare + "relationship 'R': exempt['property_types'] names 'Z', which is not a declared class. An exemption "
                "widens over the declared is_a forest, so a name outside it would silently exempt nothing \u2014 "
                "declare the class (abstract or concrete) first."},
    {"an abstract class named like a live type", "{classes: {Org: {abstract: true}}}",
     kDeclare + "ontology class 'Org' is declared abstract, but 'Org' is a live node type \u2014 a class name and a "
                "node type share one namespace, and an abstract class may not shadow a concrete type"},
    {"a misspelt document key", "{clases: {}, zzz: 1}", kDeclare + "ontology: unknown key 'clases'. Did you mean 'classes'?"},
    {"an unknown document key without a near name", "{zzz: 1}",
     kDeclare + "ontology: unknown key 'zzz'. Accepted keys: 'version', 'classes', 'relationships', 'closed_labels', "
                "'enforcement'."},
    {"version zero", "{version: 0}", kDeclare + "ontology 'version' must be a positive integer"},
    {"a fractional version", "{version: 2.0}", kDeclare + "ontology 'version' must be a positive integer"},
    {"a severity in capitals", "{enforcement: 'Error'}",
     kDeclare + "ontology: enforcement 'Error' is not one of 'advisory', 'warn', 'error'"},
    {"closed labels given as Null", "{closed_labels: null}", kDeclare + "'ontology': 'closed_labels' must be a boolean"},
    {"a relationship check as a class severity key", "{classes: {A: {enforcement: {domain: 'error'}}}}",
     kDeclare + "class 'A': enforcement key 'domain' is not a check \u2014 use one of [\"required_properties\", "
                "\"property_types\"]"},
    {"a time property type", "{classes: {A: {property_types: {t: 'time'}}}}",
     kDeclare + "class 'A': 'property_types' entry 't: time' names an unknown type \u2014 use one of string, integer, "
                "float, boolean, date, datetime, timestamp, point, list (array), any"},
    {"a negative bound", "{relationships: {R: {cardinality: {min: -1}}}}",
     kDeclare + "relationship 'R': cardinality 'min' must be a non-negative integer"},
    {"a bound key in capitals", "{relationships: {R: {cardinality: {MIN: 1}}}}",
     kDeclare + "relationship 'R' cardinality: unknown key 'MIN'. Accepted keys: 'min', 'max'."},
    {"an enforced inverse without its name", "{relationships: {R: {inverse_enforced: true}}}",
     kDeclare + "relationship 'R': 'inverse_enforced' requires 'inverse_name'"},
    {"exemptions as a list", "{relationships: {R: {exempt: ['A']}}}",
     kDeclare + "relationship 'R': 'exempt' must be a {check: [class, ...]} map, not a list \u2014 name the check each "
                "exemption applies to, e.g. exempt: {required_properties: ['RegisterContract']}"},
    {"an exemption of a domain-side check", "{relationships: {R: {exempt: {domain: ['A']}}}}",
     kDeclare + "relationship 'R': 'exempt' does not accept check 'domain' \u2014 that check already tests the "
                "domain-side class, so exempting a class would disable it for that class outright. Exemption is "
                "accepted for [\"required_properties\", \"property_types\"] only, where the exempted class is the "
                "edge's source type."},
    {"an exemption of a tuple check", "{relationships: {R: {exempt: {symmetric: ['A']}}}}",
     kDeclare + "relationship 'R': 'exempt' does not accept check 'symmetric' \u2014 it flags a tuple of nodes rather "
                "than one edge, so there is no single domain-side class to exempt. Exemption is accepted for "
                "[\"required_properties\", \"property_types\"] only, where the exempted class is the edge's source "
                "type."},
    {"a misspelt exemption key", "{relationships: {R: {exempt: {requird_properties: ['A']}}}}",
     kDeclare + "relationship 'R': 'exempt' key 'requird_properties' is not a check name. Did you mean "
                "'required_properties'? Exemption is accepted for [\"required_properties\", \"property_types\"] only."},
    {"transitive and ancestry together", "{relationships: {R: {transitive: true, ancestry: true}}}",
     kDeclare + "relationship 'R': 'transitive' and 'ancestry' are mutually exclusive. 'transitive' audits a stored "
                "closure \u2014 transitivity_violation flags every a\u2192b\u2192c with no stored a\u2192c edge. "
                "'ancestry' annotates a parent-pointer taxonomy walked with `*1..` and enrolls no check. Declare one."},
};

// Repeats the refusal through the disk comparison, then shows the ontology in a second statement,
// so the surviving Person declaration is part of what is compared. graph is not used again after
// it has been moved from.
TEST_P(DeclarationRefusals, NameTheFirstFaultAlikeOnADiskRoot) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  run(graph, "CREATE (:Person {id: 'p1'}), (:Org {id: 'o1'})");
  run(graph, "CALL db.ontology.declare({classes: {Person: {}}}) YIELD declared RETURN declared");
  tessel::testing::expect_disk_writes_as_in_memory(
      std::move(graph), {"CALL db.ontology.declare(" + GetParam().call + ") YIELD declared RETURN declared",
                         "CALL db.ontology.show() YIELD ontology, enforcement RETURN ontology, enforcement"});
}

// Instantiates both parameterised tests of the fixture, so a case added to kDeclareRefusals is run
// against the graph in memory and against a disk root.
INSTANTIATE_TEST_SUITE_P(Statements, DeclarationRefusals, ::testing::ValuesIn(kDeclareRefusals),
                         [](const auto& info) { return case_name(info.param.label); });

// The JSON reader's own wording follows the prefix; only the prefix is this system's.
TEST(DeclarationRefusals, JsonReaderMessageFollowsThePrefix) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The JSON text stops after the colon, so the reader has to fail for want of a value.
  const auto answered = written(graph, "CALL db.ontology.declare({ontology: '{\"classes\": '}) YIELD declared");
  // Must be an ASSERT: the lines below index the first row, which would be out of bounds on an
  // empty answer.
  ASSERT_EQ(answered.size(), 1u);
  const std::string prefix = execution_error(kDeclare + "ontology JSON parse: ");
  // The size comparison matters as much as the prefix: an answer equal to the bare prefix would
  // mean that the reader's own explanation had been lost.
  EXPECT_TRUE(answered[0].starts_with(prefix) && answered[0].size() > prefix.size()) << answered[0];
}

TEST(Declaration, CountsItsClassesUpToTheLimit) {
  // Builds {classes: {C0: {abstract: true}, C1: {abstract: true}, ...}} with n distinct names. The
  // classes are abstract because the graph is empty, and concrete classes without nodes would
  // bring a warning apiece.
  const auto classes = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (out.empty() ? "" : ", ") + ("C" + std::to_string(i)) + ": {abstract: true}";
    return "{classes: {" + out + "}}";
  };
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The limit is inclusive: 512 classes are accepted and one more is refused. The second call also
  // shows that the message carries the count found, 513, beside the maximum.
  EXPECT_EQ(written(graph, "CALL db.ontology.declare(" + classes(512) + ") YIELD declared RETURN declared"),
            (std::vector<std::string>{B(true)}));
  const auto refused = written(graph, "CALL db.ontology.declare(" + classes(513) + ") YIELD declared RETURN declared");
  EXPECT_EQ(refused, (std::vector<std::string>{execution_error(
                         kDeclare +
                         "ontology declares 513 classes; the layer is for schema-level vocabularies (max 512). Large "
                         "taxonomies are data \u2014 model them as edges walked with `*1..` paths, declaring that "
                         "relationship `ancestry: true`. Do not reach for `transitive: true` there: it audits a "
                         "*stored* closure, so a parent-pointer taxonomy reports 100% violations.")}));
}

TEST(Declaration, WarnsOfConcreteClassesWithoutNodesAndOfUndeclaredLiveTypes) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // B is created before A, and Zed is declared before Y below, so the sorted names in the warnings
  // cannot come from creation or writing order. K is both live and declared, and must bring no
  // warning.
  run(graph, "CREATE (:B {id: 1}), (:A {id: 2}), (:Gone {id: 3}), (:K {id: 4})");
  // Deleting the last Gone node takes the type out of the live ones: the expected list of
  // undeclared live types is A and B, although Gone once had a node.
  run(graph, "MATCH (n:Gone) DELETE n");
  const auto result = write::execute_mut(
      graph, "CALL db.ontology.declare({classes: {K: {}, Zed: {}, Y: {}}, closed_labels: true}) YIELD warnings "
             "RETURN warnings",
      statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const std::vector<std::string> expected{
      "ontology class 'Y' is concrete but no node type of that name exists (declare it abstract, or load its nodes)",
      "ontology class 'Zed' is concrete but no node type of that name exists (declare it abstract, or load its nodes)",
      "ontology closes labels but live node types [\"A\", \"B\"] are not declared classes; ontology_audit() reports "
      "them under 'closed_labels'"};
  // The warnings come back twice, as one list value in the yielded column and as the statement's
  // own warnings. Both are compared with the same vector, so neither may drop, reorder or reword
  // an entry.
  EXPECT_EQ(statement::testing::shown_rows(*result), (std::vector<std::string>{datatypes::value_debug(texts(expected))}));
  EXPECT_EQ(result->warnings, expected);
}

TEST(Declaration, ShownDocumentDeclaresAnEqualStore) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  run(graph, "CREATE (:Person {id: 1})");
  // Picks forms that a round trip could easily lose: a class severity that differs from the
  // document's, a severity for a single check, a property required twice, an empty cardinality and
  // an empty exemption list.
  run(graph,
      "CALL db.ontology.declare({enforcement: 'warn', classes: {Person: {enforcement: 'advisory', "
      "required_properties: ['id', 'id']}, Robot: {abstract: true, enforcement: {property_types: 'error'}}}, "
      "relationships: {R: {cardinality: {}, inverse_name: 'S', exempt: {required_properties: []}}}}) "
      "YIELD declared RETURN declared");
  // Takes a copy of the store, not a handle to it, because the second declaration replaces the
  // graph's ontology and the comparison needs the earlier content.
  const ontology::OntologyStore before = *graph_ontology(graph);
  EXPECT_EQ(before.classes.at("Person").enforcement, ontology::Enforcement::Advisory);
  // Robot sets a severity for property_types alone, so its general severity is taken from the
  // document, warn. Person states advisory and keeps it.
  EXPECT_EQ(before.classes.at("Robot").enforcement, ontology::Enforcement::Warn);
  EXPECT_EQ(before.classes.at("Person").required_properties, (std::vector<std::string>{"id", "id"}));
  // Feeds the shown map straight back as the ontology parameter within one statement, so the
  // document is judged as a value and not as text written out again.
  run(graph, "CALL db.ontology.show() YIELD ontology CALL db.ontology.declare({ontology: ontology}) YIELD declared "
             "RETURN declared");
  EXPECT_EQ(*graph_ontology(graph), before);
}

TEST(Declaration, JsonTextAndMapInstallTheSameDocument) {
  const dir_graph::SharedGraph by_map_handle = tessel::testing::new_empty_graph();
  DirGraph& by_map = *by_map_handle;
  const dir_graph::SharedGraph by_text_handle = tessel::testing::new_empty_graph();
  DirGraph& by_text = *by_text_handle;
  // A names its parent B before B itself is declared, so this also shows that a parent may come
  // later in the document.
  run(by_map, "CALL db.ontology.declare({ontology: {classes: {A: {abstract: true, is_a: 'B'}, B: {abstract: true}}, "
              "relationships: {R: {domain: 'A', required: true}}}}) YIELD declared RETURN declared");
  run(by_text, "CALL db.ontology.declare({ontology: '{\"classes\": {\"A\": {\"abstract\": true, \"is_a\": \"B\"}, "
               "\"B\": {\"abstract\": true}}, \"relationships\": {\"R\": {\"domain\": \"A\", \"required\": true}}}'}) "
               "YIELD declared RETURN declared");
  // Compares the stores by content. Comparing what graph_ontology returns without the dereference
  // would not do that for two separate graphs.
  EXPECT_EQ(*graph_ontology(by_map), *graph_ontology(by_text));
}

TEST(Declaration, ClearSaysWhetherAnythingWasDeclared) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // Declares at warn so that the advisory shown after clearing is a real change back to the
  // default and not a setting left as it was.
  run(graph, "CALL db.ontology.declare({enforcement: 'warn', classes: {A: {abstract: true}}}) YIELD declared "
             "RETURN declared");
  EXPECT_EQ(written(graph, "CALL db.ontology.clear() YIELD cleared RETURN cleared"), (std::vector<std::string>{B(true)}));
  EXPECT_EQ(answer(graph, "CALL db.ontology.show() YIELD ontology, enforcement RETURN ontology, enforcement"),
            (std::vector<std::string>{row({kNull, S("advisory")})}));
  // Clearing twice is no error; the second call answers false because nothing was declared any
  // more.
  EXPECT_EQ(written(graph, "CALL db.ontology.clear() YIELD cleared RETURN cleared"),
            (std::vector<std::string>{B(false)}));
  // The parameter is refused even though there is nothing left to clear, so it is judged without
  // regard to the state of the graph.
  EXPECT_EQ(written(graph, "CALL db.ontology.clear({x: 1}) YIELD cleared RETURN cleared"),
            (std::vector<std::string>{execution_error(
                "CALL db.ontology.clear: unknown parameter 'x'. Accepted: (none \u2014 this procedure takes no "
                "parameters).")}));
}

// ---- the stored data against a new declaration ----

// Person p1 {name}, p2 (no name); Org o1, o2; WORKS_AT p1 -> o1 only.
dir_graph::SharedGraph staff_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // p2 lacks both the name and the WORKS_AT edge, so a property rule and a relationship rule each
  // find exactly one of the two Person nodes.
  run(graph, "CREATE (p1:Person {id: 'p1', name: 'Ann'}), (:Person {id: 'p2'}), (o1:Org {id: 'o1'}), "
             "(:Org {id: 'o2'}), (p1)-[:WORKS_AT]->(o1)");
  return graph_handle;
}

// Each case's text is the declared document; its rows the warnings of the accepted declaration, or the refusal.
class StoredDataAudit : public ::testing::TestWithParam<OntologyCase> {};

TEST_P(StoredDataAudit, AcceptsWithNotesOrRefusesUnchanged) {
  const dir_graph::SharedGraph graph_handle = staff_graph();
  DirGraph& graph = *graph_handle;
  // Nothing is declared on staff_graph, so the result of graph_ontology is kept and compared as it
  // is, without a dereference.
  const auto before = graph_ontology(graph);
  const auto result = write::execute_mut(graph, "CALL db.ontology.declare(" + GetParam().text + ") YIELD declared",
                                         statement::ExecuteOptions{});
  // The case does not say which outcome it expects. A refusal is compared as a message, an
  // acceptance by its warnings, so a declaration accepted where a refusal was expected fails at
  // the last comparison. The message is taken without the "error: " that written would add, which
  // is why refusal builds a text without it.
  if (!result) {
    EXPECT_EQ(std::vector<std::string>{result.error().message()}, GetParam().rows);
    EXPECT_EQ(graph_ontology(graph), before);
    return;
  }
  EXPECT_EQ(result->warnings, GetParam().rows);
}

// Builds the whole message from its finding lines, so the stated number of rules follows from how
// many are given. For lines a and b it says "2 error-level rule(s):", then a and b on lines of
// their own indented by two spaces, then the closing advice.
std::string refusal(std::initializer_list<std::string> lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n  ") + line;
  return "Cypher execution error: ontology declaration refused \u2014 stored data already violates " +
         std::to_string(lines.size()) + " error-level rule(s):\n  " + joined +
         "\nFix the data, or declare the rule at 'warn' or 'advisory'; nothing was changed.";
}

// The figures come from staff_graph's two Person nodes, two Org nodes and one edge. A maximum of 0
// is broken by p1 alone, 1 of 2 or 50.0 percent. With minimum 1 and maximum 5, p2's count of 0 is
// within the maximum, so it is reported once, as min_cardinality. Closing labels at warn gives two
// notes, one on the undeclared live types and one from the audit with Org's 2 nodes. The advisory
// case would break domain and required too, yet stays silent.
const std::vector<OntologyCase> kAuditCases = {
    {"advisory rules are accepted without reading the data",
     "{classes: {Person: {required_properties: ['name']}, Org: {}}, relationships: {WORKS_AT: {domain: 'Org', "
     "required: true}}}",
     {}},
    {"a warn-level property rule becomes a note",
     "{classes: {Person: {required_properties: ['name'], enforcement: 'warn'}, Org: {}}}",
     {"ontology: node Person.required_properties [name]: 1/2 (50.0%) violations"}},
    {"the same rule at error refuses",
     "{classes: {Person: {required_properties: ['name'], enforcement: 'error'}, Org: {}}}",
     {refusal({"node Person.required_properties [name]: 1/2 (50.0%) violations"})}},
    {"a required relationship at error refuses",
     "{classes: {Person: {}, Org: {}}, relationships: {WORKS_AT: {domain: 'Person', required: true, "
     "enforcement: 'error'}}}",
     {refusal({"edge WORKS_AT.required_relationship: 1 violation(s)"})}},
    {"a cardinality row within its maximum is dropped; the minimum is judged once",
     "{classes: {Person: {}, Org: {}}, relationships: {WORKS_AT: {domain: 'Person', cardinality: {min: 1, max: 5}, "
     "enforcement: 'error'}}}",
     {refusal({"edge WORKS_AT.min_cardinality: 1 violation(s)"})}},
    {"a maximum broken at warn is a note with the scorecard's figures",
     "{classes: {Person: {}, Org: {}}, relationships: {WORKS_AT: {domain: 'Person', cardinality: {max: 0}, "
     "enforcement: 'warn'}}}",
     {"ontology: edge WORKS_AT.cardinality: 1/2 (50.0%) violations"}},
    {"closing labels at error over an undeclared live type",
     "{classes: {Person: {}}, closed_labels: true, enforcement: 'error'}",
     {refusal({"node closed_labels on 'Org': 2 node(s)"})}},
    {"closing labels at warn",
     "{classes: {Person: {enforcement: 'advisory'}}, closed_labels: true, enforcement: 'warn'}",
     {"ontology closes labels but live node types [\"Org\"] are not declared classes; ontology_audit() reports them "
      "under 'closed_labels'",
      "ontology: node closed_labels on 'Org': 2 node(s)"}},
    {"several rules refuse in discovery order",
     "{classes: {Person: {required_properties: ['name']}}, relationships: {WORKS_AT: {domain: 'Person', range: "
     "'Person', required: true, inverse_name: 'EMPLOYS', inverse_enforced: true}}, closed_labels: true, "
     "enforcement: 'error'}",
     {refusal({"edge WORKS_AT.range: 1/1 (100.0%) violations", "node Person.required_properties [name]: 1/2 (50.0%) violations",
               "edge WORKS_AT.inverse: 1 violation(s)", "edge WORKS_AT.required_relationship: 1 violation(s)",
               "node closed_labels on 'Org': 2 node(s)"})}},
};

// The audit of the stored data reads a disk root's records as it reads the graph in memory.
TEST_P(StoredDataAudit, AcceptsOrRefusesAlikeOnADiskRoot) {
  // The temporary handle lives until the end of this full expression, so the graph it owns
  // outlasts the call. The second statement brings the resulting ontology and its enforcement into
  // the comparison.
  tessel::testing::expect_disk_writes_as_in_memory(
      *staff_graph(), {"CALL db.ontology.declare(" + GetParam().text + ") YIELD declared RETURN declared",
                      "CALL db.ontology.show() YIELD ontology, enforcement RETURN ontology, enforcement"});
}

INSTANTIATE_TEST_SUITE_P(Statements, StoredDataAudit, ::testing::ValuesIn(kAuditCases),
                         [](const auto& info) { return case_name(info.param.label); });

// A writing statement meets the relationship rules no single write can judge once, over all it changed.
TEST(AfterWriteRules, RefuseAStatementAtErrorAndWarnAtWarn) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  run(graph, "CREATE (:Person {id: 'p1'})-[:WORKS_AT]->(:Org {id: 'o1'})");
  // Stops in the middle of the map: the caller appends the severity and the closing braces, so the
  // two declarations below differ in their enforcement alone.
  const std::string works_at = "relationships: {WORKS_AT: {domain: 'Person', required: true, enforcement: ";
  // Accepted at error level because the one Person stored so far already has its WORKS_AT edge.
  run(graph, "CALL db.ontology.declare({classes: {Person: {}, Org: {}}, " + works_at + "'error'}}}) YIELD declared "
             "RETURN declared");
  const std::string count = "MATCH (p:Person) RETURN count(p)";
  // The new node would be left without its edge when the statement ends, so the statement is
  // refused. The count of 1 read next shows that the node was not kept.
  EXPECT_EQ(written(graph, "CREATE (:Person {id: 'p2'})"),
            (std::vector<std::string>{"error: ontology violation (required_relationship): a 'Person' node holds no "
                                      "outgoing 'WORKS_AT' relationship, which the declaration requires (enforcement: "
                                      "error)"}));
  EXPECT_EQ(answer(graph, count), (std::vector<std::string>{I(1)}));
  // Inside this statement p2 is a Person without an edge until the relationship is made. It passes
  // because the rule is judged over the finished statement; a check at the creation of the node
  // would refuse it.
  EXPECT_EQ(written(graph, "CREATE (:Person {id: 'p2'})-[:WORKS_AT]->(:Org {id: 'o2'}) RETURN 1"),
            (std::vector<std::string>{I(1)}));
  run(graph, "CALL db.ontology.declare({classes: {Person: {}, Org: {}}, " + works_at + "'warn'}}}) YIELD declared "
             "RETURN declared");
  // Two nodes break the rule in one statement and give one warning that counts both, not a warning
  // for each.
  const auto warned = write::execute_mut(graph, "CREATE (:Person {id: 'p3'}), (:Person {id: 'p4'})", {});
  ASSERT_TRUE(warned.has_value()) << warned.error().message();
  EXPECT_EQ(warned->warnings, (std::vector<std::string>{"ontology warning (required_relationship): 2 nodes without the "
                                                        "required outgoing 'WORKS_AT' relationship (enforcement: warn)"}));
  // At warn the nodes are kept: p1, p2, p3 and p4 make 4.
  EXPECT_EQ(answer(graph, count), (std::vector<std::string>{I(4)}));
}

// Shares its suite name with the fixture above without mixing with it, because the parameterised
// tests are registered under the Statements/ prefix. It builds the store in C++ and calls
// declare_ontology itself, which gives the refusal as structured entries instead of message text.
TEST(StoredDataAudit, ReportIsOrderedByEntityTypeAndProperty) {
  const dir_graph::SharedGraph graph_handle = staff_graph();
  DirGraph& graph = *graph_handle;
  const auto before = graph_ontology(graph);
  ontology::OntologyStore store;
  store.enforcement = ontology::Enforcement::Error;
  store.closed_labels = true;
  ontology::ClassDecl person;
  // Listed as name, then age, so that the report's age before name can only come from sorting.
  person.required_properties = {"name", "age"};
  person.enforcement = ontology::Enforcement::Error;
  store.classes.emplace("Person", person);
  ontology::RelationshipDecl works_at;
  works_at.domain = "Person";
  works_at.range = "Person";
  works_at.required = true;
  works_at.enforcement = ontology::Enforcement::Error;
  store.relationships.emplace("WORKS_AT", works_at);
  const auto declared = declare_ontology(graph, store);
  ASSERT_FALSE(declared.has_value());
  // The flag says that the stored data caused the refusal; the report compared below describes
  // that data.
  ASSERT_TRUE(declared.error().refused_by_data);
  using ontology::EntityKind;
  // Nodes come before relationships, then types by name, then properties or rules within a type.
  // This differs from the message text, which lists range first. The counts are Org's 2 nodes, age
  // absent from both persons, name absent from p2, the edge p1 -> o1 ending at an Org where a
  // Person is required, and p2 without an edge.
  EXPECT_EQ(declared.error().report,
            (std::vector<OntologyReportEntry>{
                {"closed_labels", EntityKind::Node, "Org", std::nullopt, 2},
                {"required_property", EntityKind::Node, "Person", "age", 2},
                {"required_property", EntityKind::Node, "Person", "name", 1},
                {"range", EntityKind::Relationship, "WORKS_AT", std::nullopt, 1},
                {"required_relationship", EntityKind::Relationship, "WORKS_AT", std::nullopt, 1},
            }));
  // A refusal through the C++ call must also leave the graph's ontology as it was, just as one
  // through a statement does.
  EXPECT_EQ(graph_ontology(graph), before);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing::ontology_statements
