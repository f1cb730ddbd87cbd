/*
 * Runs CALL statements for dead_code, affected_tests, rev_diff and refresh_stats over one
 * hand-built graph and compares the text of the rows, or of the refusal, with literals.
 * analysis_graph() builds that graph, the AnalysisProcedures fixture takes it as its builder, and
 * an AnalysisCase supplies a statement with its answer. The expected rows count nodes and edges of
 * the whole graph, so a node or edge added for one case can change the answers of others. A last
 * test calls the procedure functions directly on an executor, to check that their scans notice a
 * cancel flag and a passed deadline.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/languages/cypher/procedures/analysis_procedures.hpp"
#include "graph/languages/cypher/procedures/schema_procedures.hpp"
#include "procedure_test_support.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;

// One statement and its answer. The label becomes part of the gtest name through case_name, so two
// labels must not end up as the same name: gtest refuses duplicate names in one suite.
struct AnalysisCase {
  std::string label;
  std::string text;
  // One string for a row, its cells joined by " | ", in the order the statement yields them. A
  // refusal is written as a single string made by execution_error, and an empty list means the
  // statement succeeds without rows.
  std::vector<std::string> rows;
};

// gtest finds this by argument-dependent lookup and prints the statement for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const AnalysisCase& c, std::ostream* out) { *out << c.text; }

// Functions, in insertion order (the type index's order):
//   pkg.main_loop    unused; only its last segment's prefix is "main"        -> reported
//   pkg.caller       calls pkg.used, nothing calls it                          -> reported
//   pkg.used         called                                                    -> dropped
//   pkg.main         entry point                                               -> dropped
//   app::main        entry point after "::"                                    -> dropped
//   pkg.Widget.__init__  dunder                                                -> dropped
//   pkg.decorator    decorates pkg.used (outgoing DECORATES)                   -> dropped
//   pkg.test_thing   is_test                                                   -> dropped unless include_tests
//   pkg.exported     visibility "pub"                                          -> dropped with exclude_public
//   pkg.handler      an incoming HANDLES edge                                  -> dropped
//   pkg.shy          visibility "Pub" (case differs)                           -> reported even with exclude_public
// Files: tests/test_a.py imports src/a.py; src/b.py imports src/a.py; tests/test_b.py imports src/b.py;
//   tests/test_c.py imports tests/test_b.py; the Module pkg (marked as test code) imports src/a.py;
//   tests/lonely_test.py only mentions src/a.py.
// Revisions, on Function and Class nodes (revs, rev_fp):
//   r.same [v1, v2] [x, x]; r.changed [v1, v2] [x, y]; r.added [v2]; r.removed [v1];
//   r.short [v1, v2] [x]; r.nofp [v1, v2] -; r.again [v2, v1] [p, q]; and of type Declared:
//   c.added [v2, v3] [m, n]
dir_graph::SharedGraph analysis_graph() {
  // The handle owns the graph and `graph` is only a reference into it, so the handle is what the
  // function has to return.
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The id doubles as the name, so entry points such as pkg.main and dunders such as
  // pkg.Widget.__init__ are recognised from a dotted name, not from a bare last segment.
  const auto fn = [](std::string id, Value is_test, Value visibility) {
    return std::vector<Value>{Value::string(id), Value::string(id), std::move(is_test), std::move(visibility)};
  };
  // Given where a function says nothing about tests or visibility. pkg.exported carries an
  // explicit false for is_test instead, so both ways of not being a test are covered.
  const Value none = Value::null();
  // The order of this list is part of the expectations: the dead_code cases have no ORDER BY and
  // list their ids in the order added here. Moving an entry means reordering the rows of those
  // cases.
  add_nodes(graph, "Function", {"id", "name", "is_test", "visibility"},
            {fn("pkg.main_loop", none, none), fn("pkg.caller", none, none), fn("pkg.used", none, none),
             fn("pkg.main", none, none), fn("app::main", none, none), fn("pkg.Widget.__init__", none, none),
             fn("pkg.decorator", none, none), fn("pkg.test_thing", Value::boolean(true), none),
             fn("pkg.exported", Value::boolean(false), Value::string("pub")), fn("pkg.handler", none, none),
             fn("pkg.shy", none, Value::string("Pub"))});
  // The source of the HANDLES edge is not a Function, so pkg.handler is kept out of the report by
  // an edge that comes from another node type.
  add_nodes(graph, "Route", {"id", "name"}, {{Value::string("GET /"), Value::string("GET /")}});
  // Looks the node up by its id, so it can be used only after add_nodes has put the functions into
  // the graph.
  const auto f = [&](const char* id) { return node_of(graph, "Function", id); };
  // Makes pkg.used live. The edge does nothing for its source: pkg.caller has an outgoing call but
  // no incoming edge, and is reported.
  add_edge(graph, f("pkg.caller"), f("pkg.used"), "CALLS");
  // Here it is the source that matters: pkg.decorator has no incoming edge and is spared for the
  // DECORATES edge it sends out, in contrast to pkg.caller above.
  add_edge(graph, f("pkg.decorator"), f("pkg.used"), "DECORATES");
  add_edge(graph, node_of(graph, "Route", "GET /"), f("pkg.handler"), "HANDLES");

  const auto file = [](std::string id, bool is_test) {
    return std::vector<Value>{Value::string(id), Value::string(id), Value::boolean(is_test)};
  };
  add_nodes(graph, "File", {"id", "name", "is_test"},
            {file("src/a.py", false), file("src/b.py", false), file("tests/test_a.py", true),
             file("tests/test_b.py", true), file("tests/test_c.py", true), file("tests/lonely_test.py", true)});
  // Marked as test code although it is not a File, so affected_tests has to report it too: it
  // appears as the test_file "pkg" at depth 1.
  add_nodes(graph, "Module", {"id", "name", "is_test"}, {{Value::string("pkg"), Value::string("pkg"), Value::boolean(true)}});
  const auto file_node = [&](const char* id) { return node_of(graph, "File", id); };
  // The edges run from importer to imported file, and affected_tests goes against them. From
  // src/a.py it meets tests/test_a.py, src/b.py and pkg at depth 1, tests/test_b.py at 2 and
  // tests/test_c.py at 3. src/b.py is passed through but not reported, since its is_test is false.
  add_edge(graph, file_node("tests/test_a.py"), file_node("src/a.py"), "IMPORTS");
  add_edge(graph, file_node("src/b.py"), file_node("src/a.py"), "IMPORTS");
  add_edge(graph, file_node("tests/test_b.py"), file_node("src/b.py"), "IMPORTS");
  add_edge(graph, file_node("tests/test_c.py"), file_node("tests/test_b.py"), "IMPORTS");
  add_edge(graph, node_of(graph, "Module", "pkg"), file_node("src/a.py"), "IMPORTS");
  // The listed file imports nothing of interest through another edge type.
  add_edge(graph, file_node("tests/lonely_test.py"), file_node("src/a.py"), "MENTIONS");

  // The name is the id plus " title", so a row of rev_diff shows which of the two went into
  // qualified_name and which into name. The line number is 7 throughout.
  const auto rev = [](std::string id, Value revs, Value fingerprints) {
    return std::vector<Value>{Value::string(id), Value::string(id + " title"), std::move(revs),
                              std::move(fingerprints), Value::string("src/" + id + ".py"), Value::int64(7)};
  };
  // The names have to stay in the order in which rev writes its values, because add_nodes is given
  // bare value lists.
  const std::vector<std::string> columns{"id", "name", "revs", "rev_fp", "file_path", "line_number"};
  // Fingerprints pair with revisions by position: r.again lists v2 first, so p belongs to v2 and q
  // to v1, and the node counts as changed. r.short has one fingerprint for two revisions and
  // r.nofp has none, and neither is reported as changed. r.again is added last yet stands before
  // r.changed in the expected rows, which are therefore not in insertion order.
  add_nodes(graph, "Revisioned", columns,
            {rev("r.same", texts({"v1", "v2"}), texts({"x", "x"})),
             rev("r.changed", texts({"v1", "v2"}), texts({"x", "y"})),
             rev("r.removed", texts({"v1"}), none),
             rev("r.added", texts({"v2"}), none),
             rev("r.short", texts({"v1", "v2"}), texts({"x"})),
             rev("r.nofp", texts({"v1", "v2"}), none),
             rev("r.again", texts({"v2", "v1"}), texts({"p", "q"}))});
  // The only node with v3, and of a second type, so the node_type cases can tell a scoped diff
  // from an unscoped one. Scoped to Declared, v1 is refused and only v2 and v3 are offered.
  add_nodes(graph, "Declared", columns, {rev("c.added", texts({"v2", "v3"}), texts({"m", "n"}))});
  return graph_handle;
}

// The base template takes the builder as an argument and provides graph_, the handle that the test
// body dereferences.
class AnalysisProcedures : public SharedGraphTest<AnalysisCase, analysis_graph> {};

TEST_P(AnalysisProcedures, AnswerTheirRows) {
  // Whole vectors are compared, so row order counts. In a case without ORDER BY the expectation
  // fixes the order in which the procedure itself yields.
  EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows);
}

// Passes each text through S, the helper used for a string cell elsewhere in the table, for rows
// that consist of one such cell.
std::vector<std::string> strings(std::vector<std::string> texts) {
  for (std::string& text : texts) text = S(text);
  return texts;
}

// Some answers need working out. With one call for each input row, i = 1 makes exclude_public
// false and gives 4 rows, while i = 2 drops pkg.exported and gives 3. A max_depth of 1.9 is cut to
// 1. The type list ['Declared', 7, 'Declared'] ignores the number but scans the repeated type
// twice, so its row appears twice, whereas [1, 2] leaves no type name and the diff is unscoped.
// The edge counts add up to 4 + 5 * 1 = 9.
const std::vector<AnalysisCase> kAnalysisCases = {
    // dead_code
    {"dead code by default", "CALL dead_code() YIELD node RETURN node.id",
     strings({"pkg.main_loop", "pkg.caller", "pkg.exported", "pkg.shy"})},
    {"dead code without public", "CALL dead_code({exclude_public: true}) YIELD node RETURN node.id",
     strings({"pkg.main_loop", "pkg.caller", "pkg.shy"})},
    {"dead code with tests", "CALL dead_code({include_tests: true}) YIELD node AS f RETURN f.id",
     strings({"pkg.main_loop", "pkg.caller", "pkg.test_thing", "pkg.exported", "pkg.shy"})},
    {"dead code reads only the boolean true", "CALL dead_code({exclude_public: 'yes', include_tests: 1}) YIELD node "
     "RETURN node.id", strings({"pkg.main_loop", "pkg.caller", "pkg.exported", "pkg.shy"})},
    {"dead code after a match that found nothing", "MATCH (n:Nope) CALL dead_code() YIELD node RETURN node.id", {}},
    {"dead code once per input row", "UNWIND [1, 2] AS i CALL dead_code({exclude_public: i = 2}) YIELD node "
     "RETURN i, count(node) ORDER BY i", {I(1) + " | " + I(4), I(2) + " | " + I(3)}},
    // affected_tests
    {"tests reaching a changed file", "CALL affected_tests({files: ['src/a.py']}) YIELD test_file, depth "
     "RETURN test_file, depth",
     {S("pkg") + " | " + I(1), S("tests/test_a.py") + " | " + I(1), S("tests/test_b.py") + " | " + I(2), S("tests/test_c.py") + " | " + I(3)}},
    {"depth bounds the walk", "CALL affected_tests({files: ['src/a.py'], max_depth: 2}) YIELD test_file RETURN test_file",
     strings({"pkg", "tests/test_a.py", "tests/test_b.py"})},
    {"float depth truncates", "CALL affected_tests({files: ['src/a.py'], max_depth: 1.9}) YIELD test_file",
     strings({"pkg", "tests/test_a.py"})},
    {"depth zero", "CALL affected_tests({files: ['src/a.py'], max_depth: 0})", {}},
    {"negative depth", "CALL affected_tests({files: ['src/a.py'], max_depth: -3})", {}},
    {"depth of another kind is the default", "CALL affected_tests({files: ['src/a.py'], max_depth: 'x'}) YIELD depth",
     {I(1), I(1), I(2), I(3)}},
    {"one path as text", "CALL affected_tests({files: 'src/b.py'}) YIELD test_file, depth "
     "RETURN test_file, depth",
     {S("tests/test_b.py") + " | " + I(1), S("tests/test_c.py") + " | " + I(2)}},
    {"a list literal in text", "CALL affected_tests({files: \"[src/b.py, 'tests/test_b.py']\"}) YIELD test_file, depth "
     "RETURN test_file, depth",
     {S("tests/test_c.py") + " | " + I(1)}},
    {"the changed test file itself is not reported",
     "CALL affected_tests({files: ['tests/test_b.py']}) YIELD test_file, depth "
     "RETURN test_file, depth",
     {S("tests/test_c.py") + " | " + I(1)}},
    {"empty list", "CALL affected_tests({files: []})", {}},
    {"empty list literal text", "CALL affected_tests({files: '[]'})", {}},
    {"unknown paths", "CALL affected_tests({files: ['nope.py', 3]})", {}},
    {"missing files", "CALL affected_tests()",
     {execution_error("CALL affected_tests: missing required parameter 'files'. Use map syntax \u2014 e.g. CALL "
                      "affected_tests({files: ['src/foo.py'], max_depth: 5}).")}},
    {"files of another kind", "CALL affected_tests({files: 42})",
     {execution_error("CALL affected_tests: parameter 'files' must be a list of file paths (got Int64(42)).")}},
    // rev_diff
    {"revision diff", "CALL rev_diff({from: 'v1', to: 'v2'}) YIELD bucket, type, qualified_name, name, file, line "
     "RETURN bucket, type, qualified_name, name, file, line",
     {S("added") + " | " + S("Declared") + " | " + S("c.added") + " | " + S("c.added title") + " | " +
          S("src/c.added.py") + " | " + I(7),
      S("added") + " | " + S("Revisioned") + " | " + S("r.added") + " | " + S("r.added title") + " | " +
          S("src/r.added.py") + " | " + I(7),
      S("changed") + " | " + S("Revisioned") + " | " + S("r.again") + " | " + S("r.again title") + " | " +
          S("src/r.again.py") + " | " + I(7),
      S("changed") + " | " + S("Revisioned") + " | " + S("r.changed") + " | " + S("r.changed title") + " | " +
          S("src/r.changed.py") + " | " + I(7),
      S("removed") + " | " + S("Revisioned") + " | " + S("r.removed") + " | " + S("r.removed title") + " | " +
          S("src/r.removed.py") + " | " + I(7)}},
    {"revision diff reversed", "CALL rev_diff({from: 'v2', to: 'v1'}) YIELD bucket, qualified_name",
     {S("added") + " | " + S("r.removed"), S("changed") + " | " + S("r.again"), S("changed") + " | " + S("r.changed"),
      S("removed") + " | " + S("c.added"), S("removed") + " | " + S("r.added")}},
    {"scoped to a type", "CALL rev_diff({from: 'v2', to: 'v3', node_type: 'Declared'}) YIELD bucket, qualified_name "
     "RETURN bucket, qualified_name", {S("changed") + " | " + S("c.added")}},
    {"revisions are those of the scoped types", "CALL rev_diff({from: 'v1', to: 'v2', node_type: 'Declared'})",
     {execution_error("CALL rev_diff: revision v1 is not present in this graph. Available revs: [v2, v3].")}},
    {"scoped to a list of types",
     "CALL rev_diff({from: 'v2', to: 'v3', node_type: ['Declared', 7, 'Declared']}) YIELD bucket, qualified_name "
     "RETURN bucket, qualified_name",
     {S("changed") + " | " + S("c.added"), S("changed") + " | " + S("c.added")}},
    {"a list of numbers does not scope", "CALL rev_diff({from: 'v1', to: 'v3', node_type: [1, 2]}) YIELD qualified_name",
     strings({"c.added", "r.again", "r.changed", "r.nofp", "r.removed", "r.same", "r.short"})},
    {"same revision twice", "CALL rev_diff({from: 'v1', to: 'v1'})", {}},
    {"missing from", "CALL rev_diff({to: 'v2'})",
     {execution_error("CALL rev_diff: missing required parameter 'from'. Use map syntax \u2014 e.g. CALL "
                      "rev_diff({from: 'v1', to: 'v2'}).")}},
    {"missing to", "CALL rev_diff({from: 'v1'})",
     {execution_error("CALL rev_diff: missing required parameter 'to'. Use map syntax \u2014 e.g. CALL "
                      "rev_diff({from: 'v1', to: 'v2'}).")}},
    {"from of another kind", "CALL rev_diff({from: 1, to: 'v2'})",
     {execution_error("CALL rev_diff: parameter 'from' must be a string, got Int64(1)")}},
    {"unknown revision", "CALL rev_diff({from: 'v1', to: 'v9'})",
     {execution_error("CALL rev_diff: revision v9 is not present in this graph. Available revs: [v1, v2, v3].")}},
    {"unknown type has no revisions", "CALL rev_diff({from: 'v1', to: 'v2', node_type: 'Nope'})",
     {execution_error("CALL rev_diff: this graph has no `revs` property \u2014 it is not a multi-rev graph. Build "
                      "one with a multi-rev code-graph builder (vantrel: build --revs v1,v2).")}},
    {"type without revisions", "CALL rev_diff({from: 'v1', to: 'v2', node_type: 'File'})",
     {execution_error("CALL rev_diff: this graph has no `revs` property \u2014 it is not a multi-rev graph. Build "
                      "one with a multi-rev code-graph builder (vantrel: build --revs v1,v2).")}},
    // refresh_stats
    {"fresh edge counts",
     "CALL refresh_stats() YIELD src_type, edge_type, tgt_type, count RETURN src_type, edge_type, tgt_type, count",
     {S("File") + " | " + S("IMPORTS") + " | " + S("File") + " | " + I(4),
      S("File") + " | " + S("MENTIONS") + " | " + S("File") + " | " + I(1),
      S("Function") + " | " + S("CALLS") + " | " + S("Function") + " | " + I(1),
      S("Function") + " | " + S("DECORATES") + " | " + S("Function") + " | " + I(1),
      S("Module") + " | " + S("IMPORTS") + " | " + S("File") + " | " + I(1),
      S("Route") + " | " + S("HANDLES") + " | " + S("Function") + " | " + I(1)}},
    {"fresh edge counts under an alias", "CALL refresh_stats() YIELD count AS n RETURN sum(n)", {I(9)}},
};

// The lambda names each instance after its label, so a failure points at the case instead of at an
// index.
INSTANTIATE_TEST_SUITE_P(Statements, AnalysisProcedures, ::testing::ValuesIn(kAnalysisCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

// The scans test the statement themselves (the dispatcher's entry check is bypassed here), so a statement
// cancelled or timed out while one runs stops it.
TEST(AnalysisScans, StopForACancelledOrLateStatement) {
  const dir_graph::SharedGraph graph_handle = analysis_graph();
  const DirGraph& graph = *graph_handle;
  // The arguments are built by hand because no statement is parsed here. They have to be valid for
  // the procedures, or the first loop below would fail before cancellation is tested.
  const ProcedureArgs files{{"files", texts({"src/a.py"})}};
  const ProcedureArgs revisions{{"from", Value::string("v1")}, {"to", Value::string("v2")}};
  const ProcedureArgs property{{"node_type", Value::string("Function")}, {"property", Value::string("id")}};
  const std::vector<YieldItem> node{{"node", {}}};
  const std::vector<YieldItem> test_file{{"test_file", {}}};
  const std::vector<YieldItem> bucket{{"bucket", {}}};
  const std::vector<YieldItem> values{{"value_count", {}}};
  // Only the graph is set. The deadline member keeps its default state, under which the first
  // round is expected to run to the end.
  executor::CypherExecutor ex;
  ex.graph = &graph;
  // Captures ex by reference, so each round sees the deadline settings made just before it. The
  // fourth call goes to the schema procedures, whose property scan is held to the same rule.
  const auto run_all = [&] {
    return std::vector<ProcedureRows>{call_analysis_procedure(ex, "dead_code", {}, node),
                                      call_analysis_procedure(ex, "affected_tests", files, test_file),
                                      call_analysis_procedure(ex, "rev_diff", revisions, bucket),
                                      call_schema_procedure(ex, "db.property_stats", property, values)};
  };
  // Shows that the four calls succeed with these arguments, so the errors in the later rounds can
  // be put down to the deadline settings alone.
  for (const ProcedureRows& rows : run_all()) EXPECT_TRUE(rows.has_value());
  // The flag is already 1 when the scans begin, so the outcome does not depend on timing or on a
  // second thread.
  ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  for (const ProcedureRows& rows : run_all()) {
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), executor::kQueryCancelledText);
  }
  // The cancel flag is still set, so both reasons to stop now hold. The expected text is the
  // time-out, which means the deadline is reported ahead of the cancellation.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  for (const ProcedureRows& rows : run_all()) {
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), executor::kQueryTimedOutText);
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
