/*
 * Takes a column store's layout, pushes more rows, then cuts the store back and checks that its
 * picture equals the one from before. Dropping rows is not enough, since later rows may have added
 * columns, changed a column's kind or brought a further segment. The layout must be taken at the
 * row count later passed to the cut, and it has to come from the same store.
 */
#include "graph/storage/column_store/column_layout.hpp"

#include <gtest/gtest.h>

#include "graph/storage/column_store/column_store.hpp"
#include "support/column_test_support.hpp"
#include "support/store_picture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::Value;

// A row by property name; push() turns the names into keys.
struct Row {
  Value id;
  Value title;
  std::vector<std::pair<std::string, Value>> properties;
};

struct TruncateCase {
  const char* name;
  std::vector<Row> later;  // rows pushed after the layout was taken
};

void PrintTo(const TruncateCase& c, std::ostream* os) { *os << c.name; }

class ColumnStoreTruncate : public ::testing::TestWithParam<TruncateCase> {
 protected:
  void push(ColumnStore& store, const Row& row) {
    RowProperties properties;
    for (const auto& [name, value] : row.properties) properties.emplace_back(names.intern(name), value);
    // Id and title are pushed for every row, null included, so those columns keep step with the
    // rows.
    store.push_id(row.id);
    store.push_title(row.title);
    store.push_row(properties);
  }
  tessel::testing::TestKeyNames names;
};

// Two rows with an int64, a string and a float column, integer ids and text titles; then the case's rows;
// then the cut back to the layout taken in between.
TEST_P(ColumnStoreTruncate, CutsBackToTheEarlierRowsColumnsAndKinds) {
  ColumnStore store = ColumnStore::create(std::make_shared<TypeSchema>(), {}, names);
  push(store, {Value::int64(1), Value::string("one"), {{"n", Value::int64(5)}, {"s", Value::string("a")}}});
  push(store, {Value::int64(2), Value::null(), {{"f", Value::float64(0.5)}}});
  const auto before = ::tessel::testing::picture_of(store);
  // Taken with two rows in the store, which is why the cut below passes 2.
  const ColumnLayout layout = column_layout_of(store);

  for (const Row& row : GetParam().later) push(store, row);
  // Without a visible change here, the comparison after the cut would prove nothing.
  ASSERT_NE(::tessel::testing::picture_of(store), before);
  column_store_truncate(store, 2, layout);
  EXPECT_EQ(::tessel::testing::picture_of(store), before);
  // The store takes rows again where it was cut.
  push(store, {Value::int64(3), Value::null(), {}});
  EXPECT_EQ(store.total_rows(), 3u);
}

// The widened cases push a value that the column's kind cannot hold: text into the integer column
// n, or a text id and an integer title. The cut must bring the old kind back, not just drop the
// third row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnStoreTruncate,
    ::testing::Values(
        TruncateCase{"rows_of_known_columns", {{Value::int64(3), Value::null(), {{"n", Value::int64(6)}}}}},
        TruncateCase{"new_columns", {{Value::int64(3), Value::null(), {{"x", Value::boolean(true)}}},
                                     {Value::int64(4), Value::null(), {{"y", Value::int64(1)}}}}},
        TruncateCase{"widened_property", {{Value::int64(3), Value::null(), {{"n", Value::string("text")}}}}},
        TruncateCase{"widened_id_and_title", {{Value::string("id"), Value::int64(9), {{"f", Value::int64(2)}}}}}),
    test_support::CaseName{});

TEST(ColumnStoreTruncateChain, DropsSegmentsAddedSinceTheLayout) {
  ::tessel::testing::TestKeyNames names;
  ColumnStore store = ColumnStore::create(std::make_shared<TypeSchema>(), {}, names);
  const std::pair<PropertyKey, Value> cell{names.intern("n"), Value::int64(1)};
  store.push_row(std::span(&cell, 1));
  const auto before = ::tessel::testing::picture_of(store);
  const ColumnLayout layout = column_layout_of(store);
  // The new segment shares the first one's schema, so a key has the same slot in both.
  store.next = std::make_shared<ColumnStore>(ColumnStore::create(store.schema, {}, names));
  store.push_row(std::span(&cell, 1));
  ASSERT_EQ(store.total_rows(), 2u);
  // The layout was taken when the store had a single segment, so the cut has to unlink the second
  // and not merely empty it.
  column_store_truncate(store, 1, layout);
  EXPECT_EQ(store.next, nullptr);
  EXPECT_EQ(::tessel::testing::picture_of(store), before);
}

}  // namespace
}  // namespace tessel::graph::storage::column_store
