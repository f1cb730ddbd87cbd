/*
 * Runs SHOW FUNCTIONS through the Cypher read path and checks which rows, columns and order come
 * back. The graph is empty, so the listed rows come from the engine's function catalogue and not
 * from stored data. Statements that should succeed go through one helper that turns an error into
 * a test failure, while the refusal test reads the error text itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/scalar_functions/function_catalogue.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

// ADD_FAILURE records the error without stopping the test, and the caller then gets an empty
// result. Callers therefore assert that rows exist before they read the first one.
CypherResult shown_functions(std::string_view text) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  auto result = execute_read(graph, text, ExecuteOptions{});
  if (!result) ADD_FAILURE() << text << ": " << result.error().message();
  return result ? std::move(*result) : CypherResult{};
}

// The names column of a result, in row order.
std::vector<std::string> names_of(const CypherResult& result) {
  std::vector<std::string> names;
  for (const auto& row : result.rows) names.push_back(row.at(0).as_string());
  return names;
}

TEST(ShowFunctions, ListsEveryCatalogueEntryByNameInByteOrderUnderTheDefaultColumns) {
  const CypherResult all = shown_functions("SHOW FUNCTIONS");
  EXPECT_EQ(all.columns, (std::vector<std::string>{"name", "category", "description"}));
  // Comparing with the catalogue's own size keeps this check valid when functions are added.
  EXPECT_EQ(all.rows.size(), executor::scalar_functions::function_catalogue().size());
  const std::vector<std::string> names = names_of(all);
  // A name sorts before the names it is a prefix of, and '.' before '_' before letters.
  const auto date = std::find(names.begin(), names.end(), "date");
  ASSERT_NE(date, names.end());
  // These eight names must be adjacent, so a new function that sorts between them has to be added
  // here. For example, "date_truncate" precedes "datetime" because '_' is 0x5F and 't' is 0x74.
  EXPECT_EQ(std::vector<std::string>(date, date + 8),
            (std::vector<std::string>{"date", "date.realtime", "date.statement", "date.truncate", "date_diff",
                                      "date_truncate", "datetime", "datetime.fromepoch"}));
  const auto atan = std::find(names.begin(), names.end(), "atan");
  ASSERT_NE(atan, names.end());
  EXPECT_EQ(*(atan + 1), "atan2");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(ShowFunctions, YieldsTheAskedColumnsUnderTheirAliases) {
  const CypherResult some = shown_functions("SHOW FUNCTIONS YIELD name AS n, aliases, signature, category");
  EXPECT_EQ(some.columns, (std::vector<std::string>{"n", "aliases", "signature", "category"}));
  std::vector<std::string> rows;
  for (const auto& row : some.rows) {
    const std::string name = row.at(0).as_string();
    // The three picks cover two aliases, one alias and none.
    if (name != "avg" && name != "toUpper" && name != "pi") continue;
    std::string line;
    for (const Value& cell : row) line += (line.empty() ? "" : " | ") + datatypes::value_debug(cell);
    rows.push_back(std::move(line));
  }
  // Rows keep the statement's name order, so pi comes before toUpper. A function without aliases
  // shows an empty list, not null.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      cells({S("avg"), "List([String(\"mean\"), String(\"average\")])",
                             S("avg(input :: NUMBER) :: FLOAT"), S("aggregate")}),
                      cells({S("pi"), "List([])", S("pi() :: FLOAT"), S("numeric")}),
                      cells({S("toUpper"), "List([String(\"toUpperCase\")])", S("toUpper(input :: STRING) :: STRING"),
                             S("string")}),
                  }));
}

// The row holds one value under the name; both columns show it (neither is left empty by the first).
TEST(ShowFunctions, YieldingAColumnTwiceShowsItsValueUnderBoth) {
  const CypherResult twice = shown_functions("SHOW FUNCTIONS YIELD name, category, name");
  EXPECT_EQ(twice.columns, (std::vector<std::string>{"name", "category", "name"}));
  ASSERT_FALSE(twice.rows.empty());
  // "abs" is expected as the lowest name in byte order.
  EXPECT_EQ(datatypes::value_debug(twice.rows.front().at(0)), S("abs"));
  EXPECT_EQ(datatypes::value_debug(twice.rows.front().at(2)), S("abs"));
  const CypherResult procedures = shown_functions("SHOW PROCEDURES YIELD mode, mode");
  ASSERT_FALSE(procedures.rows.empty());
  const std::vector<Value>& first = procedures.rows.front();
  EXPECT_EQ(datatypes::value_debug(first.at(1)), datatypes::value_debug(first.at(0)));
  // Two blank cells would also compare equal, so the value itself must not be empty.
  EXPECT_FALSE(first.at(1).as_string().empty());
}

TEST(ShowFunctions, RefusesAColumnItDoesNotYield) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  // SHOW PROCEDURES does yield mode, so the accepted columns depend on the statement. The message
  // is matched whole, including the order of the available columns.
  EXPECT_EQ(failure_message(graph, "SHOW FUNCTIONS YIELD mode"),
            "Cypher execution error: SHOW FUNCTIONS does not yield 'mode'. Available: name, category, description, "
            "signature, aliases");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
