/*
 * Exercises the shared walk over the parts of parsed Cypher clauses with three visitors. Control
 * passes back and forth: a visitor hands a clause, expression or predicate to the matching visit
 * function, which calls the visitor's own methods for the parts inside, and those methods hand
 * nested parts back to the walk. Recorder logs what it meets, Renamer changes the tree in place,
 * and ElementParts separates what is evaluated per element. The rewrite test runs Renamer first
 * and then Recorder over the same tree to see which functions were reached.
 */
#include "graph/languages/cypher/parser/record_parts.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "cypher_test_support.hpp"

namespace tessel::graph::languages::cypher {
namespace {

// A walk that reads every part the shared walk hands on, and notes each function it calls and each node
// variable and procedure it meets, in the order met.
struct Recorder {
  // Holds function names bare, node variables in parentheses and procedures behind "CALL ", so the
  // three kinds cannot be confused in one ordered list.
  std::vector<std::string> seen;
  // The function names alone, so that the rewrite test can look at the first letter without
  // meeting nodes or procedures.
  std::vector<std::string> functions;

  void clauses(const std::vector<Clause>& list) {
    for (const Clause& c : list) visit_clause_parts(c, *this);
  }
  // Nothing is logged here: the walk reports a call's name through function and returns here for
  // nested expressions.
  void expression(const Expression& e) { visit_expression_parts(e, *this); }
  void predicate(const Predicate& p) { visit_predicate_parts(p, *this); }
  void function(const std::string& name) {
    seen.push_back(name);
    functions.push_back(name);
  }
  void patterns(const std::vector<Pattern>& list) {
    for (const Pattern& p : list) pattern(p);
  }
  void pattern(const Pattern& p) {
    for (const PatternElement& element : p.elements) {
      // An element that is not a node has to be an edge, since std::get throws
      // std::bad_variant_access for another alternative.
      const auto* node = std::get_if<NodePattern>(&element.v);
      const std::optional<PropertyMatchers>& properties =
          node != nullptr ? node->properties : std::get<EdgePattern>(element.v).properties;
      // The variable is logged before the properties are read, so `(a {k: f1()})` gives "(a)" and
      // then "f1". Edge variables are not logged: `[r {k: f2()}]` adds "f2" alone.
      if (node != nullptr && node->variable) seen.push_back("(" + *node->variable + ")");
      if (!properties) continue;
      // Of the property matchers, those comparing with an expression are followed; other kinds add
      // nothing to the log.
      for (const auto& [key, m] : *properties)
        if (const auto* e = std::get_if<matcher::EqualsExpr>(&m.v)) expression(*e->expr);
    }
  }
  // HAVING arrives through its own method and not through predicate. Recorder forwards it, while
  // Renamer has no such method, which is why f4 of the optional-match case is seen but not
  // renamed.
  void having(const Predicate& p) { predicate(p); }
  void items(const std::vector<ReturnItem>& list) {
    for (const ReturnItem& item : list) expression(item.expression);
  }
  void order(const std::vector<OrderItem>& list) {
    for (const OrderItem& item : list) expression(*item.expression);
  }
  // Created nodes are not logged as variables, so `CREATE (a {k: f1()})` adds just "f1". The
  // generic lambda serves each kind of element because it relies on nothing but a list of
  // properties.
  void create_pattern(const CreatePattern& p) {
    for (const CreateElement& element : p.elements)
      std::visit([&](const auto& x) { for (const auto& [key, value] : x.properties) expression(value); }, element.v);
  }
  // Index expressions in the target path come before the assigned value, which keeps the log in
  // written order. Items that are neither a property nor a map assignment are passed over.
  void set_items(const std::vector<SetItem>& list) {
    for (const SetItem& item : list) {
      if (const auto* p = std::get_if<set_item::Property>(&item.v)) {
        for (const SetPathStep& step : p->path)
          if (const auto* index = std::get_if<Expression>(&step.v)) expression(*index);
        expression(p->expression);
      } else if (const auto* m = std::get_if<set_item::Map>(&item.v)) {
        expression(m->expression);
      }
    }
  }
  // This and nested recurse into the same log, so the parts of an inner body or statement appear
  // at the place where it is written.
  void body(const std::vector<Clause>& list) { clauses(list); }
  void nested(const CypherQuery& q) { clauses(q.clauses); }
  // The procedure name goes into seen but not into functions, and the arguments follow it:
  // `my.proc({k: f2()})` gives "CALL my.proc", "f2".
  void call(const CallClause& c) {
    seen.push_back("CALL " + c.procedure_name);
    for (const auto& [key, value] : c.parameters) expression(value);
  }
};

// A rewrite through the same walk: every function it reaches is renamed in upper case.
struct Renamer {
  void clauses(std::vector<Clause>& list) {
    for (Clause& c : list) visit_clause_parts(c, *this);
  }
  void expression(Expression& e) {
    // Renamer has no function method, so it must spot the call itself. The cast to unsigned char
    // is needed because std::toupper is undefined for negative values other than EOF.
    if (auto* call = std::get_if<expr::FunctionCall>(&e.v))
      for (char& ch : call->name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Descending after the rename is what reaches calls nested in arguments, lists and subqueries.
    visit_expression_parts(e, *this);
  }
  void predicate(Predicate& p) { visit_predicate_parts(p, *this); }
  void items(std::vector<ReturnItem>& list) {
    for (ReturnItem& item : list) expression(item.expression);
  }
  void order(std::vector<OrderItem>& list) {
    for (OrderItem& item : list) expression(*item.expression);
  }
  void body(std::vector<Clause>& list) { clauses(list); }
  void nested(CypherQuery& q) { clauses(q.clauses); }
};

Recorder recorded(const CypherQuery& query) {
  Recorder recorder;
  recorder.clauses(query.clauses);
  return recorder;
}

struct PartsCase {
  const char* label;
  const char* text;
  // The expected log of Recorder, repeats included: a node variable is listed again each time a
  // pattern names it.
  std::vector<std::string> seen;
  // What the renaming walk reaches: the functions of items, orders, conditions, lone expressions and nested
  // clauses, not those of patterns, HAVING, CREATE, MERGE, SET or CALL arguments, which it does not read.
  std::vector<std::string> renamed;
};

void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.text; }

class RecordPartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(RecordPartsTest, HandsOnEveryPartInWrittenOrder) {
  const auto parsed = parse_statement(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(recorded(*parsed).seen, GetParam().seen);
}

TEST_P(RecordPartsTest, ARewriteReachesThePartsItReads) {
  // Not const, because Renamer edits this tree and the check below reads the same tree again.
  auto parsed = parse_statement(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  Renamer renamer;
  renamer.clauses(parsed->clauses);
  // Keeps the names whose first letter is now upper case. This works because the case texts write
  // their functions in lower case: in the "writes" case f1 to f9 are all recorded, but just F8,
  // the list of FOREACH, passes the filter.
  std::vector<std::string> upper;
  for (const std::string& name : recorded(*parsed).functions)
    if (std::isupper(static_cast<unsigned char>(name[0]))) upper.push_back(name);
  EXPECT_EQ(upper, GetParam().renamed);
}

// Functions are numbered in written order within each text, so a part visited out of turn shows up
// as a gap or swap in the list. Forms such as any, reduce, COUNT and EXISTS are not function calls
// here and leave no name. The labels alone name the tests, so they must stay distinct.
INSTANTIATE_TEST_SUITE_P(
    Statements, RecordPartsTest,
    ::testing::Values(
        PartsCase{"match",
                  "MATCH (a {k: f1()})-[r {k: f2()}]->(b) WHERE f3(a) = 1 RETURN f4(b) AS x ORDER BY f5(x) SKIP f6() "
                  "LIMIT f7()",
                  {"(a)", "f1", "f2", "(b)", "f3", "f4", "f5", "f6", "f7"},
                  {"F3", "F4", "F5", "F6", "F7"}},
        PartsCase{"optional-match-with-having",
                  "OPTIONAL MATCH (a) WITH f1(a) AS x WHERE f2(x) = 1 UNWIND f3(x) AS y RETURN y HAVING f4(y) = 1",
                  {"(a)", "f1", "f2", "f3", "f4"},
                  {"F1", "F2", "F3"}},
        PartsCase{"expressions",
                  "RETURN CASE f1() WHEN f2() THEN f3() ELSE f4() END, CASE WHEN f5() = 1 THEN 0 END, "
                  "[x IN f6() WHERE f7(x) = 1 | f8(x)], reduce(s = f9(), x IN f10() | f11(s)), "
                  "any(x IN f12() WHERE f13(x) = 1), f14()[f15()], f16()[f17()..f18()], -f19(), f20() + f21()",
                  {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13",
                   "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21"},
                  {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13",
                   "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21"}},
        PartsCase{"subqueries-in-expressions",
                  "MATCH (a) RETURN COUNT { (a)-->(b {k: f1()}) WHERE f2(b) = 1 }, [(a)-->(c) WHERE f3(c) = 1 | f4(c)], "
                  "a {.k, v: f5()}, EXISTS { (a)-->(d) WHERE f6(d) = 1 }",
                  {"(a)", "(a)", "(b)", "f1", "f2", "(a)", "(c)", "f3", "f4", "f5", "(a)", "(d)", "f6"},
                  {"F2", "F3", "F4", "F5", "F6"}},
        PartsCase{"writes",
                  "CREATE (a {k: f1()})-[:T {k: f2()}]->(b) SET a.k = f3(), a += f4() "
                  "MERGE (c {k: f5()}) ON CREATE SET c.k = f6() ON MATCH SET c.k = f7() "
                  "FOREACH (x IN f8() | SET a.k = f9()) WITH a DELETE a",
                  {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"},
                  {"F8"}},
        PartsCase{"nested-clauses",
                  "CALL { MATCH (a) RETURN f1(a) AS x } CALL my.proc({k: f2()}) YIELD label RETURN x "
                  "UNION MATCH (b) RETURN f3(b) AS x",
                  {"(a)", "f1", "CALL my.proc", "f2", "(b)", "f3"},
                  {"F1", "F3"}},
        PartsCase{"load-csv",
                  "LOAD CSV FROM f1() AS row RETURN row", {"f1"}, {"F1"}}),
    [](const auto& info) { return testing::case_name(info.param.label); });

// A walk that takes apart the parts evaluated once per element sees a comprehension's filter and mapping, a
// quantifier's condition and reduce's body there, and their lists and reduce's initial value as expressions.
struct ElementParts {
  std::vector<std::string> seen;
  void expression(const Expression& e) {
    // The name is logged before the descent, so a call precedes whatever its arguments contribute.
    if (const auto* call = e.as<expr::FunctionCall>()) seen.push_back(call->name);
    visit_expression_parts(e, *this);
  }
  void predicate(const Predicate& p) { visit_predicate_parts(p, *this); }
  // Stops here without descending, so calls inside an element part stay out of the log. A mapping
  // that is not a function call is logged as "each value".
  void per_element(const Expression& e) {
    const auto* call = e.as<expr::FunctionCall>();
    seen.push_back("each " + (call != nullptr ? call->name : std::string("value")));
  }
  // The overload is chosen by type, which tells a condition apart from a mapping or a reduce body.
  void per_element(const Predicate&) { seen.push_back("each condition"); }
};

TEST(RecordParts, APerElementWalkTakesTheElementPartsApart) {
  const CypherQuery q = testing::parse_ok(
      "RETURN [x IN f1() WHERE f2(x) = 1 | f3(x)], any(x IN f4() WHERE f5(x) = 1), reduce(s = f6(), x IN f7() | f8(s))");
  ElementParts walk;
  for (const ReturnItem& item : q.clauses[0].as<ReturnClause>()->items) walk.expression(item.expression);
  // The comprehension gives f1, a condition and f3, the quantifier f4 and a condition, and reduce
  // f6, f7 and f8. f2 and f5 are missing because they sit inside conditions that are not entered.
  EXPECT_EQ(walk.seen, (std::vector<std::string>{"f1", "each condition", "each f3", "f4", "each condition", "f6", "f7",
                                                 "each f8"}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
