/*
 * Checks the text that an expression yields when it becomes a result column's name. Query
 * fragments go through the test parser to an expression tree, and column_text writes the tree back
 * out, so a case fails if either the parse or the writing loses something. Two plain tests follow:
 * one for the choice between alias and expression text, one for the set of reserved property
 * names.
 */
#include "graph/languages/cypher/parser/column_text.hpp"

#include <gtest/gtest.h>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

// One row of the table: name feeds the generated test name, text is parsed, and expected must
// match the written form exactly, spaces and brackets included.
struct TextCase {
  const char* name;
  const char* text;
  const char* expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TextCase. A failure then prints the query fragment instead of raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text; }

class FormatExpression : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatExpression, WritesTheColumnText) {
  EXPECT_EQ(column_text(testing::expr_of(GetParam().text)), GetParam().expected);
}

// Most rows are round trips. The exception is "a + b * 2", which comes back as "a + (b * 2)": the
// product is the right operand of the sum, and a nested arithmetic operand is written in brackets.
// "(a + b) * 2" keeps its brackets for the same reason, while the comparisons under AND get none.
const TextCase kTexts[] = {
    {"distinct_call", "count(DISTINCT n.name)", "count(DISTINCT n.name)"},
    {"count_star", "count(*)", "count(*)"},
    {"string_literal_quoted", "'abc'", "'abc'"},
    {"float_literal", "2.0", "2.0"},
    {"parameter", "$p", "$p"},
    {"grouping_kept", "(a + b) * 2", "(a + b) * 2"},
    {"precedence_shown_by_brackets", "a + b * 2", "a + (b * 2)"},
    {"slice_open_end", "xs[1..]", "xs[1..]"},
    {"slice_open_start", "xs[..2]", "xs[..2]"},
    {"comprehension", "[x IN xs WHERE x > 1 | x * 2]", "[x IN xs WHERE x > 1 | x * 2]"},
    {"map_projection", "n {.name, .*, k: 1}", "n {.name, .*, k: 1}"},
    {"window_with_partition", "row_number() OVER (PARTITION BY a ORDER BY b DESC)",
     "row_number() OVER (PARTITION BY a ORDER BY b DESC)"},
    {"window_order_only", "rank() OVER (ORDER BY b)", "rank() OVER (ORDER BY b)"},
    {"comparison", "n.age >= 18", "n.age >= 18"},
    {"comparison_with_false", "n.flag <> false", "n.flag <> false"},
    // Boolean operators are written whole, as statement text: `RETURN NOT false, NOT true` keeps two columns
    // apart (the result shows each column as it was written).
    {"not_predicate", "NOT n.flag", "NOT n.flag"},
    {"not_literal", "NOT false", "NOT false"},
    {"and_predicate", "a = 1 AND b = 2", "a = 1 AND b = 2"},
    {"in_list", "2 IN [1]", "2 IN [1]"},
    {"starts_with", "s STARTS WITH 'x'", "s STARTS WITH 'x'"},
    {"case_whole", "CASE WHEN a THEN 1 END", "CASE WHEN a THEN 1 END"},
    {"quantifier", "any(x IN xs WHERE x > 1)", "any(x IN xs WHERE x > 1)"},
    {"reduce", "reduce(t = 0, x IN xs | t + x)", "reduce(t = 0, x IN xs | t + x)"},
    {"map_literal", "{a: 1, b: 'x'}", "{a: 1, b: 'x'}"},
    {"null_tests", "a IS NULL", "a IS NULL"},
    {"concat", "a || b", "a || b"},
    {"list_literal", "[1, 'two', null]", "[1, 'two', null]"},
    {"negation", "-x", "-x"},
    {"subscript_of_call", "labels(n)[0]", "labels(n)[0]"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, FormatExpression, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return testing::case_name(info.param.name); });

TEST(ReturnItemColumnName, IsTheAliasElseTheExpressionText) {
  ReturnItem item{testing::expr_of("n.name"), std::nullopt, std::nullopt};
  EXPECT_EQ(return_item_column_name(item), "n.name");
  // The same item is reused, so the alias is the sole difference between the two answers.
  item.alias = "who";
  EXPECT_EQ(return_item_column_name(item), "who");
}

TEST(ReservedPropertyNames, AreExactAndCaseSensitive) {
  for (const char* name : {"id", "type", "title", "git_sha", "updated_at", "modified_by"})
    EXPECT_TRUE(is_reserved_property_name(name)) << name;
  // A difference in case is enough to make a name unreserved, and so is being empty.
  for (const char* name : {"Id", "name", "TITLE", ""}) EXPECT_FALSE(is_reserved_property_name(name)) << name;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
