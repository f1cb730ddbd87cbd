#include "builder/load/node_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/load/frame_text.hpp"

// Node tables built side by side: whatever the number of threads, every table keeps its columns in plan order,
// and a column whose builder decides the table has none of it takes no place between the others.
namespace vantrel::ingest::load {
namespace {

using ::testing::ElementsAre;
using testing::column_names;
using testing::table_cell;
using tessel::datatypes::Value;

struct Row {
  std::string id;
  int weight = 0;
};

const std::vector<Row> kRows{{"a", 1}, {"b", 2}, {"c", 3}};

std::vector<NodeTablePlan> plans() {
  const std::span<const Row> rows = kRows;
  std::vector<NodeTablePlan> out;
  for (int table = 0; table < 3; ++table) {
    NodeTableBuilder f("id", "id");
    f.text("id", rows, &Row::id);
    // Left out of every table: no row makes it.
    f.boolean_if_decided("never", rows, [] {
      return std::optional<bool (*)(const Row&)>();
    });
    f.integer("weight", rows, [](const Row& r) { return std::int64_t{r.weight}; });
    // Made only in the middle table, true where the weight is even.
    f.boolean_if_decided("even", rows, [table] {
      const auto cell = [](const Row& r) -> std::optional<bool> {
        if (r.weight % 2 == 0) return true;
        return std::nullopt;
      };
      return table == 1 ? std::optional(cell) : std::nullopt;
    });
    f.text("last", rows, [](const Row& r) { return r.id + "!"; });
    out.push_back(std::move(f).finish());
  }
  return out;
}

class NodeTablesBuiltSideBySide : public ::testing::TestWithParam<unsigned> {};

TEST_P(NodeTablesBuiltSideBySide, KeepPlanOrderAndLeaveOutUndecidedColumns) {
  const std::vector<FreshNodeTable> tables = build_node_tables(plans(), GetParam());
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_THAT(column_names(tables[0]), ElementsAre("id", "weight", "last"));
  EXPECT_THAT(column_names(tables[1]), ElementsAre("id", "weight", "even", "last"));
  EXPECT_THAT(column_names(tables[2]), ElementsAre("id", "weight", "last"));
  EXPECT_EQ(table_cell(tables[1], 0, "even"), std::nullopt);
  EXPECT_EQ(table_cell(tables[1], 1, "even"), Value::boolean(true));
  EXPECT_EQ(table_cell(tables[1], 2, "even"), std::nullopt);
  EXPECT_EQ(table_cell(tables[2], 2, "last"), Value::string("c!"));
  EXPECT_EQ(table_cell(tables[0], 1, "weight"), Value::int64(2));
}

INSTANTIATE_TEST_SUITE_P(Threads, NodeTablesBuiltSideBySide, ::testing::Values(1u, 2u, 8u));

// A column that builds a lookup of its own is the costliest of a plan: on one thread, where columns are built
// in the order they are started, every table's lookup columns are built before any other column.
TEST(NodeTablesBuiltSideBySide, LookupColumnsOfEveryTableStartFirst) {
  const std::span<const Row> rows = kRows;
  std::vector<std::string> built;
  std::vector<NodeTablePlan> plans;
  // Column names are views: the literals outlive the plans.
  for (const std::string table : {"A", "B"}) {
    NodeTableBuilder f("id", "id");
    const auto plain = [&, table](const char* column) {
      f.text(column, rows, [&built, table, column](const Row& r) {
        if (r.id == "a") built.push_back(table + column);
        return r.id;
      });
    };
    plain("id");
    f.boolean_if_decided("lookup", rows, [&built, table] {
      built.push_back(table + "lookup");
      return std::optional([](const Row&) -> std::optional<bool> { return true; });
    });
    plain("last");
    plans.push_back(std::move(f).finish());
  }
  const std::vector<FreshNodeTable> tables = build_node_tables(std::move(plans), 1);
  EXPECT_THAT(built, ElementsAre("Alookup", "Blookup", "Aid", "Alast", "Bid", "Blast"));
  EXPECT_THAT(column_names(tables[1]), ElementsAre("id", "lookup", "last"));
}

}  // namespace
}  // namespace vantrel::ingest::load
