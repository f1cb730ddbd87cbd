// Statements with tens of thousands of names (label and type alternatives, projected columns): their
// warnings, columns and rows are those a short statement of the same shape gives, each name handled once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

constexpr int kWide = 20'000;

// "<prefix>0<separator><prefix>1...": kWide names joined by `separator`.
std::string names(const char* prefix, const char* separator) {
  std::string out;
  for (int i = 0; i < kWide; ++i) out += (i ? separator : "") + std::string(prefix) + std::to_string(i);
  return out;
}

// The texts the warnings start with: the first ten names one by one, in the order the statement writes
// them, then one warning for all the others, naming how many there are and the first and last of them.
std::vector<std::string> heads(const std::string& before, const std::string& what) {
  std::vector<std::string> out;
  for (int i = 0; i < 10; ++i) out.push_back(before + std::to_string(i) + "'");
  out.push_back("MATCH references " + std::to_string(kWide - 10) + " more unknown " + what + ", from '" +
                before.substr(before.size() - 1) + "10' to '" + before.substr(before.size() - 1) +
                std::to_string(kWide - 1) + "', not listed one by one \u2014 the graph has no such ");
  return out;
}

// "0 AS c0, 1 AS c1, ...".
std::string aliased_numbers() {
  std::string out;
  for (int i = 0; i < kWide; ++i) out += (i ? ", " : "") + std::to_string(i) + " AS c" + std::to_string(i);
  return out;
}

std::vector<std::string> column_names() {
  std::vector<std::string> out;
  for (int i = 0; i < kWide; ++i) out.push_back("c" + std::to_string(i));
  return out;
}

std::string counting_row() {
  std::string row;
  for (int i = 0; i < kWide; ++i) row += (i ? " | " : "") + I(i);
  return row;
}

struct WideCase {
  const char* name;
  std::string text;
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::vector<std::string> warning_heads;
};
// The table holds how to make each case: it is built at every start of the test binary, the wide texts only
// by the test that runs them.
struct WideShape {
  const char* name;
  WideCase (*make)();
};
void PrintTo(const WideShape& c, std::ostream* out) { *out << c.name; }

class WideStatement : public ::testing::TestWithParam<WideShape> {};

TEST_P(WideStatement, GivesWhatTheShortFormGives) {
  static const dir_graph::SharedGraph graph_handle = shared_code_graph_with_endpoints();
  const DirGraph& graph = *graph_handle;
  const WideCase c = GetParam().make();
  const auto result = execute_read(graph, c.text, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->columns, c.columns);
  EXPECT_EQ(shown_rows(*result), c.rows);
  ASSERT_EQ(result->warnings.size(), c.warning_heads.size());
  for (std::size_t i = 0; i < result->warnings.size(); ++i) {
    ASSERT_TRUE(result->warnings[i].starts_with(c.warning_heads[i])) << i << ": " << result->warnings[i];
  }
}

// Each alternative list ends by repeating its first name, which warns once.
INSTANTIATE_TEST_SUITE_P(
    Cypher, WideStatement,
    ::testing::Values(
        WideShape{"unknown_label_alternatives",
                  [] {
                    return WideCase{"unknown_label_alternatives", "MATCH (n:" + names("U", "|") + "|U0) RETURN count(n) AS c",
                                    {"c"}, {I(0)}, heads("MATCH references unknown node label 'U", "node labels")};
                  }},
        WideShape{"unknown_type_alternatives",
                  [] {
                    return WideCase{"unknown_type_alternatives",
                                    "MATCH ()-[r:CALLS|" + names("R", "|") + "|R0]->() RETURN count(r) AS c", {"c"},
                                    {I(7)}, heads("MATCH references unknown relationship type 'R", "relationship types")};
                  }},
        WideShape{"projected_columns",
                  [] {
                    return WideCase{"projected_columns", "RETURN " + aliased_numbers(), column_names(),
                                    {counting_row()}, {}};
                  }},
        WideShape{"star_over_projected_columns",
                  [] {
                    return WideCase{"star_over_projected_columns", "WITH " + aliased_numbers() + " RETURN *",
                                    column_names(), {counting_row()}, {}};
                  }}),
    tessel::test_support::CaseName{});

// A name yielded many times is one column repeated: every copy holds the cell the name alone gives. Every
// procedure is a row, so a tenth of the width keeps the table small.
TEST(WideStatement, RepeatedYieldCopiesTheFirstCell) {
  constexpr int kCopies = kWide / 10;
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const auto single = execute_read(graph, "SHOW PROCEDURES YIELD name", ExecuteOptions{});
  ASSERT_TRUE(single.has_value()) << single.error().message();
  ASSERT_FALSE(single->rows.empty());
  std::string text = "SHOW PROCEDURES YIELD name";
  for (int i = 1; i < kCopies; ++i) text += ", name";
  const auto repeated = execute_read(graph, text, ExecuteOptions{});
  ASSERT_TRUE(repeated.has_value()) << repeated.error().message();
  EXPECT_EQ(repeated->columns, std::vector<std::string>(kCopies, "name"));
  ASSERT_EQ(repeated->rows.size(), single->rows.size());
  for (std::size_t row = 0; row < single->rows.size(); ++row)
    EXPECT_EQ(repeated->rows[row], std::vector<datatypes::Value>(kCopies, single->rows[row][0])) << row;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
