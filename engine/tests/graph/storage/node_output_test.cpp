/*
 * Checks the values that graph storage hands out: title text, whole node records, cells of filter
 * columns and collected lists of values. node_output_record gives a full record with resolved
 * names or, when deferred, a record with the node number. The column and collect tests share one
 * rule: a Null or missing input becomes an absent optional.
 */
#include <gtest/gtest.h>

#include "datatypes/value_text.hpp"
#include "datatypes/civil_date.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/collect_values.hpp"
#include "graph/storage/filter_column.hpp"
#include "graph/storage/node_output_record.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

struct TitleCase {
  Value title;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case as its title value
// instead of raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << datatypes::value_debug(c.title); }

class TitleText : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleText, FollowsTheKindOfTheTitle) { EXPECT_EQ(node_title_text(GetParam().title), GetParam().text); }

// Strings appear bare, and a whole float loses its fraction, so 3.0 gives 3 while 2.5 stays. A
// boolean falls back to its debug text, Boolean(true).
INSTANTIATE_TEST_SUITE_P(
    NodeOutput, TitleText,
    ::testing::Values(TitleCase{Value::string("main"), "main"}, TitleCase{Value::int64(-12), "-12"},
                      TitleCase{Value::unique_id(7), "7"}, TitleCase{Value::float64(2.5), "2.5"},
                      TitleCase{Value::float64(3.0), "3"}, TitleCase{Value::boolean(true), "Boolean(true)"}),
    [](const auto& info) { return test_support::gtest_name(datatypes::value_debug(info.param.title)); });

TEST(NodeOutput, FullAndDeferredRecords) {
  StringInterner interner;
  const InternedKey type = interner.intern("Function");
  const InternedKey line = interner.intern("line");
  GraphBackend backend;
  PropertyMap props;
  props[line] = Value::int64(3);
  // The title is the float 3.0, so the record's title must go through the title text rules and
  // come out as "3", while the id stays a Value.
  const NodeIndex node = storage_add_node(backend, NodeRecord{Value::string("f"), Value::float64(3.0), type, props});

  auto full = std::get<FullNodeRecord>(node_output_record(backend, interner, false, node));
  EXPECT_EQ(full.node_type, "Function");
  EXPECT_EQ(full.title, "3");
  EXPECT_EQ(full.id, Value::string("f"));
  EXPECT_EQ(*full.properties.get("line"), Value::int64(3));

  EXPECT_EQ(std::get<DeferredNodeRecord>(node_output_record(backend, interner, true, node)).node, node);

  // node + 1 is past the only node. The answer is a placeholder record and not an error.
  auto missing = std::get<FullNodeRecord>(node_output_record(backend, interner, false, node + 1));
  EXPECT_EQ(missing.node_type, "Unknown");
  EXPECT_EQ(missing.title, "Unknown");
  EXPECT_EQ(missing.id, Value::null());
  EXPECT_TRUE(missing.properties.empty());
}

TEST(FilterColumns, ReadCellsByKindAndHonourNullFlags) {
  // Alternatives 0 and 4 are both vectors of int64, so the type cannot choose between them and the
  // index must: 0 holds plain integers, 4 timestamps.
  FilterColumn ints{FilterColumn::Cells(std::in_place_index<0>, std::vector<std::int64_t>{5, 6}), {0, 1}};
  EXPECT_EQ(column_cell_value(ints, 0), Value::int64(5));
  // Row 1 has the value 6 but its null flag is set, and row 2 lies past the end; both read as
  // absent.
  EXPECT_FALSE(column_cell_value(ints, 1));
  EXPECT_FALSE(column_cell_value(ints, 2));

  // The byte 2 reads as true, so what counts is that it is nonzero, not that it is 1.
  FilterColumn flags{std::vector<std::uint8_t>{2}, {0}};
  EXPECT_EQ(column_cell_value(flags, 0), Value::boolean(true));

  FilterColumn ids{std::vector<std::uint32_t>{9}, {0, 0}};
  EXPECT_EQ(column_cell_value(ids, 0), Value::unique_id(9));
  EXPECT_FALSE(column_cell_value(ids, 1));  // a null flag without a value

  // -1 is one microsecond before the epoch. The split into day and time has to round down, giving
  // 31 December 1969, second 86,399 and 999,999,000 nanoseconds, and not a negative time on 1
  // January 1970.
  FilterColumn times{FilterColumn::Cells(std::in_place_index<4>, std::vector<std::int64_t>{-1}), {0}};
  auto before_epoch = column_cell_value(times, 0);
  ASSERT_TRUE(before_epoch);
  const datatypes::LocalDateTime& ts = before_epoch->as_timestamp();
  EXPECT_EQ(ts.secs, 86'399u);
  EXPECT_EQ(ts.frac, 999'999'000u);
  EXPECT_EQ(ts.date, *datatypes::date_from_ymd(1969, 12, 31));
}

TEST(CollectValues, AbsentHandlesAndNullResultsGiveAbsentValues) {
  const std::vector<std::optional<std::uint64_t>> handles{1, std::nullopt, 2, 3};
  // The getter takes a plain handle, so it cannot be called for the absent one. Handle 2 returns
  // Null and handle 3 returns nothing, and both end up absent; handle 1 gives 10. The result keeps
  // four places, one per handle, so positions still match the input.
  auto values = collect_values_with_getter(std::span(handles), [](std::uint64_t handle) -> std::optional<Value> {
    if (handle == 2) return Value::null();
    if (handle == 3) return std::nullopt;
    return Value::int64(static_cast<std::int64_t>(handle) * 10);
  });
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], Value::int64(10));
  EXPECT_FALSE(values[1]);
  EXPECT_FALSE(values[2]);
  EXPECT_FALSE(values[3]);
}

}  // namespace
}  // namespace tessel::graph::storage
