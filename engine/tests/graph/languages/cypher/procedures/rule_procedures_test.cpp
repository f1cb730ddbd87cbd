#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/languages/cypher/procedures/rule_procedures.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "procedure_test_support.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;

struct RuleCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.text; }

// Things, in type-index order (id, title, note):
//   t1 "A" "x"        two LOOP self-loops                          -> one self_loop row
//   t2 "B" ""         an OTHER self-loop (another type)             -> null note
//   t3 "A" "z"
//   dup "C" "w"
//   t5 "A" Null       -> null note
//   dup "D" "y"       shares its id with the fourth
// Box b1 holds an empty list and the integer 0, which null_property passes.
// Mixed m1..m3 hold 1, "" and "z" in one note column of several value kinds: only m2 is a null note.
// Titles A, B, A, C, A, D: duplicate_title reports t1, t3, t5; duplicate_id the two "dup" nodes.
// KNOWS: t1 -> t2 twice, t2 -> t1 once, t3 -> t5 once: parallel_edges gives (t1, t2, 2) only.
DirGraph rule_graph() {
  // The shared id is meant: its load warning is collected here, not printed against the process's budget.
  const dir_graph::DuplicateIdCollectorScope loading;
  DirGraph graph = DirGraph::new_empty();
  const auto thing = [](std::string id, std::string title, Value note) {
    return std::vector<Value>{Value::string(std::move(id)), Value::string(std::move(title)), std::move(note)};
  };
  add_nodes(graph, "Thing", {"id", "name", "note"},
            {thing("t1", "A", Value::string("x")), thing("t2", "B", Value::string("")),
             thing("t3", "A", Value::string("z")), thing("dup", "C", Value::string("w")),
             thing("t5", "A", Value::null()), thing("dup", "D", Value::string("y"))});
  add_nodes(graph, "Other", {"id", "name"}, {{Value::string("o1"), Value::string("A")}});
  add_nodes(graph, "Box", {"id", "name", "items", "size"},
            {{Value::string("b1"), Value::string("b1"), Value::list({}), Value::int64(0)}});
  add_nodes(graph, "Mixed", {"id", "name", "note"},
            {{Value::string("m1"), Value::string("m1"), Value::int64(1)},
             {Value::string("m2"), Value::string("m2"), Value::string("")},
             {Value::string("m3"), Value::string("m3"), Value::string("z")}});
  const auto t = [&](const char* id) { return node_of(graph, "Thing", id); };
  add_edge(graph, t("t1"), t("t1"), "LOOP");
  add_edge(graph, t("t1"), t("t1"), "LOOP");
  add_edge(graph, t("t2"), t("t2"), "OTHER");
  add_edge(graph, t("t1"), t("t2"), "KNOWS");
  add_edge(graph, t("t2"), t("t1"), "KNOWS");
  add_edge(graph, t("t1"), t("t2"), "KNOWS");
  add_edge(graph, t("t3"), t("t5"), "KNOWS");
  return graph;
}

class RuleProcedures : public SharedGraphTest<RuleCase, rule_graph> {};

