/*
 * Parses each statement and hands the result straight to validate_projection_scope, with no graph
 * and no planning, then holds the outcome against the row's expected message. The rows cover what
 * an ORDER BY may still read once a projection has aggregated, merged rows with DISTINCT, or done
 * neither, for RETURN and for WITH. An accepted statement and a refused one leave the test by
 * different paths, since a result holds either a value or an error. The rows share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/semantic/scope_validation.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

using cypher::testing::case_name;

// Rows fill this by position, so the order of the fields matters. The label becomes the test's
// name through case_name, and gtest demands unique names within a suite, so two labels must not
// turn into the same name.
struct OrderByCase {
  std::string label;
  std::string text;
  // Written without the "Schema error: " prefix, which the test body puts in front before
  // comparing.
  std::string error;  // empty: the statement passes
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OrderByCase. A failing row then shows its statement instead of a dump of the struct's bytes.
void PrintTo(const OrderByCase& c, std::ostream* out) { *out << c.text; }

// Needs no set-up, because the check takes the parsed statement and nothing else.
class OrderByAfterProjection : public ::testing::TestWithParam<OrderByCase> {};

// Parses, checks, then branches on whether the row expects an error. The comparison covers the
// entire message, so the quoted names, the suggested rewrite and the list of columns are all
// pinned.
TEST_P(OrderByAfterProjection, SortsOnlyByWhatTheProjectionOffers) {
  const auto parsed = parse_statement(GetParam().text);
  // A syntax error stops the row here, so a refusal expected from the scope check cannot be
  // mistaken for one from the parser.
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const auto checked = validate_projection_scope(*parsed);
  if (GetParam().error.empty()) {
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a result that holds a value.
    EXPECT_TRUE(checked.has_value()) << checked.error().message();
    return;
  }
  // This must be an ASSERT: calling error() on a result that holds a value is undefined, and the
  // next line does so.
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message(), "Schema error: " + GetParam().error);
}

// Grouping goes by variable: `RETURN n.name, count(*) ORDER BY n.age` passes because n occurs in a
// grouping key, while m.age is refused. The advice at the end of a message lists aliased columns
// only: `n.name AS name, count(*) AS c` gives "(name, c)", `n.name, count(*) AS c` gives "(c)",
// and with no alias that half of the sentence is dropped. An aggregate may be repeated if it was
// projected bare, but once aliased as c it must be sorted by c. For DISTINCT, n.name may be sorted
// on only if that expression, or n itself, was projected.
INSTANTIATE_TEST_SUITE_P(
    Planner, OrderByAfterProjection,
    ::testing::Values(
        OrderByCase{"an aggregate projected without alias", "MATCH (n) RETURN n.name, count(*) ORDER BY count(*)", ""},
        OrderByCase{"an aggregate projected under an alias",
                    "MATCH (n) RETURN n.name AS name, count(*) AS c ORDER BY count(*)",
                    "ORDER BY 'count(*)' cannot be resolved after an aggregating RETURN because that aggregate is "
                    "projected as 'c'. Order by the alias instead (`ORDER BY c`)."},
        OrderByCase{"the alias itself", "MATCH (n) RETURN n.name AS name, count(*) AS c ORDER BY c DESC, name", ""},
        OrderByCase{"an aggregate not projected",
                    "MATCH (n) RETURN n.name AS name, count(*) AS c ORDER BY max(n.age)",
                    "ORDER BY cannot compute the aggregate 'max(n.age)' after an aggregating RETURN. Project it first "
                    "(e.g. `RETURN ..., max(n.age) AS sort_key ORDER BY sort_key`), or order by a projected column "
                    "(name, c)."},
        OrderByCase{"a variable outside the groups, no columns", "MATCH (n) RETURN count(*) ORDER BY n.name",
                    "ORDER BY cannot use 'n' after an aggregating RETURN: 'n' is not part of the grouping keys, so it "
                    "has no single value per group. Add the sort key to the RETURN list (e.g. `RETURN ..., "
                    "n.<property> AS sort_key ORDER BY sort_key`)."},
        OrderByCase{"grouping is judged by variable", "MATCH (n) RETURN n.name, count(*) ORDER BY n.age", ""},
        OrderByCase{"another pattern's variable", "MATCH (n), (m) RETURN n.name, count(*) AS c ORDER BY m.age",
                    "ORDER BY cannot use 'm' after an aggregating RETURN: 'm' is not part of the grouping keys, so it "
                    "has no single value per group. Add the sort key to the RETURN list (e.g. `RETURN ..., "
                    "m.<property> AS sort_key ORDER BY sort_key`), or order by a projected column (c)."},
        OrderByCase{"an aggregate after a plain RETURN", "MATCH (n) RETURN n.name ORDER BY count(n)",
                    "ORDER BY cannot use the aggregate 'count(n)' after a projection that does not aggregate. Project "
                    "the aggregate first and order by its alias."},
        OrderByCase{"an aggregate after a plain WITH", "MATCH (n) WITH n ORDER BY count(n) RETURN n",
                    "ORDER BY cannot use the aggregate 'count(n)' after a projection that does not aggregate. Project "
                    "the aggregate first and order by its alias."},
        OrderByCase{"a star projection is not judged", "MATCH (n) RETURN *, count(*) ORDER BY n.age", ""},
        OrderByCase{"DISTINCT by the projected expression", "MATCH (n) RETURN DISTINCT n.name ORDER BY n.name", ""},
        OrderByCase{"DISTINCT by another property", "MATCH (n) RETURN DISTINCT n.name ORDER BY n.age",
                    "Undefined variable 'n': ORDER BY after RETURN DISTINCT can only read projected columns, because "
                    "DISTINCT merges the rows that carried 'n'."},
        OrderByCase{"DISTINCT of the node", "MATCH (n) RETURN DISTINCT n ORDER BY n.age", ""},
        OrderByCase{"DISTINCT under an alias", "MATCH (n) RETURN DISTINCT n.name AS name ORDER BY name", ""},
        OrderByCase{"SKIP keeps the summary", "MATCH (n), (m) RETURN n.name, count(*) SKIP 1 ORDER BY m.age",
                    "ORDER BY cannot use 'm' after an aggregating RETURN: 'm' is not part of the grouping keys, so it "
                    "has no single value per group. Add the sort key to the RETURN list (e.g. `RETURN ..., "
                    "m.<property> AS sort_key ORDER BY sort_key`)."},
        OrderByCase{"a WITH between drops it",
                    "MATCH (n) WITH n.name AS name, count(*) AS c ORDER BY c RETURN name", ""},
        // An aggregating WITH keeps only its columns: what else an ORDER BY reads has no value on its rows.
        OrderByCase{"an aggregate an aggregating WITH did not project",
                    "MATCH (a) WITH a.num2 % 3 AS mod, min(a.num) AS min ORDER BY sum(a.num) RETURN mod",
                    "ORDER BY cannot compute the aggregate 'sum(a.num)' after an aggregating WITH. Project it first "
                    "(e.g. `WITH ..., sum(a.num) AS sort_key ORDER BY sort_key`), or order by a projected column "
                    "(mod, min)."},
        OrderByCase{"a variable an aggregating WITH did not keep",
                    "MATCH (n) WITH n.name AS name, count(*) AS c ORDER BY n.age RETURN name",
                    "ORDER BY cannot use 'n' after an aggregating WITH: 'n' is not part of the grouping keys, so it "
                    "has no single value per group. Add the sort key to the WITH list (e.g. `WITH ..., "
                    "n.<property> AS sort_key ORDER BY sort_key`), or order by a projected column (name, c)."},
        OrderByCase{"an aggregate an aggregating WITH projected",
                    "MATCH (n) WITH n.name AS name, count(*) AS c ORDER BY count(*) RETURN name",
                    "ORDER BY 'count(*)' cannot be resolved after an aggregating WITH because that aggregate is "
                    "projected as 'c'. Order by the alias instead (`ORDER BY c`)."},
        OrderByCase{"another property after WITH DISTINCT", "MATCH (a) WITH DISTINCT a.x AS x ORDER BY a.y RETURN x",
                    "Undefined variable 'a': ORDER BY after WITH DISTINCT can only read projected columns, because "
                    "DISTINCT merges the rows that carried 'a'."},
        OrderByCase{"the projected expression after WITH DISTINCT",
                    "MATCH (a) WITH DISTINCT a.x AS x ORDER BY a.x RETURN x", ""},
        OrderByCase{"the grouping expression of an aggregating WITH",
                    "MATCH (a) WITH a.num2 % 3 AS mod, min(a.num) AS m ORDER BY a.num2 % 3 DESC RETURN mod", ""}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::semantic
