// The bound statement a parse leaves beside its records: the names each scope sees and what they stand for,
// the parameters, the labels, types and keys the patterns name, and the scope check's finding. The planner
// reads these instead of walking the records, so a scope missing a name, a kind gone wrong or a parameter
// left out would change what every later run of the statement is planned with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

using cypher::testing::case_name;

// The switch has no default, so a value outside these five falls through to "?" below, which
// matches no expected text and fails the case instead of passing for a known kind.
std::string kind_text(BoundKind kind) {
  switch (kind) {
    case BoundKind::Node: return "node";
    case BoundKind::Relationship: return "rel";
    case BoundKind::Path: return "path";
    case BoundKind::Value: return "value";
    case BoundKind::Any: return "any";
  }
  return "?";
}

// These words open each scope in the expected texts. A CALL body prints as "call", while a later
// UNION part prints as "union" even inside that body, so there only the depth tells it from a
// UNION part of the statement: "union/1" against "union/0".
std::string origin_text(ScopeOrigin origin) {
  switch (origin) {
    case ScopeOrigin::Statement: return "stmt";
    case ScopeOrigin::UnionArm: return "union";
    case ScopeOrigin::Subquery: return "call";
    case ScopeOrigin::Foreach: return "foreach";
  }
  return "?";
}

// "stmt/0{a:node,r:rel} | call/1{k:value}": each scope's origin, depth and names, in recorded order.
std::string scopes_text(const std::vector<BoundScope>& scopes) {
  std::string out;
  for (const BoundScope& scope : scopes) {
    // Testing `out` for emptiness is enough to place the separator, because even a scope without
    // names writes its origin, depth and braces.
    if (!out.empty()) out += " | ";
    out += origin_text(scope.origin) + "/" + std::to_string(scope.depth) + "{";
    // Names are written in the order the scope holds them, with no sorting here. The expected
    // texts list them by name, so `(a)-[r]->(b)` must come out as a, b, r and not in the order of
    // the pattern.
    for (std::size_t k = 0; k < scope.variables.size(); ++k)
      out += (k ? "," : "") + scope.variables[k].name + ":" + kind_text(scope.variables[k].kind);
    out += "}";
  }
  return out;
}