TEST_P(RuleProcedures, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

const std::vector<RuleCase> kRuleCases = {
    {"self loop reports a node once and ignores other types",
     "CALL self_loop({type: 'Thing', edge: 'LOOP'}) YIELD node RETURN node.id", {S("t1")}},
    {"self loop under an alias", "CALL self_loop({type: 'Thing', edge: 'OTHER'}) YIELD node AS n RETURN n.id",
     {S("t2")}},
    {"self loop of a type nothing carries", "CALL self_loop({type: 'Thing', edge: 'NOPE'}) YIELD node RETURN node",
     {}},
    {"null property reports empty strings and Null",
     "CALL null_property({type: 'Thing', property: 'note'}) YIELD node RETURN node.id", {S("t2"), S("t5")}},
    {"null property reports an empty string in a column of several kinds",
     "CALL null_property({type: 'Mixed', property: 'note'}) YIELD node RETURN node.id", {S("m2")}},
    {"null property passes an empty list", "CALL null_property({type: 'Box', property: 'items'}) YIELD node "
     "RETURN node", {}},
    {"null property passes the integer 0", "CALL null_property({type: 'Box', property: 'size'}) YIELD node "
     "RETURN node", {}},
    {"null property of a property nothing carries reports every node",
     "CALL null_property({type: 'Other', property: 'nope'}) YIELD node RETURN node.id", {S("o1")}},
    {"duplicate titles in node order", "CALL duplicate_title({type: 'Thing'}) YIELD node RETURN node.id",
     {S("t1"), S("t3"), S("t5")}},
    {"distinct titles give no rows", "CALL duplicate_title({type: 'Other'}) YIELD node RETURN node", {}},
    {"duplicate ids", "CALL duplicate_id({type: 'Thing'}) YIELD node RETURN node.name", {S("C"), S("D")}},
    {"parallel edges count ordered pairs",
     "CALL parallel_edges({edge: 'KNOWS'}) YIELD a, b, count RETURN a.id, b.id, count",
     {S("t1") + " | " + S("t2") + " | " + I(2)}},
    {"parallel edges without their columns",
     "CALL parallel_edges({edge: 'KNOWS'}) YIELD a, b RETURN a",
     {execution_error("CALL parallel_edges: must YIELD 'count'. Got [\"a\", \"b\"].")}},
    {"a misspelt type", "CALL duplicate_id({type: 'Thig'}) YIELD node RETURN node",
     {execution_error("Type 'Thig' has no nodes in this graph")}},
    {"a missing parameter names the map syntax and the accepted parameters",
     "CALL self_loop({type: 'Thing'}) YIELD node RETURN node",
     {execution_error("CALL self_loop: missing required parameter 'edge'. Use map syntax \u2014 e.g. CALL "
                      "self_loop({edge: 'X'}). Accepted parameters \u2014 required: [type, edge].")}},
    {"parameters are read before the columns", "CALL cardinality_violation({edge: 'KNOWS'}) YIELD rule RETURN rule",
     {execution_error("CALL cardinality_violation: missing required parameter 'type'. Use map syntax \u2014 e.g. "
                      "CALL cardinality_violation({type: 'X'}). Accepted parameters \u2014 required: [type, edge], "
                      "optional: [min, max].")}},
    {"a parameter of another kind", "CALL duplicate_title({type: 3}) YIELD node RETURN node",
     {execution_error("CALL duplicate_title: parameter 'type' must be a string, got Int64(3)")}},
    {"the node column is required",
     "CALL missing_required_edge({type: 'Thing', edge: 'LOOP'}) YIELD rule RETURN rule",
     {execution_error("CALL missing_required_edge: must YIELD 'node'. Got [\"rule\"].")}},
};

INSTANTIATE_TEST_SUITE_P(Statements, RuleProcedures, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return case_name(info.param.label); });

