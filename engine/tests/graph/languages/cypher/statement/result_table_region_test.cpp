/*
 * Checks that the checked conversion of a result set into a table gives the same columns and rows
 * as the sequential one, and that it stops with the statement's error text on a passed deadline or
 * a raised cancel flag. Both suites feed numbered_rows to a new executor, with sizes on either
 * side of kParallelTableRows. The stop cases set the executor's deadline or flag before the call,
 * so their outcome does not hang on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/operators/result/result_table.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// `count` rows over columns a and b: a is the row's number, b a text on even rows and missing on odd ones.
executor::ResultSet numbered_rows(std::size_t count) {
  executor::ResultSet set;
  set.columns = {"a", "b"};
  set.rows.resize(count);
  // Odd rows leave b unbound instead of binding a null, so the conversion has to fill the gap
  // itself: row 0 is a = 0, b = "r0", and row 1 is a = 1 alone.
  for (std::size_t i = 0; i < count; ++i) {
    set.rows[i].bind_value("a", Value::int64(static_cast<std::int64_t>(i)));
    if (i % 2 == 0) set.rows[i].bind_value("b", Value::string("r" + std::to_string(i)));
  }
  return set;
}

struct TableCase {
  std::string label;
  std::size_t rows;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.label; }

class TableConversion : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableConversion, GivesTheSequentialTableInRowOrder) {
  const executor::CypherExecutor ex;
  const CypherResult sequential = rows_to_table(ex, numbered_rows(GetParam().rows));
  const auto checked = rows_to_table_checked(ex, numbered_rows(GetParam().rows));
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ(checked->columns, sequential.columns);
  EXPECT_EQ(shown_rows(*checked), shown_rows(sequential));
  ASSERT_EQ(checked->rows.size(), GetParam().rows);
  // back() needs a row, which the empty case lacks. With 20'000 rows the last a must be 19999, so
  // a lost or misplaced tail shows even if both tables had it wrong.
  if (GetParam().rows > 0) {
    EXPECT_EQ(checked->rows.back().front(), Value::int64(static_cast<std::int64_t>(GetParam().rows - 1)));
  }
}

const std::vector<TableCase> kTables = {
    {"empty", 0},
    {"below the pool", kParallelTableRows},
    {"first size on the pool", kParallelTableRows + 1},
    {"several check points", 20'000},
};

INSTANTIATE_TEST_SUITE_P(Sizes, TableConversion, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return case_name(info.param.label); });

enum class Stop { deadline, cancel };

struct RegionStopCase {
  std::string label;
  std::size_t rows;
  Stop stop;
  std::optional<std::string> error;  // none: the conversion succeeds
};

void PrintTo(const RegionStopCase& c, std::ostream* out) { *out << c.label; }

class TableConversionStops : public ::testing::TestWithParam<RegionStopCase> {};

TEST_P(TableConversionStops, FailWithTheStatementTexts) {
  const RegionStopCase& c = GetParam();
  executor::CypherExecutor ex;
  if (c.stop == Stop::deadline) ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  if (c.stop == Stop::cancel) ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  const auto checked = rows_to_table_checked(ex, numbered_rows(c.rows));
  if (!c.error) {
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(checked->rows.size(), c.rows);
    return;
  }
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), *c.error);
}

// 5'000 has to stay above kParallelTableRows for the first two cases to reach the checks. The
// third sits exactly at that size with an expired deadline and still succeeds.
const std::vector<RegionStopCase> kStops = {
    {"deadline on the pool", 5'000, Stop::deadline, std::string(executor::kQueryTimedOutText)},
    {"cancel on the pool", 5'000, Stop::cancel, std::string(executor::kQueryCancelledText)},
    {"short set converts without checks", kParallelTableRows, Stop::deadline, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableConversionStops, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
