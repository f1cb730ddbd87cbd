// A projection binds its items once, before a row: each item's column slot, and for a property read of a
// variable the variable and the key the store files the property under. The result table and DISTINCT read
// column i at slot i, and the projection reads the store by that key, so a slot off by one or a key of
// another text would put one column's value under another or read a property the statement did not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/semantic/bound_projection.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

using cypher::testing::case_name;
using cypher::testing::parse_ok;

// "0:n.name 1:expr": each item's slot, and the variable and key of a property read.
std::string bound_text(const BoundProjection& bound) {
  std::string out;
  for (const BoundItem& item : bound.items) {
    if (!out.empty()) out += " ";
    out += std::to_string(item.slot) + ":";
    out += item.form == BoundItemForm::Property ? item.variable + "." + item.property : "expr";
  }
  return out;
}

struct ProjectionCase {
  std::string label;
  std::string text;  // a statement whose last clause is the RETURN bound
  std::string bound;
};

void PrintTo(const ProjectionCase& c, std::ostream* out) { *out << c.text; }

class BoundProjections : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(BoundProjections, GiveEachItemItsColumnSlotAndEachPropertyReadItsKey) {
  const ProjectionCase& c = GetParam();
  const CypherQuery query = parse_ok(c.text);
  const auto* ret = query.clauses.back().as<ReturnClause>();
  ASSERT_NE(ret, nullptr);
  const BoundProjection bound = bind_projection(ret->items);
  EXPECT_EQ(bound_text(bound), c.bound);
  ASSERT_EQ(bound.items.size(), ret->items.size());
  for (const BoundItem& item : bound.items) {
    if (item.form != BoundItemForm::Property) continue;
    EXPECT_EQ(item.key, storage::InternedKey::from_name(item.property)) << item.property;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, BoundProjections,
    ::testing::Values(
        ProjectionCase{"property reads and an alias", "MATCH (a)-[r]->(b) RETURN a.name, b.qualified_name AS q",
                       "0:a.name 1:b.qualified_name"},
        ProjectionCase{"a relationship's property", "MATCH ()-[r]->() RETURN r.weight", "0:r.weight"},
        ProjectionCase{"variables, arithmetic and aggregates stay expressions",
                       "MATCH (a) RETURN a, a.n + 1 AS m, count(a) AS c, a.n", "0:expr 1:expr 2:expr 3:a.n"},
        ProjectionCase{"a property of a map or a nested read is no variable's property",
                       "WITH {k: 1} AS m RETURN {k: 2}.k AS x, m.k, properties(m).k AS y", "0:expr 1:m.k 2:expr"},
        ProjectionCase{"backquoted keys keep their text", "MATCH (n) RETURN n.`two words`", "0:n.two words"}),
    [](const ::testing::TestParamInfo<ProjectionCase>& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::semantic