// People p1..p4 and the city c1 (type-index order):
//   KNOWS     p1 -> p2, p2 -> p1, p1 -> p3 (twice), p3 -> p1, p4 -> p2 (one way)
//   LIVES_IN  p1 -> c1, p2 -> c1, p3 -> p1 (a person as the target); recorded as flowing Person -> City
//   PART_OF   p1 -> p2 -> p3 without p1 -> p3
//   PAIRED    p1 -> p2 -> p1
DirGraph builder_graph() {
  DirGraph graph = DirGraph::new_empty();
  const auto row = [](const char* id) { return std::vector<Value>{Value::string(id), Value::string(id)}; };
  add_nodes(graph, "Person", {"id", "name"}, {row("p1"), row("p2"), row("p3"), row("p4")});
  add_nodes(graph, "City", {"id", "name"}, {row("c1")});
  const auto p = [&](const char* id) { return node_of(graph, "Person", id); };
  const NodeIndex c1 = node_of(graph, "City", "c1");
  for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
           {"p1", "p2"}, {"p2", "p1"}, {"p1", "p3"}, {"p1", "p3"}, {"p3", "p1"}, {"p4", "p2"}})
    add_edge(graph, p(from), p(to), "KNOWS");
  add_edge(graph, p("p1"), c1, "LIVES_IN");
  add_edge(graph, p("p2"), c1, "LIVES_IN");
  add_edge(graph, p("p3"), p("p1"), "LIVES_IN");
  add_edge(graph, p("p1"), p("p2"), "PART_OF");
  add_edge(graph, p("p2"), p("p3"), "PART_OF");
  add_edge(graph, p("p1"), p("p2"), "PAIRED");
  add_edge(graph, p("p2"), p("p1"), "PAIRED");
  auto metadata = std::make_shared<dir_graph::ConnectionTypeMetadata>();
  (*metadata)["LIVES_IN"].source_types = {"Person"};
  (*metadata)["LIVES_IN"].target_types = {"City"};
  graph.store.connection_type_metadata = std::move(metadata);
  return graph;
}

class RuleBuilders : public SharedGraphTest<RuleCase, builder_graph> {};

