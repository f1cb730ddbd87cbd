// An operator binds the references its expressions read once, before a row: every variable reference and
// every `variable.property` read the evaluator reaches through operands, arguments, list and map items,
// subscripts, CASE parts and the parts of a condition, and every label test written with its label, each with
// the address of the reference as written and a property read's or a label's key. A reference the walk misses
// is read by name (slower, still right); one it takes from a form with its own scope (a comprehension's
// variable, a quantifier's) would be read from the outer row, so those forms must stay out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/semantic/bound_expression.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

using cypher::testing::case_name;
using cypher::testing::parse_ok;

// "a a.n b.k": the references in walk order, a property read as variable.property.
std::string references_text(const BoundExpression& bound) {
  std::string out;
  for (const BoundReference& ref : bound.references) {
    if (!out.empty()) out += " ";
    if (ref.label_at != nullptr) out += std::string(ref.variable) + ":" + std::string(ref.property);
    else out += ref.property_read ? std::string(ref.variable) + "." + std::string(ref.property) : std::string(ref.variable);
  }
  return out;
}

struct ReferenceCase {
  std::string label;
  std::string text;  // a statement with the WHERE bound, else ending in the RETURN item bound
  std::string references;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.text; }

class BoundReferences : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(BoundReferences, AreEveryReadOfTheRowOutsideFormsWithTheirOwnScope) {
  const ReferenceCase& c = GetParam();
  const CypherQuery query = parse_ok(c.text);
  BoundExpression bound;
  const WhereClause* where = nullptr;
  for (const auto& clause : query.clauses)
    if (const auto* w = clause.as<WhereClause>()) where = w;
  if (where != nullptr) {
    bound = bind_condition(where->predicate);
  } else {
    const auto* ret = query.clauses.back().as<ReturnClause>();
    ASSERT_NE(ret, nullptr);
    ASSERT_EQ(ret->items.size(), 1u);
    bound = bind_expression(ret->items.front().expression);
  }
  EXPECT_EQ(references_text(bound), c.references);
  for (const BoundReference& ref : bound.references) {
    if (ref.label_at != nullptr) {
      EXPECT_EQ(ref.at, nullptr) << ref.variable;
      EXPECT_EQ(ref.label_at->variable, ref.variable);
      EXPECT_EQ(ref.label_at->label, ref.property);
      EXPECT_EQ(ref.key, storage::InternedKey::from_name(ref.property)) << ref.property;
      continue;
    }
    ASSERT_NE(ref.at, nullptr);
    if (ref.property_read) {
      const auto* access = ref.at->as<expr::PropertyAccess>();
      ASSERT_NE(access, nullptr) << ref.variable;
      EXPECT_EQ(access->property, ref.property);
      EXPECT_EQ(ref.key, storage::InternedKey::from_name(ref.property)) << ref.property;
    } else if (const auto* projection = ref.at->as<expr::MapProjection>()) {
      // A map projection reads its variable's binding itself.
      EXPECT_EQ(projection->variable, ref.variable);
    } else {
      const auto* variable = ref.at->as<expr::Variable>();
      ASSERT_NE(variable, nullptr) << ref.variable;
      EXPECT_EQ(variable->name, ref.variable);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, BoundReferences,
    ::testing::Values(
        ReferenceCase{"arithmetic", "MATCH (a), (b) RETURN a.n + b.n * 2 - c", "a.n b.n c"},
        ReferenceCase{"function arguments", "MATCH (a) RETURN coalesce(a.x, size(a.name), b)", "a.x a.name b"},
        ReferenceCase{"lists, maps and subscripts", "MATCH (a) RETURN [a.x, {k: b.y}][i]", "a.x b.y i"},
        ReferenceCase{"slices and a property of an expression", "MATCH (a) RETURN a.list[s..e] + m[k].p",
                      "a.list s e m k"},
        ReferenceCase{"case parts", "MATCH (a) RETURN CASE a.k WHEN 1 THEN b.x ELSE c END", "a.k b.x c"},
        ReferenceCase{"a comprehension keeps its own scope", "MATCH (a) RETURN [x IN a.list | x.k] + a.n", "a.n"},
        ReferenceCase{"a literal reads nothing", "RETURN 1 + 2", ""},
        ReferenceCase{"a map projection's node and the values it takes",
                      "MATCH (a), (b) RETURN a {.x, k: b.y + c, .*, n: [x IN b.list | x]}", "a b.y c"},
        ReferenceCase{"comparisons and connectives", "MATCH (a), (b) WHERE a.n > 1 AND (b.k = a.k OR NOT c < 2) RETURN 1",
                      "a.n b.k a.k c"},
        ReferenceCase{"string tests, lists and null tests",
                      "MATCH (a) WHERE a.name STARTS WITH p AND a.k IN [1, q] AND a.x IS NULL RETURN 1",
                      "a.name p a.k q a.x"},
        ReferenceCase{"backquoted keys keep their text", "MATCH (n) WHERE n.`two words` = 1 RETURN 1", "n.two words"},
        // A label named by a parameter is read per statement, by name.
        ReferenceCase{"label tests written with their label",
                      "MATCH (a), (b) WHERE a:Function AND NOT (b:Class OR b:$kind) AND a.n > 0 RETURN 1",
                      "a:Function b:Class a.n"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::semantic
