/*
 * Checks the sort key that moves anchored MATCH clauses to the front. Each case parses a
 * statement, asks for the key of every MATCH position, sorts the keys and reads the positions back
 * as the expected order. A last test covers positions that hold no MATCH.
 */
#include "graph/languages/cypher/planner/anchored_match_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace tessel::graph::languages::cypher::planner {
namespace {

using cypher::testing::case_name;

struct OrderCase {
  std::string label;
  std::string text;
  // The MATCH clause positions of the statement, sorted by the key.
  std::vector<std::size_t> order;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.text; }

class AnchoredMatchOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AnchoredMatchOrder, PutsAnchoredMatchesFirstInStatementOrder) {
  const auto query = parse_statement(GetParam().text);
  ASSERT_TRUE(query.has_value()) << query.error().message();
  std::vector<std::size_t> positions;
  // Positions index the whole clause list, the RETURN included, because the key function takes
  // that same list.
  for (std::size_t i = 0; i < query->clauses.size(); ++i)
    if (query->clauses[i].as<MatchClause>() != nullptr) positions.push_back(i);
  std::vector<std::pair<bool, std::size_t>> keys;
  for (const std::size_t p : positions) {
    const auto key = anchored_match_order_key(steps_of_clauses(query->clauses), p);
    ASSERT_TRUE(key.has_value());
    keys.push_back(*key);
  }
  // A key pairs false for an anchored clause, or true otherwise, with its position, and false
  // sorts first. For `MATCH (a) MATCH (c {id: a.id}) MATCH (e {id: 'x'})` the keys (true, 0),
  // (true, 1), (false, 2) give the order 2, 0, 1.
  std::stable_sort(keys.begin(), keys.end());
  std::vector<std::size_t> order;
  for (const auto& key : keys) order.push_back(key.second);
  EXPECT_EQ(order, GetParam().order);
}

// An id counts when it is a literal or a parameter at either end of a pattern. An id on a middle
// node does not count, and one unanchored pattern spoils its whole clause.
INSTANTIATE_TEST_SUITE_P(
    Statements, AnchoredMatchOrder,
    ::testing::Values(
        OrderCase{"literal id at the start", "MATCH (a)-->(b) MATCH (c {id: 1})-->(d) RETURN a", {1, 0}},
        OrderCase{"parameter id at the end", "MATCH (a)-->(b) MATCH (c)-->(d {id: $x}) RETURN a", {1, 0}},
        OrderCase{"id from another variable", "MATCH (a) MATCH (c {id: a.id}) MATCH (e {id: 'x'}) RETURN a",
                  {2, 0, 1}},
        OrderCase{"no id at either end", "MATCH (a)-->({id: 1})-->(b) MATCH (c {name: 'x'}) RETURN a", {0, 1}},
        OrderCase{"one of two patterns anchored", "MATCH (a {id: 1}), (b) MATCH (c {id: 2}) RETURN a", {1, 0}},
        OrderCase{"anchored clauses keep their order", "MATCH (a) MATCH (b {id: 1}) MATCH (c) MATCH (d {id: 2}) RETURN a",
                  {1, 3, 0, 2}}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(AnchoredMatchOrderKey, RefusesAPositionThatIsNoMatch) {
  const auto query = parse_statement("MATCH (a {id: 1}) RETURN a");
  ASSERT_TRUE(query.has_value());
  // Position 1 is the RETURN and 7 lies past the end of the list; both must give the same error
  // value.
  for (const std::size_t position : {std::size_t{1}, std::size_t{7}}) {
    const auto key = anchored_match_order_key(steps_of_clauses(query->clauses), position);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), "internal error: entered unreachable code");
  }
  EXPECT_EQ(anchored_match_order_key(steps_of_clauses(query->clauses), 0), (std::pair<bool, std::size_t>{false, 0}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::planner