TEST_P(RuleBuilders, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

std::string pair(const char* a, const char* b) { return S(a) + " | " + S(b); }

const std::vector<RuleCase> kBuilderCases = {
    {"orphan node linked either way", "CALL orphan_node({type: 'City'}) YIELD node RETURN node.id", {}},
    {"orphan node out only", "CALL orphan_node({type: 'City', direction: 'out'}) YIELD node RETURN node.id",
     {S("c1")}},
    {"orphan node through a link type nothing carries",
     "CALL orphan_node({type: 'Person', link_type: 'NOPE'}) YIELD node RETURN node.id",
     {S("p1"), S("p2"), S("p3"), S("p4")}},
    {"orphan node direction is case-sensitive", "CALL orphan_node({type: 'City', direction: 'IN'}) YIELD node",
     {execution_error("CALL orphan_node: invalid direction 'IN'. Use 'in', 'out', or 'both'.")}},
    {"orphan node hint names the optional parameters", "CALL orphan_node({}) YIELD node",
     {execution_error("CALL orphan_node: missing required parameter 'type'. Use map syntax \u2014 e.g. CALL "
                      "orphan_node({type: 'X'}). Accepted parameters \u2014 required: [type], optional: [link_type, "
                      "direction].")}},
    {"two-step cycles once per pair and once per parallel edge",
     "CALL cycle_2step({type: 'Person', edge: 'KNOWS'}) YIELD node_a, node_b RETURN node_a.id, node_b.id "
     "ORDER BY node_b.id", {pair("p1", "p2"), pair("p1", "p3"), pair("p1", "p3")}},
    {"two-step cycles need both ends of the type",
     "CALL cycle_2step({type: 'City', edge: 'KNOWS'}) YIELD node_a, node_b RETURN node_a", {}},
    {"symmetry checked with one relationship type",
     "CALL inverse_violation({rel_a: 'KNOWS', rel_b: 'KNOWS'}) YIELD a, b, rule RETURN a.id, b.id, rule",
     {pair("p4", "p2") + " | " + S("KNOWS")}},
    {"a required edge missing", "CALL missing_required_edge({type: 'Person', edge: 'LIVES_IN'}) YIELD node "
     "RETURN node.id", {S("p4")}},
    {"a required edge of a type at the target end",
     "CALL missing_required_edge({type: 'City', edge: 'LIVES_IN'}) YIELD node RETURN node",
     {execution_error("DirectionMismatch in CALL missing_required_edge: 'LIVES_IN' flows [\"Person\"] \u2192 "
                      "[\"City\"] \u2014 'City' is on the target side. Use missing_inbound_edge with the same "
                      "parameters instead.")}},
    {"an inbound edge of a type at the source end",
     "CALL missing_inbound_edge({type: 'Person', edge: 'LIVES_IN'}) YIELD node RETURN node",
     {execution_error("DirectionMismatch in CALL missing_inbound_edge: 'LIVES_IN' flows [\"Person\"] \u2192 "
                      "[\"City\"] \u2014 'Person' is on the source side. Use missing_required_edge with the same "
                      "parameters instead.")}},
    {"a type at neither end is refused before its nodes are looked up",
     "CALL missing_required_edge({type: 'Robot', edge: 'LIVES_IN'}) YIELD node RETURN node",
     {execution_error("DirectionMismatch in CALL missing_required_edge: 'LIVES_IN' flows [\"Person\"] \u2192 "
                      "[\"City\"] \u2014 'Robot' isn't a source type for this edge. Set type to one of [\"Person\"], "
                      "or pick a different edge.")}},
    {"an inbound edge missing without recorded ends",
     "CALL missing_inbound_edge({type: 'Person', edge: 'KNOWS'}) YIELD node RETURN node.id", {S("p4")}},
    {"cardinality above a maximum labelled by the edge",
     "CALL cardinality_violation({type: 'Person', edge: 'KNOWS', max: 1}) YIELD node, count, rule "
     "RETURN node.id, count, rule", {S("p1") + " | " + I(3) + " | " + S("KNOWS")}},
    {"a fractional maximum is truncated",
     "CALL cardinality_violation({type: 'Person', edge: 'KNOWS', max: 2.9}) YIELD node, count RETURN node.id, count",
     {S("p1") + " | " + I(3)}},
    {"a negative minimum and a string maximum bound nothing",
     "CALL cardinality_violation({type: 'Person', edge: 'KNOWS', min: -3, max: '3'}) YIELD node, count RETURN node",
     {}},
    {"a count of zero under a minimum",
     "CALL cardinality_violation({type: 'Person', edge: 'LIVES_IN', min: 1}) YIELD node, count RETURN node.id, count",
     {S("p4") + " | " + I(0)}},
    {"cardinality needs its count column",
     "CALL cardinality_violation({type: 'Person', edge: 'KNOWS'}) YIELD node RETURN node",
     {execution_error("CALL cardinality_violation: must YIELD 'count'. Got [\"node\"].")}},
    {"a target of another type", "CALL type_range_violation({edge: 'LIVES_IN', expected_target: 'City'}) "
     "YIELD source, target RETURN source.id, target.id", {pair("p3", "p1")}},
    {"sources compared by exact type name",
     "CALL type_domain_violation({edge: 'LIVES_IN', expected_source: 'City'}) YIELD source, target, rule "
     "RETURN source.id, rule", {pair("p1", "LIVES_IN"), pair("p2", "LIVES_IN"), pair("p3", "LIVES_IN")}},
    {"a chain without its shortcut, labelled past a parameter of another kind",
     "CALL transitivity_violation({rel: 'PART_OF', edge: 5}) YIELD a, b, c, rule RETURN a.id, b.id, c.id, rule",
     {pair("p1", "p2") + " | " + pair("p3", "PART_OF")}},
    {"a two-node cycle is no transitivity violation",
     "CALL transitivity_violation({rel: 'PAIRED'}) YIELD a, b, c RETURN a", {}},
    {"parallel edges repeat a chain",
     "CALL transitivity_violation({rel: 'KNOWS'}) YIELD a, b, c RETURN a.id, b.id, c.id ORDER BY a.id, b.id, c.id",
     {pair("p2", "p1") + " | " + S("p3"), pair("p2", "p1") + " | " + S("p3"), pair("p3", "p1") + " | " + S("p2"),
      pair("p4", "p2") + " | " + S("p1")}},
    {"the transitivity hint has no optional part", "CALL transitivity_violation({}) YIELD a, b, c",
     {execution_error("CALL transitivity_violation: missing required parameter 'rel'. Use map syntax \u2014 e.g. "
                      "CALL transitivity_violation({rel: 'X'}). Accepted parameters \u2014 required: [rel].")}},
};

INSTANTIATE_TEST_SUITE_P(Statements, RuleBuilders, ::testing::ValuesIn(kBuilderCases),
                         [](const auto& info) { return case_name(info.param.label); });

// The scans test the statement themselves (the dispatcher's entry check is bypassed here), so a statement
// cancelled or timed out while one runs answers that, not the rows found so far.
struct ScanCall {
  std::string name;
  ProcedureArgs args;
  std::vector<std::string> columns;
};

void PrintTo(const ScanCall& c, std::ostream* out) { *out << c.name; }

class RuleScans : public ::testing::TestWithParam<ScanCall> {};

TEST_P(RuleScans, StopForACancelledOrLateStatement) {
  const DirGraph things = rule_graph();
  const DirGraph people = builder_graph();
  std::vector<YieldItem> items;
  for (const std::string& column : GetParam().columns) items.push_back({column, {}});
  for (const DirGraph* graph : {&things, &people}) {
    executor::CypherExecutor ex;
    ex.graph = graph;
    const auto run = [&] { return run_rule_procedure(ex, GetParam().name, GetParam().args, items); };
    const ProcedureRows unchecked = run();
    // A call that names the other graph's types, or finds nothing in this one, shows nothing stopping.
    if (!unchecked || unchecked->empty()) continue;
    ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
    const ProcedureRows cancelled = run();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), executor::kQueryCancelledText);
    ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const ProcedureRows late = run();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), executor::kQueryTimedOutText);
    return;
  }
  FAIL() << "no graph gives the call rows to stop";
}

