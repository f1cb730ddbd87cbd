/*
 * Plans one Cypher text with and without a named rewrite pass and checks what that pass may
 * change. SimplificationPassPlans compares both printed plans with expected text, then runs both
 * and compares their rows. WrittenClauses plans through a ParseCache and checks that the statement
 * held there still equals a fresh parse, so a rewrite must work on the plan and not on the cached
 * clauses. SimplificationExplain looks for the pass name among the plan's optimizer tags. The
 * suites share the graph of the fixture and one set of parameters, and they tie together through
 * the pass names, which must be spelled as the planner spells them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "planned_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The set is built on the first call and lives until the program ends, so options may keep a plain
// pointer to it. It binds only $name, to 'helper', which the membership case reads; the other
// statements run with it bound and unread.
const param::QueryParams& simplification_params() {
  static const param::QueryParams params{{"name", Value::string("helper")}};
  return params;
}

// ---- the plan before and after each simplification, and the same rows either way ----
// The plans are those EXPLAIN gives, as Cypher text; the "before" plans show the cost ordering of OR
// operands that runs later.

struct SimplificationCase {
  // Turned into the test's name by case_name, so two labels in one suite must not come out the
  // same: googletest wants distinct names for the parameters of a suite.
  std::string label;
  std::string text;
  std::string pass;    // switched off for the "before" plan
  // Compared character by character with what format_steps prints, brackets and operand order
  // included. Where this equals the text in after, the case states that the pass must leave the
  // statement alone.
  std::string before;  // the plan as Cypher text with the pass off
  std::string after;   // and with every pass on
};

// googletest finds this overload through the argument's type, so a failing case shows its
// statement instead of the raw bytes of the struct.
void PrintTo(const SimplificationCase& c, std::ostream* out) { *out << c.text; }

class SimplificationPassPlans : public SharedCodeGraphTest<SimplificationCase> {};

// The shape is checked with EXPECT, not ASSERT, so a plan that prints differently is still run and
// a failure also tells whether the rows differ.
TEST_P(SimplificationPassPlans, RewritesTheShapeAndKeepsTheRows) {
  const SimplificationCase& c = GetParam();
  // Only the pass under test is skipped. The other passes still act on both plans, so a difference
  // between the two comes from this pass and from what later passes can do with its result.
  const Plan without = planned_without(*graph_, c.text, {c.pass}, simplification_params());
  const Plan with = planned_without(*graph_, c.text, {}, simplification_params());
  EXPECT_EQ(cypher::testing::format_steps(without), c.before);
  EXPECT_EQ(cypher::testing::format_steps(with), c.after);
  // The plan without the pass supplies the expected rows, so no case has to list rows by hand. A
  // change in the shared graph therefore needs no change in the cases of this suite.
  const PlanRun want = run_plan_rows(*graph_, without, simplification_params());
  const PlanRun got = run_plan_rows(*graph_, with, simplification_params());
  expect_same_rows(want, got, false);
}

// A fixed `*2` becomes two single hops with an unnamed node between them. The cases set the limit
// at two hops in all: `*1` and `*1` both lower, while `*2` beside a plain hop makes three and
// stays. A named path or a relationship variable also stops it, since `r` over `*2` is a list that
// size(r) reads, and a single hop would bind one relationship instead. `*1..2` stays because it
// has no one length.
const std::string kLower = "lower_fixed_var_length_hops";
// count(x) skips nulls and count(*) counts rows, so they agree only where x cannot be null. A
// plain MATCH ensures that. After OPTIONAL MATCH a function that calls nothing still gives one row
// with m null: count(m) adds 0 for it, count(*) would add 1. `WITH n.name AS n` makes n a property
// value, which may be null, so the name alone does not show that n is a matched node.
const std::string kCount = "rewrite_count_bound_var_to_star";
// Equalities on one property are gathered in written order, with the property on either side:
// `n.lines = 5.0 OR 30 = n.lines OR n.lines = null` gives [5.0, 30, null]. A property with a
// single equality keeps it, as n.name = 'main' does beside n.lines IN [3, 12]. The pass goes into
// a NOT but not into an XOR, where even two equalities on n.lines stay as they are.
const std::string kFoldOrToIn = "fold_or_to_in";
// A filter may cross a WITH only if the names it reads mean the same on both sides. In `WITH n,
// n.name AS name WHERE n.lines > 10` it reads just n, so it moves. In `WITH *, m AS n` the later n
// is the called function; moved up, the test would read the caller's lines. With an aggregate, `c
// > 1` reads a count that does not exist before the WITH. DISTINCT holds the filter back as well.
const std::string kHoistWithWhere = "hoist_with_where";
// A WITH can go when it neither renames, sorts nor limits, and when dropping it lets no hidden
// name back in where it matters. In `WITH a MATCH (b:Function)` the second b is a new variable;
// without the WITH it would be the b already matched, and only called functions would come back.
// `WITH a AS a RETURN a.name` hides b too, but nothing reads b afterwards, so that one goes.
const std::string kPassThrough = "fold_pass_through_with";

// Cases stand grouped by pass, those that rewrite beside those that must not, so loosening a
// pass's condition should break one of the latter. A new case needs both texts exactly as
// format_steps prints them, with the effects of other passes. One example is `{name: 'main'}`
// appearing in the node after the hoist: the equality can reach the pattern only once it stands
// right behind the MATCH. Another is 'util' printed first in the "before" text of the first
// membership case, though it was written last.
INSTANTIATE_TEST_SUITE_P(
    Planner, SimplificationPassPlans,
    ::testing::Values(
        // The self-loop on recur is never walked twice: the explicit hops keep relationships distinct too.
        SimplificationCase{"two fixed hops become explicit",
                           "MATCH (a:Function)-[:CALLS*2]->(b) RETURN a.name, b.name", kLower,
                           "MATCH (a:Function)-[:CALLS*2]->(b) RETURN a.name, b.name",
                           "MATCH (a:Function)-[:CALLS]->()-[:CALLS]->(b) RETURN a.name, b.name"},
        SimplificationCase{"undirected fixed hops never turn back on one relationship",
                           "MATCH (a:Function {name: 'ping'})-[:CALLS*2]-(b) RETURN b.name", kLower,
                           "MATCH (a:Function {name: 'ping'})-[:CALLS*2]-(b) RETURN b.name",
                           "MATCH (a:Function {name: 'ping'})-[:CALLS]-()-[:CALLS]-(b) RETURN b.name"},
        SimplificationCase{"two single fixed hops both lower",
                           "MATCH (a:Function)-[:CALLS*1]->(b)<-[:DEFINES*1]-(c) RETURN a.name, c.name", kLower,
                           "MATCH (a:Function)-[:CALLS*1]->(b)<-[:DEFINES*1]-(c) RETURN a.name, c.name",
                           "MATCH (a:Function)-[:CALLS]->(b)<-[:DEFINES]-(c) RETURN a.name, c.name"},
        SimplificationCase{"three hops in all stay", "MATCH (a:Function)-[:CALLS*2]->(b)<-[:DEFINES]-(c) RETURN c.name",
                           kLower, "MATCH (a:Function)-[:CALLS*2]->(b)<-[:DEFINES]-(c) RETURN c.name",
                           "MATCH (a:Function)-[:CALLS*2]->(b)<-[:DEFINES]-(c) RETURN c.name"},
        SimplificationCase{"a named path stays", "MATCH p = (a:Function)-[:CALLS*2]->(b) RETURN length(p)", kLower,
                           "MATCH p = (a:Function)-[:CALLS*2]->(b) RETURN length(p)",
                           "MATCH p = (a:Function)-[:CALLS*2]->(b) RETURN length(p)"},
        SimplificationCase{"a relationship variable stays", "MATCH (a:Function)-[r:CALLS*2]->(b) RETURN size(r)",
                           kLower, "MATCH (a:Function)-[r:CALLS*2]->(b) RETURN size(r)",
                           "MATCH (a:Function)-[r:CALLS*2]->(b) RETURN size(r)"},
        SimplificationCase{"a range stays", "MATCH (a:Function)-[:CALLS*1..2]->(b) RETURN b.name", kLower,
                           "MATCH (a:Function)-[:CALLS*1..2]->(b) RETURN b.name",
                           "MATCH (a:Function)-[:CALLS*1..2]->(b) RETURN b.name"},
        SimplificationCase{"count of a matched node counts rows", "MATCH (n:Function)-[:CALLS]->(m) RETURN count(n)",
                           kCount, "MATCH (n:Function)-[:CALLS]->(m) RETURN count(n)",
                           "MATCH (n:Function)-[:CALLS]->(m) RETURN count(*) AS `count(n)`"},
        SimplificationCase{"an alias is kept", "MATCH (n:Function)-[r:CALLS]->(m) RETURN count(r) AS calls", kCount,
                           "MATCH (n:Function)-[r:CALLS]->(m) RETURN count(r) AS calls",
                           "MATCH (n:Function)-[r:CALLS]->(m) RETURN count(*) AS calls"},
        SimplificationCase{"an optionally matched node may be null",
                           "MATCH (n:Function) OPTIONAL MATCH (n)-[:CALLS]->(m) RETURN count(m)", kCount,
                           "MATCH (n:Function) OPTIONAL MATCH (n)-[:CALLS]->(m) RETURN count(m)",
                           "MATCH (n:Function) OPTIONAL MATCH (n)-[:CALLS]->(m) RETURN count(m)"},
        SimplificationCase{"a WITH may rebind the name",
                           "MATCH (n:Function) WITH n.name AS n RETURN count(n)", kCount,
                           "MATCH (n:Function) WITH n.name AS n RETURN count(n)",
                           "MATCH (n:Function) WITH n.name AS n RETURN count(n)"},
        SimplificationCase{"equalities on one property become a membership test",
                           "MATCH (n:Function) WHERE n.name = 'main' OR n.name = $name OR n.name = 'util' RETURN n.name",
                           kFoldOrToIn,
                           "MATCH (n:Function) WHERE n.name = 'util' OR (n.name = 'main' OR n.name = $name) RETURN n.name",
                           "MATCH (n:Function) WHERE n.name IN ['main', $name, 'util'] RETURN n.name"},
        SimplificationCase{"a float member finds an integer value and null finds nothing",
                           "MATCH (n:Function) WHERE n.lines = 5.0 OR 30 = n.lines OR n.lines = null RETURN n.name",
                           kFoldOrToIn,
                           "MATCH (n:Function) WHERE n.lines = null OR (n.lines = 5.0 OR 30 = n.lines) RETURN n.name",
                           "MATCH (n:Function) WHERE n.lines IN [5.0, 30, null] RETURN n.name"},
        SimplificationCase{"other disjuncts follow the membership tests",
                           "MATCH (n:Function) WHERE n.lines = 3 OR n.name STARTS WITH 'l' OR 12 = n.lines OR n.name = "
                           "'main' RETURN n.name",
                           kFoldOrToIn,
                           "MATCH (n:Function) WHERE n.name = 'main' OR (12 = n.lines OR (n.lines = 3 OR n.name STARTS "
                           "WITH 'l')) RETURN n.name",
                           "MATCH (n:Function) WHERE n.lines IN [3, 12] OR (n.name = 'main' OR n.name STARTS WITH 'l') "
                           "RETURN n.name"},
        // NOT over a null member: both forms are null for every other value, so no row passes either.
        SimplificationCase{"a negated chain folds inside the NOT",
                           "MATCH (n:Function) WHERE NOT (n.lines = null OR n.lines = 5) RETURN n.name", kFoldOrToIn,
                           "MATCH (n:Function) WHERE NOT (n.lines = null OR n.lines = 5) RETURN n.name",
                           "MATCH (n:Function) WHERE NOT n.lines IN [null, 5] RETURN n.name"},
        SimplificationCase{"a WHERE over passed names moves before the WITH",
                           "MATCH (n:Function) WITH n, n.name AS name WHERE n.lines > 10 RETURN name", kHoistWithWhere,
                           "MATCH (n:Function) WITH n, n.name AS name WHERE n.lines > 10 RETURN name",
                           // The WITH left without its WHERE is then written into the RETURN, and the
                           // comparison, now after the MATCH, into the MATCH step's hints on its node.
                           "MATCH (n:Function) WHERE n.lines > 10 RETURN n.name AS name"},
        SimplificationCase{"a hoisted equality reaches the pattern",
                           "MATCH (n:Function) WITH * WHERE n.name = 'main' RETURN n.lines", kHoistWithWhere,
                           "MATCH (n:Function) WITH * WHERE n.name = 'main' RETURN n.lines",
                           "MATCH (n:Function {name: 'main'}) WHERE n.name = 'main' WITH * RETURN n.lines"},
        SimplificationCase{"a rebound name keeps the WHERE after the WITH",
                           "MATCH (n:Function) WITH n.name AS n WHERE n = 'main' RETURN n", kHoistWithWhere,
                           "MATCH (n:Function) WITH n.name AS n WHERE n = 'main' RETURN n",
                           "MATCH (n:Function) WITH n.name AS n WHERE n = 'main' RETURN n"},
        SimplificationCase{"a star does not carry a name an item rebinds",
                           "MATCH (n:Function)-[:CALLS]->(m) WITH *, m AS n WHERE n.lines > 10 RETURN n.name", kHoistWithWhere,
                           "MATCH (n:Function)-[:CALLS]->(m) WITH *, m AS n WHERE n.lines > 10 RETURN n.name",
                           "MATCH (n:Function)-[:CALLS]->(m) WITH *, m AS n WHERE n.lines > 10 RETURN n.name"},
        // A name the WITH binds, read only inside a form, is still a name the WHERE needs after the WITH; a
        // form's own element is no name of the row, and holds nothing back.
        SimplificationCase{"a name read in a quantifier keeps the WHERE after the WITH",
                           "MATCH (n:Function) WITH n, n.lines AS k WHERE any(x IN [k] WHERE x > 4) RETURN n.name",
                           kHoistWithWhere,
                           "MATCH (n:Function) WITH n, n.lines AS k WHERE any(x IN [k] WHERE x > 4) RETURN n.name",
                           "MATCH (n:Function) WITH n, n.lines AS k WHERE any(x IN [k] WHERE x > 4) RETURN n.name"},
        SimplificationCase{"a name read in a CASE condition keeps the WHERE after the WITH",
                           "MATCH (n:Function) WITH n, n.lines AS k WHERE CASE WHEN k > 4 THEN true ELSE false END RETURN n.name",
                           kHoistWithWhere,
                           "MATCH (n:Function) WITH n, n.lines AS k WHERE CASE WHEN k > 4 THEN true ELSE false END RETURN n.name",
                           "MATCH (n:Function) WITH n, n.lines AS k WHERE CASE WHEN k > 4 THEN true ELSE false END RETURN n.name"},
        SimplificationCase{"a quantifier's own element is hoisted with it",
                           "MATCH (n:Function) WITH n, n.name AS k WHERE any(k IN [n.lines] WHERE k > 4) RETURN k",
                           kHoistWithWhere,
                           "MATCH (n:Function) WITH n, n.name AS k WHERE any(k IN [n.lines] WHERE k > 4) RETURN k",
                           "MATCH (n:Function) WHERE any(k IN [n.lines] WHERE k > 4) RETURN n.name AS k"},
        SimplificationCase{"reduce's own names are hoisted with it",
                           "MATCH (n:Function) WITH n, n.name AS k WHERE reduce(k = 0, x IN [n.lines] | k + x) > 4 RETURN k",
                           kHoistWithWhere,
                           "MATCH (n:Function) WITH n, n.name AS k WHERE reduce(k = 0, x IN [n.lines] | k + x) > 4 RETURN k",
                           "MATCH (n:Function) WHERE reduce(k = 0, x IN [n.lines] | k + x) > 4 RETURN n.name AS k"},
        SimplificationCase{"an aggregating WITH keeps its WHERE",
                           "MATCH (n:Function)-[:CALLS]->(m) WITH n, count(m) AS c WHERE c > 1 RETURN n.name", kHoistWithWhere,
                           "MATCH (n:Function)-[:CALLS]->(m) WITH n, count(m) AS c WHERE c > 1 RETURN n.name",
                           "MATCH (n:Function)-[:CALLS]->(m) WITH n, count(m) AS c WHERE c > 1 RETURN n.name"},
        SimplificationCase{"a DISTINCT WITH keeps its WHERE",
                           "MATCH (n:Function)-[:CALLS]->(m) WITH DISTINCT n WHERE n.lines > 10 RETURN n.name", kHoistWithWhere,
                           "MATCH (n:Function)-[:CALLS]->(m) WITH DISTINCT n WHERE n.lines > 10 RETURN n.name",
                           "MATCH (n:Function)-[:CALLS]->(m) WITH DISTINCT n WHERE n.lines > 10 RETURN n.name"},
        SimplificationCase{"a WITH that passes every name on goes",
                           "MATCH (a:Function)-[:CALLS]->(b) WITH a, b MATCH (b)-[:CALLS]->(c) RETURN a.name, c.name",
                           kPassThrough,
                           "MATCH (a:Function)-[:CALLS]->(b) WITH a, b MATCH (b)-[:CALLS]->(c) RETURN a.name, c.name",
                           "MATCH (a:Function)-[:CALLS]->(b) MATCH (b)-[:CALLS]->(c) RETURN a.name, c.name"},
        SimplificationCase{"a name hidden and used again keeps the WITH",
                           "MATCH (a:Function)-[:CALLS]->(b) WITH a MATCH (b:Function) RETURN a.name, b.name",
                           kPassThrough, "MATCH (a:Function)-[:CALLS]->(b) WITH a MATCH (b:Function) RETURN a.name, b.name",
                           "MATCH (a:Function)-[:CALLS]->(b) WITH a MATCH (b:Function) RETURN a.name, b.name"},
        SimplificationCase{"a hidden name nobody reads", "MATCH (a:Function)-[:CALLS]->(b) WITH a AS a RETURN a.name",
                           kPassThrough, "MATCH (a:Function)-[:CALLS]->(b) WITH a AS a RETURN a.name",
                           "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name"},
        SimplificationCase{"a renaming WITH stays", "MATCH (a:Function)-[:CALLS]->(b) WITH a AS b RETURN b.name",
                           kPassThrough, "MATCH (a:Function)-[:CALLS]->(b) WITH a AS b RETURN b.name",
                           "MATCH (a:Function)-[:CALLS]->(b) WITH a AS b RETURN b.name"},
        SimplificationCase{"a WITH with its own ORDER BY stays",
                           "MATCH (a:Function) WITH a ORDER BY a.name LIMIT 3 RETURN a.name", kPassThrough,
                           "MATCH (a:Function) WITH a ORDER BY a.name LIMIT 3 RETURN a.name",
                           "MATCH (a:Function) WITH a ORDER BY a.name LIMIT 3 RETURN a.name"},
        SimplificationCase{"an XOR is never entered",
                           "MATCH (n:Function) WHERE (n.lines = 3 OR n.lines = 5) XOR n.name = 'ping' RETURN n.name",
                           kFoldOrToIn,
                           "MATCH (n:Function) WHERE (n.lines = 3 OR n.lines = 5) XOR n.name = 'ping' RETURN n.name",
                           "MATCH (n:Function) WHERE (n.lines = 3 OR n.lines = 5) XOR n.name = 'ping' RETURN n.name"}),
    [](const auto& info) { return case_name(info.param.label); });

// The column keeps the name the written count had, in the case it was written in.
TEST(CountBoundVariable, KeepsTheWrittenColumnName) {
  // The handle is kept in a named variable so that the graph stays held for as long as the
  // reference below is used.
  const dir_graph::SharedGraph graph_held = shared_code_graph();
  const DirGraph& graph = *graph_held;
  ExecuteOptions options;
  // This goes through execute_read instead of comparing printed plans, because the column heading
  // under test belongs to the result.
  const auto result = execute_read(graph, "MATCH (n:Function)-[:CALLS]->(m) RETURN COUNT(n)", options);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The rewritten item is count(*), so the heading has to be carried over from the written text.
  // Upper case tells that apart from a heading rebuilt from the parsed call, which could come out
  // as `count(n)`.
  EXPECT_EQ(result->columns, std::vector<std::string>{"COUNT(n)"});
  // The pattern gives one row for each CALLS relationship that leaves a Function, and n is set in
  // each, so both forms of the count give 7. Changing those relationships in the shared graph
  // changes this number.
  EXPECT_EQ(shown_rows(*result), std::vector<std::string>{I(7)});
}

// ---- the clauses the statement wrote stay in its plan as written, whatever the passes decide ----

struct WrittenCase {
  std::string label;
  std::string text;
  // It has to change the printed plan of this very statement, or the test stops at its first
  // assertion.
  std::string pass;  // one that runs the statement otherwise than written
};
void PrintTo(const WrittenCase& c, std::ostream* out) { *out << c.text; }

// format_query takes a whole query, so the clause is copied into a query of its own. Printing one
// clause at a time makes a mismatch point at the clause that changed.
std::string clause_text(const Clause& clause) {
  CypherQuery one;
  one.clauses.push_back(clause);
  return format_query(one);
}

class WrittenClauses : public SharedCodeGraphTest<WrittenCase> {};

// Two plans first prove that the pass acts on the statement. A third is then made through a parse
// cache, and the statement left in that cache is compared with a fresh parse.
TEST_P(WrittenClauses, StayAsTheStatementWroteThem) {
  const WrittenCase& c = GetParam();
  const Plan with = planned_without(*graph_, c.text, {}, simplification_params());
  const Plan without = planned_without(*graph_, c.text, {c.pass}, simplification_params());
  // Without this check a case could pass for no reason: if the pass left the plan alone, an
  // unchanged statement in the cache would say nothing about it.
  ASSERT_NE(cypher::testing::format_steps(with), cypher::testing::format_steps(without))
      << "the pass decides nothing here";
  // Planned again from a parse cache: the statement it keeps, which the next plan of the text starts from, is
  // the one written, clause by clause.
  ParseCache cache;
  // These options reach the planner directly, so that the test can hand in its own cache and look
  // into it afterwards.
  planner::StatementOptions options;
  options.params = &simplification_params();
  options.parse_cache = &cache;
  // With the fusion passes skipped, the steps can be compared with those of the plan made above.
  // The case's own pass is not meant to be skipped here: it has to run for the cached statement to
  // be put at risk.
  options.skip_passes = std::set<std::string>(kFusionPasses.begin(), kFusionPasses.end());
  const auto cached_plan = planner::plan_statement(*graph_, c.text, options, false, std::nullopt);
  ASSERT_TRUE(cached_plan.has_value()) << cached_plan.error().message();
  // Equal steps show that planning through the cache did the same rewriting, so the pass really
  // ran on a statement that came by way of the cache.
  EXPECT_EQ(cypher::testing::format_steps(*cached_plan->plan), cypher::testing::format_steps(with));
  ParseWork work;
  // Asking for the same text after planning returns what the cache now holds. A pass that had
  // edited the shared clauses in place would show up here, and the next plan of this text would
  // start from its output.
  const auto kept = cache.parse_shared(c.text, work);
  ASSERT_TRUE(kept.has_value());
  // Parsed apart from the cache, so planning cannot have touched this copy.
  const CypherQuery written = cypher::testing::parse_ok(c.text);
  // This must stop the test on a mismatch, because the loop below indexes both clause lists by the
  // same i.
  ASSERT_EQ((*kept)->query.clauses.size(), written.clauses.size());
  for (std::size_t i = 0; i < written.clauses.size(); ++i)
    EXPECT_EQ(clause_text((*kept)->query.clauses[i]), clause_text(written.clauses[i]));
  // The loop gives readable differences; this comparison of the whole query also covers what
  // printing the clauses may not show.
  EXPECT_TRUE((*kept)->query == written);
}

// Several conditions join a part the pass can move with a part it cannot, such as `n.name =
// 'helper' AND size(n.name) > 3`. The pass then has to split the condition, and the kept clause
// must still hold both halves. push_where_into_match comes up three times because it has three
// things to move: an equality of a MATCH, the WHERE belonging to an OPTIONAL MATCH, and a range
// that ends up in the hints.
INSTANTIATE_TEST_SUITE_P(
    Planner, WrittenClauses,
    ::testing::Values(
        WrittenCase{"fixed hops lowered", "MATCH (a:Function)-[:CALLS*2]->(b) RETURN a.name, b.name", kLower},
        WrittenCase{"patterns reordered", "MATCH (f:Function), (k:Class) RETURN f.name, k.name",
                    "reorder_match_patterns"},
        WrittenCase{"a pattern read from its other end",
                    "MATCH (c:Function)-[:CALLS]->(f:Function {id: 'fn:util'}) RETURN c.name",
                    "optimize_pattern_start_node"},
        WrittenCase{"a cycle rotated to its anchor",
                    "MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(c {id: 'fn:pong'})-[:CALLS]->(a) "
                    "RETURN a.name",
                    "reorder_cyclic_pattern_edges"},
        WrittenCase{"an equality moved into the node and the rest left over",
                    "MATCH (n:Function) WHERE n.name = 'helper' AND size(n.name) > 3 RETURN n.lines",
                    "push_where_into_match"},
        WrittenCase{"an optional match's own WHERE moved into its node",
                    "MATCH (a:Function) OPTIONAL MATCH (a)-[:CALLS]->(b) WHERE b.name = 'helper' AND size(b.name) > 3 "
                    "RETURN a.name, b.name",
                    "push_where_into_match"},
        WrittenCase{"a range moved into the hints and the rest left over",
                    "MATCH (n:Function) WHERE n.lines > 2 AND size(n.name) > 3 RETURN n.name", "push_where_into_match"},
        WrittenCase{"a relationship's condition moved into its filter",
                    "MATCH (a)-[r:CALLS]->(b) WHERE r.line > 10 AND size(b.name) > 3 RETURN b.name",
                    "extract_pushable_rel_predicates"},
        WrittenCase{"a count of a matched node counts rows", "MATCH (n:Function)-[:CALLS]->(m) RETURN count(n)",
                    kCount},
        WrittenCase{"equalities folded into a membership test",
                    "MATCH (n:Function) WHERE n.name = 'main' OR n.name = 'util' RETURN n.name", kFoldOrToIn},
        WrittenCase{"the cheaper condition first",
                    "MATCH (n:Function) WHERE toUpper(n.name) = 'MAIN' AND n.lines + 1 > 2 RETURN n.name",
                    "reorder_predicates_by_cost"},
        WrittenCase{"a WHERE moved before the WITH",
                    "MATCH (n:Function) WITH n, n.name AS name WHERE n.lines > 10 RETURN DISTINCT name ORDER BY name",
                    kHoistWithWhere}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- EXPLAIN names the simplifications that changed the statement ----

struct ExplainCase {
  // Written without EXPLAIN, which the test puts in front.
  std::string text;
  std::string pass;
};
// PrintToString adds quotes and escapes, so the statement stands out in the failure text.
void PrintTo(const ExplainCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class SimplificationExplain : public SharedCodeGraphTest<ExplainCase> {};

// Checks only that the pass is reported. What it does to the plan is left to
// SimplificationPassPlans.
TEST_P(SimplificationExplain, NamesThePass) {
  ExecuteOptions options;
  options.params = &simplification_params();
  // This overload takes the ExecuteOptions of a normal execution, unlike the planner call in
  // WrittenClauses, and no pass is skipped.
  const auto planned = plan_statement(*graph_, "EXPLAIN " + GetParam().text, options, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  const auto& tags = planned->plan->optimizer_tags;
  // The tag is searched for and not compared with a full list, since other passes may add tags for
  // the same statement. The whole list is printed on failure.
  EXPECT_NE(std::find(tags.begin(), tags.end(), GetParam().pass), tags.end()) << ::testing::PrintToString(tags);
}

// One statement for each of the five pass names above, chosen so that the pass has something to
// change. The cases have no label, so the tests are named by position, shape0 to shape4, and
// inserting a case renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Planner, SimplificationExplain,
    ::testing::Values(ExplainCase{"MATCH (a:Function)-[:CALLS*2]->(b) RETURN b.name", kLower},
                      ExplainCase{"MATCH (a:Function)-[:CALLS]->(b) RETURN count(b)", kCount},
                      ExplainCase{"MATCH (n:Function) WHERE n.name = 'a' OR n.name = 'b' RETURN n", kFoldOrToIn},
                      ExplainCase{"MATCH (n:Function) WITH n WHERE n.lines > 2 RETURN n", kHoistWithWhere},
                      ExplainCase{"MATCH (a:Function)-[:CALLS]->(b) WITH a, b RETURN a.name", kPassThrough}),
    [](const auto& info) { return "shape" + std::to_string(info.index); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