// A std::set iterates in sorted order, so `[:USES|CALLS]` gives "CALLS,USES" whatever order the
// statement names them in.
std::string names_text(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// Parameters are compared as a list, so their order counts and a repeated name must appear once:
// `$id` used twice in one case is listed once. Labels, types and keys come from sets and are
// compared as joined text.
struct BindCase {
  std::string label;
  std::string text;
  std::string scopes;
  std::vector<std::string> parameters;
  std::string labels;
  std::string types;
  std::string keys;
  std::string error;  // the scope check's finding; empty when there is none
};

// GoogleTest finds this overload by argument-dependent lookup and prints the statement for a
// failing case, where it would otherwise dump the bytes of the struct.
void PrintTo(const BindCase& c, std::ostream* out) { *out << c.text; }

class BoundStatements : public ::testing::TestWithParam<BindCase> {};

// A scope fault does not make the parse fail: the cases with an `error` must still parse, and the
// fault is then read from the bound statement along with whatever scopes were recorded before it.
TEST_P(BoundStatements, HoldTheScopesParametersAndSchemaNamesOfTheParse) {
  const BindCase& c = GetParam();
  const auto parsed = parse_statement(c.text);
  // This has to be an ASSERT, since the next line dereferences the parse result.
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const BoundStatement bound = bind_statement(*parsed);
  EXPECT_EQ(scopes_text(bound.scopes), c.scopes);
  EXPECT_EQ(bound.parameter_names, c.parameters);
  EXPECT_EQ(names_text(bound.schema_names.labels), c.labels);
  EXPECT_EQ(names_text(bound.schema_names.relationship_types), c.types);
  EXPECT_EQ(names_text(bound.schema_names.property_keys), c.keys);
  EXPECT_EQ(bound.scope_error ? bound.scope_error->message() : "", c.error);
}

// A scope is recorded when a WITH or RETURN cuts it or when its part ends, and a body's scopes
// come before those of the statement around it. In `MATCH (a) WITH a AS x RETURN a` the WITH
// records {a:node}, then RETURN fails on `a`, so the scope holding x is missing. In `MATCH
// (a)-[r]->(b) MATCH (r)` the fault comes before any cut, so the scopes are empty. An alias keeps
// its source's kind, count() gives a value, and a property read gives any.
INSTANTIATE_TEST_SUITE_P(
    Statements, BoundStatements,
    ::testing::Values(
        BindCase{"a match and its columns", "MATCH (a:Fn)-[r:CALLS]->(b) RETURN a, r",
                 "stmt/0{a:node,b:node,r:rel} | stmt/0{a:node,r:rel}", {}, "Fn", "CALLS", "", ""},
        BindCase{"a WITH cuts the scope",
                 "MATCH (a)-[r]->(b) WITH a, count(r) AS c WHERE c > $min RETURN a.name AS name, c",
                 "stmt/0{a:node,b:node,r:rel} | stmt/0{a:node,c:value} | stmt/0{c:value,name:any}", {"min"}, "", "",
                 "", ""},
        BindCase{"a path, a variable-length list and an unwound element",
                 "MATCH p = (a)-[rs*1..3]->(b {id: $id}) UNWIND nodes(p) AS x RETURN p, rs, x",
                 "stmt/0{a:node,b:node,p:path,rs:value,x:any} | stmt/0{p:path,rs:value,x:any}", {"id"}, "", "", "id",
                 ""},
        BindCase{"each UNION part is a scope of its own",
                 "MATCH (a:Fn) RETURN a.name AS name UNION MATCH (c:Class {file: $f}) RETURN c.name AS name",
                 "stmt/0{a:node} | stmt/0{name:any} | union/0{c:node} | union/0{name:any}", {"f"}, "Class,Fn", "",
                 "file", ""},
        BindCase{"a CALL body sees what it imports and adds its columns",
                 "MATCH (n:Fn) CALL { WITH n MATCH (n)-[:CALLS]->(m) RETURN count(m) AS k } RETURN n.name AS name, k",
                 "call/1{m:node,n:node} | call/1{k:value} | stmt/0{k:value,n:node} | stmt/0{k:value,name:any}",
                 {}, "Fn", "CALLS", "", ""},
        BindCase{"a CALL body imports only the names it lists", "MATCH (a), (b) CALL (a) { RETURN a AS x } RETURN x",
                 "call/1{a:node} | call/1{x:node} | stmt/0{a:node,b:node,x:node} | stmt/0{x:node}", {}, "", "", "",
                 ""},
        BindCase{"each UNION part of a CALL body sees the import",
                 "MATCH (n), (o) CALL { WITH n MATCH (n)-->(m) RETURN m AS x UNION WITH n RETURN n AS x } RETURN n, x",
                 "call/1{n:node} | call/1{m:node,n:node} | call/1{x:node} | union/1{n:node} | union/1{n:node} | "
                 "union/1{x:node} | stmt/0{n:node,o:node,x:node} | stmt/0{n:node,x:node}",
                 {}, "", "", "", ""},
        BindCase{"an importing WITH imports only what it lists",
                 "MATCH (a)-[:USES|CALLS]->(b) CALL { WITH a RETURN a AS x } RETURN x",
                 "call/1{a:node} | call/1{x:node} | stmt/0{a:node,b:node,x:node} | stmt/0{x:node}", {}, "",
                 "CALLS,USES", "", ""},
        BindCase{"a FOREACH body binds its element",
                 "MATCH (n) FOREACH (x IN $xs | SET n.v = x)", "foreach/1{n:node,x:any} | stmt/0{n:node}", {"xs"},
                 "", "", "", ""},
        BindCase{"the parameters in first-use order, the time prefix first",
                 "FOR VALID_TIME AS OF $t MATCH (n:$label:Fn {id: $id})-[:CALLS]->(m:Class) WHERE m.x = $id RETURN m",
                 "stmt/0{m:node,n:node} | stmt/0{m:node}", {"t", "label", "id"}, "Class,Fn", "CALLS", "id", ""},
        BindCase{"a fault keeps the scopes before it",
                 "MATCH (a) WITH a AS x RETURN a", "stmt/0{a:node}", {}, "", "", "",
                 "Schema error: Undefined variable 'a'"},
        BindCase{"a kind fault is the finding",
                 "MATCH (a)-[r]->(b) MATCH (r) RETURN r", "", {}, "", "", "",
                 "Cypher execution error: Type mismatch: variable 'r' is bound to a relationship and cannot be used "
                 "as a node in a pattern"}),
    [](const auto& info) { return case_name(info.param.label); });

// The parse cache binds a statement once: every copy it hands out shares the one bound statement, and a copy
// the planner rewrote leaves it as the parse made it.
TEST(BoundStatementCache, EveryHitSharesTheBindingOfTheFirstParse) {
  ParseCache cache;
  const std::string text = "MATCH (a:Fn) WITH a RETURN a.name AS name";
  auto first = cache.parse(text);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // Emptying this copy plays the part of a planner rewrite. A binding made from it afterwards
  // would hold no scopes, so the checks below would notice.
  first->query.clauses.clear();
  const auto second = cache.parse(text);
  ASSERT_TRUE(second.has_value());
  // The addresses are compared, not the contents: an equal binding built a second time would fail
  // here.
  EXPECT_EQ(second->bound.get(), first->bound.get());
  // The WITH cuts the scope without changing its names, so {a:node} appears twice, once for the
  // MATCH and once for the WITH, before the returned column.
  EXPECT_EQ(scopes_text(second->bound->scopes), "stmt/0{a:node} | stmt/0{a:node} | stmt/0{name:any}");
  // Two calls with the same text must count one parse, which shows that the second was answered
  // from the cache.
  EXPECT_EQ(cache.parses(), 1u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::semantic
