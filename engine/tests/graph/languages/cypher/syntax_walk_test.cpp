/*
 * Checks the shared walk over parsed Cypher by handing it small visitor structs and comparing what
 * their hooks noted with hand-written lists. Each test parses a statement, builds a visitor with
 * an empty `seen` list, runs the walk over the query's clauses and then reads `seen` back from the
 * same visitor. The visitors declare different sets of hooks, which covers plain listing, renaming
 * in place, stopping early, staying out of nested queries, refusing parts and wrapping projected
 * items.
 */
#include "graph/languages/cypher/parser/syntax_walk.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "cypher_test_support.hpp"

namespace tessel::graph::languages::cypher {
namespace {

// Notes, in the order met, each function called, each node and relationship matched, each element made, each
// SET and REMOVE item and each procedure called.
struct Recorder {
  // One list for all hooks, so the order between different kinds of entry is checked too: a node
  // must come before the functions in its properties.
  std::vector<std::string> seen;

  void function(const std::string& name) { seen.push_back(name); }
  void node(const NodePattern& n) { seen.push_back("(" + n.variable.value_or("") + ")"); }
  void edge(const EdgePattern& e) { seen.push_back("[" + e.variable.value_or("") + "]"); }
  void created_node(const CreateNodePattern& n) { seen.push_back("+(" + n.variable.value_or("") + ")"); }
  void created_edge(const CreateEdgePattern&) { seen.push_back("+[]"); }
  // Notes just that an item was met; the functions inside it follow as entries of their own, so
  // a.k = f3() gives SET, f3.
  void set_item(const SetItem&) { seen.push_back("SET"); }
  void remove_item(const RemoveItem&) { seen.push_back("REMOVE"); }
  void call(const CallClause& c) { seen.push_back("CALL " + c.procedure_name); }
};

std::vector<std::string> recorded(const CypherQuery& query) {
  Recorder recorder;
  SyntaxWalk(recorder).clauses(query.clauses);
  return recorder.seen;
}

// A rewrite through the shared walk: every function it reaches is renamed in upper case.
struct Renamer {
  // A window function is a separate alternative from a plain call, so both are tried; without the
  // second test rank() OVER (...) would stay in lower case. Returning true lets the walk go on
  // into the arguments, where further calls may sit.
  bool enter_expression(Expression& e) {
    if (auto* call = std::get_if<expr::FunctionCall>(&e.v)) upper(call->name);
    if (auto* window = std::get_if<expr::WindowFunction>(&e.v)) upper(window->name);
    return true;
  }
  static void upper(std::string& name) {
    // std::toupper is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
};

struct WalkCase {
  const char* label;
  const char* text;
  std::vector<std::string> seen;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.text; }

class SyntaxWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SyntaxWalkTest, ReachesEveryPartInWrittenOrder) {
  EXPECT_EQ(recorded(testing::parse_ok(GetParam().text)), GetParam().seen);
}

// The rewriting form reaches the same places as the reading one: after renaming, every function met is upper case.
TEST_P(SyntaxWalkTest, ARewriteReachesEveryPartTheReadReaches) {
  CypherQuery q = testing::parse_ok(GetParam().text);
  Renamer renamer;
  SyntaxWalk<Renamer, true>(renamer).clauses(q.clauses);
  std::vector<std::string> lower;
  // Reads the rewritten query back and keeps the names still in lower case. Other entries drop out
  // by their first character: (a), [r] and +(a) start with a sign, SET and CALL my.proc with a
  // capital.
  for (const std::string& name : recorded(q))
    if (std::islower(static_cast<unsigned char>(name[0]))) lower.push_back(name);
  EXPECT_EQ(lower, std::vector<std::string>{});
}

// The functions are numbered in written order, so a gap or swap in a result points at the part
// concerned. A call is noted before its arguments and a pattern element before its properties: (b
// {k: f1()}) gives (b), f1. A variable used as a plain expression leaves no entry, so DELETE
// f12(a) gives f12 alone. Some labels contain hyphens, which GoogleTest does not accept in test
// names, hence case_name.
INSTANTIATE_TEST_SUITE_P(
    Statements, SyntaxWalkTest,
    ::testing::Values(
        WalkCase{"match",
                 "MATCH (a {k: f1()})-[r {k: f2()}]->(b) WHERE f3(a) = 1 RETURN f4(b) AS x ORDER BY f5(x) SKIP f6() "
                 "LIMIT f7()",
                 {"(a)", "f1", "[r]", "f2", "(b)", "f3", "f4", "f5", "f6", "f7"}},
        WalkCase{"optional-match-with-having",
                 "OPTIONAL MATCH (a) WITH f1(a) AS x WHERE f2(x) = 1 UNWIND f3(x) AS y RETURN y HAVING f4(y) = 1",
                 {"(a)", "f1", "f2", "f3", "f4"}},
        WalkCase{"expressions",
                 "RETURN CASE f1() WHEN f2() THEN f3() ELSE f4() END, CASE WHEN f5() = 1 THEN 0 END, "
                 "[x IN f6() WHERE f7(x) = 1 | f8(x)], reduce(s = f9(), x IN f10() | f11(s)), "
                 "any(x IN f12() WHERE f13(x) = 1), f14()[f15()], f16()[f17()..f18()], -f19(), f20() + f21(), "
                 "f22().k, {k: f23()}, [f24()]",
                 {"f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
                  "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"}},
        WalkCase{"predicates",
                 "MATCH (a) WHERE (f1() IS NULL OR f2() IS NOT NULL) XOR NOT f3() IN [f4()] AND f5() STARTS WITH f6() "
                 "AND f7() ENDS WITH 'x' AND f8() CONTAINS 'y' AND f9() IN f10() RETURN a",
                 {"(a)", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"}},
        WalkCase{"window",
                 "MATCH (a) RETURN rank() OVER (PARTITION BY f1(a) ORDER BY f2(a)), sum(f3(a)) OVER (PARTITION BY f4(a))",
                 {"(a)", "rank", "f1", "f2", "sum", "f3", "f4"}},
        WalkCase{"subqueries-in-expressions",
                 "MATCH (a) RETURN COUNT { (a)-->(b {k: f1()}) WHERE f2(b) = 1 }, [(a)-->(c) WHERE f3(c) = 1 | f4(c)], "
                 "a {.k, v: f5()}, EXISTS { (a)-[e {k: f6()}]->(d) WHERE f7(d) = 1 }",
                 {"(a)", "(a)", "[]", "(b)", "f1", "f2", "(a)", "[]", "(c)", "f3", "f4", "f5", "(a)", "[e]", "f6",
                  "(d)", "f7"}},
        WalkCase{"writes",
                 "CREATE (a {k: f1()})-[:T {k: f2()}]->(b) SET a.k = f3(), a += f4(), a.l[f5()] = f6() "
                 "MERGE (c {k: f7()}) ON CREATE SET c.k = f8() ON MATCH SET c.k = f9() "
                 "FOREACH (x IN f10() | SET a.k = f11()) REMOVE a:L, a.k WITH a DELETE f12(a)",
                 {"+(a)", "f1", "+[]", "f2", "+(b)", "SET", "f3", "SET", "f4", "SET", "f5", "f6", "+(c)", "f7", "SET",
                  "f8", "SET", "f9", "f10", "SET", "f11", "REMOVE", "REMOVE", "f12"}},
        WalkCase{"nested-clauses",
                 "CALL { MATCH (a) RETURN f1(a) AS x } CALL my.proc({k: f2()}) YIELD label RETURN x "
                 "UNION MATCH (b) RETURN f3(b) AS x",
                 {"(a)", "f1", "CALL my.proc", "f2", "(b)", "f3"}},
        WalkCase{"load-csv", "LOAD CSV FROM f1() AS row RETURN row", {"f1"}}),
    [](const auto& info) { return testing::case_name(info.param.label); });

// Stops once it has seen `limit` functions.
struct FirstFunctions {
  std::size_t limit;
  std::vector<std::string> seen;
  bool stopped() const { return seen.size() >= limit; }
  void function(const std::string& name) { seen.push_back(name); }
};

TEST(SyntaxWalk, AStoppedWalkGoesNoFurther) {
  const CypherQuery q = testing::parse_ok(
      "MATCH (a) WHERE f1(a) = 1 AND f2(a) = 1 RETURN [x IN f3() | f4(x)] AS y UNION MATCH (b) RETURN f5(b) AS y");
  // The statement holds five functions. Limit 3 ends inside the list comprehension, before f4, and
  // limit 5 needs the UNION arm; equality shows that the walk neither overruns the limit nor ends
  // short of it.
  for (std::size_t limit : {1, 2, 3, 5}) {
    FirstFunctions walk{limit, {}};
    SyntaxWalk(walk).clauses(q.clauses);
    EXPECT_EQ(walk.seen.size(), limit) << limit;
  }
}

// Walks no set-operation arm or CALL { } body; a FOREACH body is part of its clause and is walked.
struct OwnClausesOnly {
  std::vector<std::string> seen;
  bool enters_nested() const { return false; }
  void function(const std::string& name) { seen.push_back(name); }
};

TEST(SyntaxWalk, NestedQueriesAreWalkedOnlyWhenTheWalkEntersThem) {
  const CypherQuery q = testing::parse_ok(
      "CALL { RETURN f1() AS x } FOREACH (y IN f2() | SET x.k = f3()) RETURN f4(x) AS x UNION RETURN f5() AS x");
  OwnClausesOnly walk;
  SyntaxWalk(walk).clauses(q.clauses);
  // f1 sits in the CALL body and f5 in the UNION arm, so both are left out; f2 and f3 belong to
  // FOREACH.
  EXPECT_EQ(walk.seen, (std::vector<std::string>{"f2", "f3", "f4"}));
}

// Passes over the parts of every function call whose name starts with "skip".
struct Pruner {
  std::vector<std::string> seen;
  bool enter_expression(const Expression& e) {
    const auto* call = e.as<expr::FunctionCall>();
    // Expressions other than function calls give a null pointer and are entered.
    return call == nullptr || !call->name.starts_with("skip");
  }
  bool enter_predicate(const Predicate& p) { return p.as<pred::Not>() == nullptr; }
  void function(const std::string& name) { seen.push_back(name); }
};

TEST(SyntaxWalk, AnEnterHookThatRefusesPassesOverTheParts) {
  const CypherQuery q =
      testing::parse_ok("MATCH (a) WHERE NOT f1(a) = 1 AND f2(a) = 1 RETURN skip1(f3(), f4()), f5(skip2(f6()))");
  Pruner walk;
  SyntaxWalk(walk).clauses(q.clauses);
  // NOT hides f1. skip1 is missing itself along with f3 and f4, so the enter hook is asked before
  // a call is noted; f5 is entered and noted, but its argument skip2(f6()) is not.
  EXPECT_EQ(walk.seen, (std::vector<std::string>{"f2", "f5"}));
}

// Around each projected item: notes the item's functions between brackets.
struct Items {
  std::vector<std::string> seen;
  // The walk passes the descent into the item as a callable, so this hook decides what is noted
  // before and after the item's parts.
  template <typename Descend>
  void item(const ReturnItem&, Descend descend) {
    seen.push_back("<");
    descend();
    seen.push_back(">");
  }
  void function(const std::string& name) { seen.push_back(name); }
};

TEST(SyntaxWalk, AnItemHookWalksTheItemWhereItDescends) {
  const CypherQuery q = testing::parse_ok("MATCH (a) WITH f1(a) AS x, a RETURN f2(x) AS y ORDER BY f3(y)");
  Items walk;
  SyntaxWalk(walk).clauses(q.clauses);
  // WITH has two items, and the bare `a` gives an empty pair. f3 stands outside the brackets
  // because ORDER BY is not a projected item.
  EXPECT_EQ(walk.seen, (std::vector<std::string>{"<", "f1", ">", "<", ">", "<", "f2", ">", "f3"}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