Value text(const char* value) { return Value::string(value); }

const std::vector<ScanCall> kScanCalls = {
    {"self_loop", {{"type", text("Thing")}, {"edge", text("LOOP")}}, {"node"}},
    {"null_property", {{"type", text("Thing")}, {"property", text("note")}}, {"node"}},
    {"duplicate_title", {{"type", text("Thing")}}, {"node"}},
    {"duplicate_id", {{"type", text("Thing")}}, {"node"}},
    {"parallel_edges", {{"edge", text("KNOWS")}}, {"a", "b", "count"}},
    {"orphan_node", {{"type", text("Person")}, {"link_type", text("NOPE")}}, {"node"}},
    {"cycle_2step", {{"type", text("Person")}, {"edge", text("KNOWS")}}, {"node_a", "node_b"}},
    {"inverse_violation", {{"rel_a", text("KNOWS")}, {"rel_b", text("KNOWS")}}, {"a", "b"}},
    {"missing_required_edge", {{"type", text("Person")}, {"edge", text("LIVES_IN")}}, {"node"}},
    {"missing_inbound_edge", {{"type", text("Person")}, {"edge", text("KNOWS")}}, {"node"}},
    {"cardinality_violation", {{"type", text("Person")}, {"edge", text("KNOWS")}, {"max", Value::int64(1)}},
     {"node", "count"}},
    {"type_domain_violation", {{"edge", text("LIVES_IN")}, {"expected_source", text("City")}}, {"source", "target"}},
    {"type_range_violation", {{"edge", text("LIVES_IN")}, {"expected_target", text("City")}}, {"source", "target"}},
    {"transitivity_violation", {{"rel", text("PART_OF")}}, {"a", "b", "c"}},
};

INSTANTIATE_TEST_SUITE_P(EveryRule, RuleScans, ::testing::ValuesIn(kScanCalls),
                         [](const auto& info) { return info.param.name; });

TEST(RuleRouter, RefusesANameItDoesNotServe) {
  const DirGraph graph = rule_graph();
  executor::CypherExecutor ex;
  ex.graph = &graph;
  const ProcedureRows rows = run_rule_procedure(ex, "db.labels", {}, {});
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error(),
            "internal error: entered unreachable code: non-rule procedure routed to rule dispatcher: db.labels");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
