/*
 * Checks the rule procedures, outline and kg_knn on small graphs whose nodes and relationships are
 * laid out so that the expected rows can be worked out by hand. For the table-driven suites a
 * builder function makes the graph once, and each case runs one statement and compares the whole
 * answer, rows or error line. The scan and router tests at the end skip the statement layer and
 * call run_rule_procedure directly; the scans rebuild three of the same graphs. A node or
 * relationship added to a builder can therefore change answers in more than one suite.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/languages/cypher/procedures/rule_procedures.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "support/type_tables.hpp"
#include "procedure_test_support.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;
using statement::testing::kNull;

// Shared by the statement suites below. A label becomes a test name, so it must be unique within
// its table.
struct RuleCase {
  std::string label;
  std::string text;
  // Compared in order. A failing statement gives exactly one line, starting with "error: ".
  std::vector<std::string> rows;
};

// Failures show the statement itself, which can be run again as it stands.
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
dir_graph::SharedGraph rule_graph() {
  // The shared id is meant: its load warning is collected here, not printed against the process's budget.
  dir_graph::DuplicateIdCollector loading;
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // Builds one row in the column order id, name, note. The strings are taken by value and moved
  // in, so each call owns its data.
  const auto thing = [](std::string id, std::string title, Value note) {
    return std::vector<Value>{Value::string(std::move(id)), Value::string(std::move(title)), std::move(note)};
  };
  // Both "dup" rows end up as separate nodes; the duplicate_id case relies on finding the two of
  // them, C and D.
  add_nodes(graph, "Thing", {"id", "name", "note"},
            {thing("t1", "A", Value::string("x")), thing("t2", "B", Value::string("")),
             thing("t3", "A", Value::string("z")), thing("dup", "C", Value::string("w")),
             thing("t5", "A", Value::null()), thing("dup", "D", Value::string("y"))},
            &loading);
  // This title equals that of three Things. Titles are compared within one type, so the
  // duplicate_title case for Other still finds nothing.
  add_nodes(graph, "Other", {"id", "name"}, {{Value::string("o1"), Value::string("A")}});
  add_nodes(graph, "Box", {"id", "name", "items", "size"},
            {{Value::string("b1"), Value::string("b1"), Value::list({}), Value::int64(0)}});
  add_nodes(graph, "Mixed", {"id", "name", "note"},
            {{Value::string("m1"), Value::string("m1"), Value::int64(1)},
             {Value::string("m2"), Value::string("m2"), Value::string("")},
             {Value::string("m3"), Value::string("m3"), Value::string("z")}});
  // Looks a node up by id, so it is used for the unique ids only; "dup" would not say which of two
  // nodes is meant.
  const auto t = [&](const char* id) { return node_of(graph, "Thing", id); };
  // The second identical loop shows that self_loop yields nodes and not relationships: t1 comes
  // back once.
  add_edge(graph, t("t1"), t("t1"), "LOOP");
  add_edge(graph, t("t1"), t("t1"), "LOOP");
  add_edge(graph, t("t2"), t("t2"), "OTHER");
  // Pairs are ordered. t1 -> t2 occurs twice and is reported with count 2, while the single t2 ->
  // t1 stays apart. Counting both directions together would give 3.
  add_edge(graph, t("t1"), t("t2"), "KNOWS");
  add_edge(graph, t("t2"), t("t1"), "KNOWS");
  add_edge(graph, t("t1"), t("t2"), "KNOWS");
  add_edge(graph, t("t3"), t("t5"), "KNOWS");
  return graph_handle;
}

// The builder is a template argument, so this suite has its own static graph, made before its
// first case and released after its last.
class RuleProcedures : public SharedGraphTest<RuleCase, rule_graph> {};

TEST_P(RuleProcedures, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// An unknown relationship type or property is an ordinary answer: 'NOPE' gives no loops, and a
// property no node carries counts as null on every node. An unknown node type such as 'Thig' is an
// error instead. Parameters are checked before the yielded columns: the cardinality call lacks
// both `type` and the `count` column, and the message names `type`. Missing and wrongly typed
// parameters have different texts, and the latter shows the value with its kind, as in Int64(3).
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

// Labels hold spaces, which GoogleTest does not accept in test names, so case_name converts them.
INSTANTIATE_TEST_SUITE_P(Statements, RuleProcedures, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return case_name(info.param.label); });

// People p1..p4 and the city c1 (type-index order):
//   KNOWS     p1 -> p2, p2 -> p1, p1 -> p3 (twice), p3 -> p1, p4 -> p2 (one way)
//   LIVES_IN  p1 -> c1, p2 -> c1, p3 -> p1 (a person as the target); recorded as flowing Person -> City
//   PART_OF   p1 -> p2 -> p3 without p1 -> p3
//   PAIRED    p1 -> p2 -> p1
dir_graph::SharedGraph builder_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // Id and name are the same text, so a row reads the same whichever of the two a statement
  // returns.
  const auto row = [](const char* id) { return std::vector<Value>{Value::string(id), Value::string(id)}; };
  add_nodes(graph, "Person", {"id", "name"}, {row("p1"), row("p2"), row("p3"), row("p4")});
  add_nodes(graph, "City", {"id", "name"}, {row("c1")});
  const auto p = [&](const char* id) { return node_of(graph, "Person", id); };
  const NodeIndex c1 = node_of(graph, "City", "c1");
  // The repeated p1 -> p3 gives p1 three outgoing KNOWS, which the maximum of 1 reports as count
  // 3, and it doubles rows in the cycle and chain cases. p4 -> p2 is the only link without a
  // return, so the symmetry rule reports just that pair. Nothing points at p4, which makes it the
  // one Person without an inbound KNOWS.
  for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
           {"p1", "p2"}, {"p2", "p1"}, {"p1", "p3"}, {"p1", "p3"}, {"p3", "p1"}, {"p4", "p2"}})
    add_edge(graph, p(from), p(to), "KNOWS");
  add_edge(graph, p("p1"), c1, "LIVES_IN");
  add_edge(graph, p("p2"), c1, "LIVES_IN");
  // The target contradicts the ends recorded below, which gives type_range_violation its only row.
  // The relationship still counts for p3 as a source, so missing_required_edge reports p4 alone.
  add_edge(graph, p("p3"), p("p1"), "LIVES_IN");
  // With p1 -> p2 and p2 -> p3 but no p1 -> p3, this is the single open chain of its type.
  add_edge(graph, p("p1"), p("p2"), "PART_OF");
  add_edge(graph, p("p2"), p("p3"), "PART_OF");
  // Going there and back would make a chain from p1 to p1, which the transitivity rule must leave
  // out.
  add_edge(graph, p("p1"), p("p2"), "PAIRED");
  add_edge(graph, p("p2"), p("p1"), "PAIRED");
  // Only LIVES_IN gets recorded ends. They drive the DirectionMismatch refusals; KNOWS has none
  // here, so asking for its inbound side on Person runs the scan and yields p4.
  dir_graph::ConnectionTypeMetadata metadata;
  metadata["LIVES_IN"].source_types = {"Person"};
  metadata["LIVES_IN"].target_types = {"City"};
  tessel::testing::install_connection_type_metadata(graph, std::move(metadata));
  return graph_handle;
}

// Uses a second graph, because the rules tested here need two node types and recorded relationship
// ends.
class RuleBuilders : public SharedGraphTest<RuleCase, builder_graph> {};

TEST_P(RuleBuilders, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Joins two shown strings with the separator of the row display. It also serves for an id beside a
// relationship name, and longer rows are built by appending to it.
std::string pair(const char* a, const char* b) { return S(a) + " | " + S(b); }

// The KNOWS chains, worked out: p2 -> p1 -> p3 has no shortcut and appears twice because p1 -> p3
// is doubled; p3 -> p1 -> p2 and p4 -> p2 -> p1 appear once each; chains returning to their start
// are skipped. That makes four rows. Cycles name each pair once, with p1 first, and p1 with p3
// again appears twice. Bounds are lenient where names are strict: a maximum given as a string or a
// negative minimum is ignored, whereas direction 'IN' is refused.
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

// Makes a graph from one write statement. A failed statement throws during suite setup, so a typo
// in the CREATE text is reported as such and does not turn up as missing rows in the cases.
dir_graph::SharedGraph created(std::string_view text) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const auto result = write::execute_mut(graph, text, statement::ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  return graph_handle;
}

// Dirs along CONTAINS, in creation order (the storage yields a node's outgoing relationships newest first): root -> a, root -> b, a -> c, c -> root (back to the root), x -> root
// (pointing at the root only), and root -[OTHER]-> z. Dir and File both hold an id 'main'; Num holds the integer
// id 7, Text the string id '7', Uid the unique id 7.
dir_graph::SharedGraph outline_graph() {
  // The order of the node patterns matters: root, a and b become node indexes 0, 1 and 2, and the
  // token case expects these numbers. The order of the relationships matters too, since root -> b
  // is created after root -> a and is therefore visited first.
  dir_graph::SharedGraph graph_handle = created(
      "CREATE (r:Dir {id: 'root'}), (a:Dir {id: 'a'}), (b:Dir {id: 'b'}), (c:Dir {id: 'c'}), (x:Dir {id: 'x'}), "
      "(z:Dir {id: 'z'}), (:Dir {id: 'main'}), (:File {id: 'main'}), (:Num {id: 7}), (:Text {id: '7'}), "
      "(r)-[:CONTAINS]->(a), (r)-[:CONTAINS]->(b), (a)-[:CONTAINS]->(c), (c)-[:CONTAINS]->(r), "
      "(x)-[:CONTAINS]->(r), (r)-[:OTHER]->(z)");
  DirGraph& graph = *graph_handle;
  // Added as a batch because a literal 7 in CREATE is stored as an Int64, as the Num case shows;
  // this value is built as a unique id explicitly.
  add_nodes(graph, "Uid", {"id", "name"}, {{Value::unique_id(7), Value::string("u7")}});
  return graph_handle;
}

class Outline : public SharedGraphTest<RuleCase, outline_graph> {};

// Most of these statements have no ORDER BY, so the comparison also checks the order of the walk.
TEST_P(Outline, AnswersItsRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Left open after the edge so that a case can append further parameters before closing with "})".
// It must stay above the table: globals of one source file are initialised in order of definition,
// and the table's entries read this string.
const std::string kFromRoot = "CALL outline({root: 'root', root_type: 'Dir', edge: 'CONTAINS'";

// The walk from root: depth 0 is root, depth 1 is b and then a, and depth 2 is c, reached from a.
// The link c -> root leads to a node already visited, so it adds nothing and the walk ends. x only
// points at root and z hangs on another type, so neither appears. A root id must match exactly one
// node: the integer 7 fits both Num and Uid and is ambiguous without root_type, while the Text
// node '7' never matches it.
const std::vector<RuleCase> kOutlineCases = {
    {"breadth first along outgoing relationships of the type, each node once",
     kFromRoot + "}) YIELD node, depth, parent_id RETURN node.id, depth, parent_id",
     {S("root") + " | " + I(0) + " | " + kNull, S("b") + " | " + I(1) + " | " + S("root"),
      S("a") + " | " + I(1) + " | " + S("root"), S("c") + " | " + I(2) + " | " + S("a")}},
    {"max_depth 1 gives the root and its direct targets",
     kFromRoot + ", max_depth: 1}) YIELD node RETURN node.id", {S("root"), S("b"), S("a")}},
    {"max_depth 0 gives the root alone", kFromRoot + ", max_depth: 0}) YIELD node RETURN node.id", {S("root")}},
    {"tokens are node indexes, Null for the root's parent",
     kFromRoot + ", max_depth: 1}) YIELD node_token, parent_token RETURN node_token, parent_token",
     {I(0) + " | " + kNull, I(2) + " | " + I(0), I(1) + " | " + I(0)}},
    {"parent facts are Null for the root",
     kFromRoot + ", max_depth: 1}) YIELD node_type, node_id_type, parent_type, parent_id_type "
                 "RETURN node_type, node_id_type, parent_type, parent_id_type",
     {S("Dir") + " | " + S("String") + " | " + kNull + " | " + kNull,
      S("Dir") + " | " + S("String") + " | " + S("Dir") + " | " + S("String"),
      S("Dir") + " | " + S("String") + " | " + S("Dir") + " | " + S("String")}},
    {"a root type picks one of two nodes sharing an id",
     "CALL outline({root: 'main', root_type: 'File', edge: 'CONTAINS'}) YIELD node_type RETURN node_type",
     {S("File")}},
    {"an integer root finds an integer id", "CALL outline({root: 7, root_type: 'Num', edge: 'E'}) YIELD node_id_type "
     "RETURN node_id_type", {S("Int64")}},
    {"an integer root finds a unique id", "CALL outline({root: 7, root_type: 'Uid', edge: 'E'}) YIELD node_id_type "
     "RETURN node_id_type", {S("UniqueId")}},
    {"an integer root never finds a string id", "CALL outline({root: 7, root_type: 'Text', edge: 'E'}) YIELD node "
     "RETURN node", {execution_error("CALL outline: no node with id 7 and root_type 'Text'")}},
    {"an id nothing holds", "CALL outline({root: 42, edge: 'E'}) YIELD node RETURN node",
     {execution_error("CALL outline: no node with id 42")}},
    {"two nodes with the root id and no root type", "CALL outline({root: 'main', edge: 'E'}) YIELD node RETURN node",
     {execution_error("CALL outline: root main is ambiguous; pass root_type to select one node")}},
    {"two types holding the integer 7", "CALL outline({root: 7, edge: 'E'}) YIELD node RETURN node",
     {execution_error("CALL outline: root 7 is ambiguous; pass root_type to select one node")}},
    {"a missing root", "CALL outline({edge: 'E'}) YIELD node RETURN node",
     {execution_error("CALL outline: missing required parameter 'root'")}},
    {"a float max_depth", kFromRoot + ", max_depth: 1.0}) YIELD node RETURN node",
     {execution_error("CALL outline: 'max_depth' must be an integer, got Float64")}},
    {"a negative max_depth", kFromRoot + ", max_depth: -1}) YIELD node RETURN node",
     {execution_error("CALL outline: 'max_depth' must be non-negative")}},
};

INSTANTIATE_TEST_SUITE_P(Statements, Outline, ::testing::ValuesIn(kOutlineCases),
                         [](const auto& info) { return case_name(info.param.label); });

// Places located by (lat, lon) or, failing that, by the centroid of the WKT in `shape`, along the equator:
// p1 at longitude 0.001, p2 0.002, p3 0.003, p4 a string latitude but the point 0.004 as its shape, p5 a string
// latitude and a shape that is no WKT, p6 at -0.001 (as far from 0 as p1, and a larger node index).
dir_graph::SharedGraph place_graph() {
  // p1 has an integer latitude and the others floats, so both number kinds are covered. p4 and p5
  // have a text latitude, which sends them to their shape: p4's point puts it at longitude 0.004,
  // while p5 is left with no usable position and appears in no answer. p1 and p6 lie equally far
  // from longitude 0 on either side, which sets up the tie.
  dir_graph::SharedGraph graph_handle = created(
      "CREATE (:Place {id: 'p1', lat: 0, lon: 0.001}), (:Place {id: 'p2', lat: 0.0, lon: 0.002}), "
      "(:Place {id: 'p3', lat: 0.0, lon: 0.003}), (:Place {id: 'p4', lat: 'north', lon: 0.0, shape: 'POINT (0.004 0)'}), "
      "(:Place {id: 'p5', lat: 'south', lon: 0.0, shape: 'no shape'}), (:Place {id: 'p6', lat: 0.0, lon: -0.001}), "
      "(:Plain {id: 'q1', lat: 0.0, lon: 0.0})");
  DirGraph& graph = *graph_handle;
  // Names the properties to read: latitude and longitude first, and the shape as the fallback.
  dir_graph::SpatialConfig config;
  config.location = {"lat", "lon"};
  config.geometry = "shape";
  // Declared for Place alone. The Plain node has the same property names and sits exactly at the
  // origin, yet kg_knn finds nothing for its type.
  dir_graph::merge_spatial_config(graph, "Place", config);
  return graph_handle;
}

// The cases only read, so one located graph serves them all.
class NearestNodes : public SharedGraphTest<RuleCase, place_graph> {};

TEST_P(NearestNodes, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Open-ended like kFromRoot, and defined before its table for the same reason.
const std::string kNearOrigin = "CALL kg_knn({lat: 0, lon: 0, target_type: 'Place'";

const std::vector<RuleCase> kNearestCases = {
    {"nearest first, ties by the larger node index, shapes where the location is unusable",
     kNearOrigin + "}) YIELD node, distance_m RETURN node.id", {S("p6"), S("p1"), S("p2"), S("p3"), S("p4")}},
    {"the distance is geodesic metres", kNearOrigin + ", k: 2}) YIELD node, distance_m "
     "RETURN node.id, toInteger(round(distance_m))", {S("p6") + " | " + I(111), S("p1") + " | " + I(111)}},
    {"k 0 is raised to 1", kNearOrigin + ", k: 0}) YIELD node, distance_m RETURN node.id", {S("p6")}},
    {"a float k is truncated", kNearOrigin + ", k: 2.9}) YIELD node, distance_m RETURN node.id", {S("p6"), S("p1")}},
    {"a string k is no k", kNearOrigin + ", k: 'two'}) YIELD node, distance_m RETURN count(node)", {I(5)}},
    {"a type without a spatial declaration answers nothing",
     "CALL kg_knn({lat: 0, lon: 0, target_type: 'Plain'}) YIELD node, distance_m RETURN node", {}},
    {"a type without nodes", "CALL kg_knn({lat: 0, lon: 0, target_type: 'Nope'}) YIELD node, distance_m RETURN node",
     {execution_error("Type 'Nope' has no nodes in this graph")}},
    {"distance_m must be yielded before the type is read",
     "CALL kg_knn({lat: 0, lon: 0, target_type: 'Nope'}) YIELD node RETURN node",
     {execution_error("CALL kg_knn: must YIELD 'distance_m'. Got [\"node\"].")}},
    {"a missing coordinate", "CALL kg_knn({lon: 0, target_type: 'Place'}) YIELD node, distance_m RETURN node",
     {execution_error("CALL kg_knn: missing required parameter 'lat'. Accepted parameters \u2014 required: [lat, "
                      "lon, target_type], optional: [k].")}},
    {"a coordinate that is no number",
     "CALL kg_knn({lat: 0, lon: 'east', target_type: 'Place'}) YIELD node, distance_m RETURN node",
     {execution_error("CALL kg_knn: parameter 'lon' must be numeric, got String(\"east\")")}},
};

INSTANTIATE_TEST_SUITE_P(Statements, NearestNodes, ::testing::ValuesIn(kNearestCases),
                         [](const auto& info) { return case_name(info.param.label); });

// The scans test the statement themselves (the dispatcher's entry check is bypassed here), so a statement
// cancelled or timed out while one runs answers that, not the rows found so far.
struct ScanCall {
  // Used unchanged as the test name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  // Values as the procedure receives them, already evaluated; no statement is parsed here.
  ProcedureArgs args;
  std::vector<std::string> columns;
};

void PrintTo(const ScanCall& c, std::ostream* out) { *out << c.name; }

// Has no shared graph: each case builds its own three, because the table does not say which of
// them its call fits.
class RuleScans : public ::testing::TestWithParam<ScanCall> {};

// Runs the same call three times on one executor: first freely, to prove that it has rows to lose,
// then cancelled, then cancelled and late.
TEST_P(RuleScans, StopForACancelledOrLateStatement) {
  const dir_graph::SharedGraph things_handle = rule_graph();
  const DirGraph& things = *things_handle;
  const dir_graph::SharedGraph people_handle = builder_graph();
  const DirGraph& people = *people_handle;
  const dir_graph::SharedGraph places_handle = place_graph();
  const DirGraph& places = *places_handle;
  std::vector<YieldItem> items;
  for (const std::string& column : GetParam().columns) items.push_back({column, {}});
  // The graphs are tried in turn until one gives rows. transitivity_violation on PART_OF, for
  // example, finds nothing among the things and is tested on the people. Each graph gets a fresh
  // executor.
  for (const DirGraph* graph : {&things, &people, &places}) {
    executor::CypherExecutor ex;
    ex.graph = graph;
    // Captures the executor by reference, so later calls see the flag and the deadline set in
    // between.
    const auto run = [&] { return run_rule_procedure(ex, GetParam().name, GetParam().args, items); };
    const ProcedureRows unchecked = run();
    // A call that names the other graph's types, or finds nothing in this one, shows nothing stopping.
    if (!unchecked || unchecked->empty()) continue;
    // From here on the call is known to yield rows, so an empty or partial success would mean that
    // the scan missed the flag.
    ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
    const ProcedureRows cancelled = run();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), executor::kQueryCancelledText);
    // The flag stays set, so this also shows that the deadline is reported ahead of the
    // cancellation.
    ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const ProcedureRows late = run();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), executor::kQueryTimedOutText);
    // One graph with rows is enough; going on would only repeat the check.
    return;
  }
  // Reached when the free call failed or was empty on all three graphs. Without this the case
  // would pass having tested nothing.
  FAIL() << "no graph gives the call rows to stop";
}

// Shortens the argument maps in the table below.
Value text(const char* value) { return Value::string(value); }

// Arguments are chosen to break the rule on at least one graph. Expecting City as the source of
// LIVES_IN makes all three of those relationships violations, and a maximum of 1 catches p1 with
// its three KNOWS. The columns listed must include those the procedure insists on, or the free run
// fails and the case ends in FAIL. A new rule needs an entry here with the same two properties.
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
    {"outline", {{"root", text("t1")}, {"edge", text("KNOWS")}}, {"node"}},
    {"kg_knn", {{"lat", Value::int64(0)}, {"lon", Value::int64(0)}, {"target_type", text("Place")}},
     {"node", "distance_m"}},
};

INSTANTIATE_TEST_SUITE_P(EveryRule, RuleScans, ::testing::ValuesIn(kScanCalls),
                         [](const auto& info) { return info.param.name; });

// `db.labels` is a real procedure, served through call_graph_procedure but not by this router. The
// mistake comes back as an ordinary error value, despite the wording of its text, so the caller
// keeps running.
TEST(RuleRouter, RefusesANameItDoesNotServe) {
  const dir_graph::SharedGraph graph_handle = rule_graph();
  const DirGraph& graph = *graph_handle;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  const ProcedureRows rows = run_rule_procedure(ex, "db.labels", {}, {});
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error(),
            "internal error: entered unreachable code: non-rule procedure routed to rule dispatcher: db.labels");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
