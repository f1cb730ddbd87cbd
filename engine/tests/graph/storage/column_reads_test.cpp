/*
 * Reads column cells in bulk through typed spans and checks them against the column's own
 * cell-by-cell read. The fixture builds a store with one declared column, from which the tests
 * take the column, its spans or a view of the segment's rows. Further tests cover where the quick
 * paths give up: replaced text, absent rows, a null store, and a guess at the next row that
 * misses. In those cases the caller gets an empty answer and has to use the slower read.
 */
#include "graph/storage/column_reads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/storage/column_store/column_store.hpp"
#include "support/column_test_support.hpp"

namespace tessel::graph::storage {
namespace {

using column_store::ColumnStore;
using column_store::TypeSchema;
using datatypes::Value;

struct ColumnReadsTest : ::testing::Test {
  // Interning a name again gives the same key, so a test can ask for "p" after store_of has built
  // the column.
  InternedKey key(std::string_view name) { return InternedKey{names.intern(name)}; }
  // One column `p` declared with `kind`, its rows holding `values` in order.
  ColumnStore store_of(std::string_view kind, const std::vector<Value>& values) {
    // The slot for p is made before the store, so the column has its declared kind whatever the
    // values are, even where the first is null.
    auto schema = std::make_shared<TypeSchema>();
    schema->slot_for(key("p").value);
    ColumnStore store = ColumnStore::create(schema, {{"p", std::string(kind)}}, names);
    for (const Value& value : values) {
      const std::vector<std::pair<PropertyKey, Value>> row{{key("p").value, value}};
      store.push_row(row);
    }
    return store;
  }

  // Shared by store_of and key(), whose keys would otherwise not be comparable.
  tessel::testing::TestKeyNames names;
};

// The cell a span of the column's kind gives at `row`, as the value the column's own read makes of it.
std::optional<Value> span_cell(const ColumnCellSpans& cells, std::uint32_t row) {
  // The kind decides which span may be read; the others do not describe this column.
  switch (cells.kind) {
    case ColumnKind::int64:
      if (auto v = cells.fixed_at(cells.i64, row)) return Value::int64(*v);
      return std::nullopt;
    case ColumnKind::float64:
      if (auto v = cells.fixed_at(cells.f64, row)) return Value::float64(*v);
      return std::nullopt;
    case ColumnKind::uniqueid:
      if (auto v = cells.fixed_at(cells.u32, row)) return Value::unique_id(*v);
      return std::nullopt;
    case ColumnKind::boolean:
      if (auto v = cells.fixed_at(cells.flags, row)) return Value::boolean(*v != 0);
      return std::nullopt;
    case ColumnKind::timestamp:
      // Timestamps share the 64-bit integer span and are held as microseconds. The conversion's
      // result is dereferenced unchecked, so the cell must be within the range it accepts.
      if (auto v = cells.fixed_at(cells.i64, row)) return Value::timestamp(*timestamp_from_micros(*v));
      return std::nullopt;
    case ColumnKind::string:
      if (auto v = cells.text_at(row)) return Value::string(std::string(*v));
      return std::nullopt;
    // Kinds without a span, such as mixed, give none, which here looks the same as an empty cell.
    default: return std::nullopt;
  }
}

// One column kind with its declared name, the kind expected back and the cells to read.
struct SpansCase {
  const char* name;
  const char* kind_name;
  ColumnKind kind;
  std::vector<Value> values;  // a null among them: the span reads none there, as the column does
};

void PrintTo(const SpansCase& c, std::ostream* os) { *os << c.name; }

class CellSpans : public ColumnReadsTest, public ::testing::WithParamInterface<SpansCase> {};

TEST_P(CellSpans, ReadTheCellsTheColumnHolds) {
  // Has to outlive the column pointer and the spans below, which refer to its memory.
  const ColumnStore store = store_of(GetParam().kind_name, GetParam().values);
  const column_store::TypedColumn* column = store_property_column(&store, key("p"));
  ASSERT_NE(column, nullptr);
  const ColumnCellSpans cells = column_cell_spans(*column);
  EXPECT_EQ(cells.kind, GetParam().kind);
  EXPECT_EQ(column_kind_of(*column), GetParam().kind);
  for (std::uint32_t row = 0; row < GetParam().values.size(); ++row) {
    SCOPED_TRACE(row);
    // The column's own read is the reference. It is first checked against the input, so that the
    // two reads cannot agree on a wrong null.
    const std::optional<Value> read = column_cell_value(*column, row);
    ASSERT_EQ(read.has_value(), !GetParam().values[row].is_null());
    EXPECT_EQ(span_cell(cells, row), read);
  }
  // A row past the column's cells reads as none, never as a neighbour's bytes.
  EXPECT_EQ(span_cell(cells, static_cast<std::uint32_t>(GetParam().values.size())), std::nullopt);
}

// Each list holds a null, so presence is tested along with the value. The string case puts ""
// beside a null: the empty text must read as a value, the null as none. Date{-1} covers a
// timestamp below zero.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CellSpans,
    ::testing::Values(
        SpansCase{"Int64", "int64", ColumnKind::int64, {Value::int64(-3), Value::null(), Value::int64(7)}},
        SpansCase{"Float64", "float64", ColumnKind::float64, {Value::float64(0.5), Value::null(), Value::float64(-2)}},
        SpansCase{"UniqueId", "uniqueid", ColumnKind::uniqueid, {Value::unique_id(9), Value::null()}},
        SpansCase{"Boolean", "bool", ColumnKind::boolean, {Value::boolean(true), Value::boolean(false), Value::null()}},
        SpansCase{"Timestamp", "timestamp", ColumnKind::timestamp,
                  {Value::timestamp({datatypes::Date{19000}, 3600, 5000}), Value::null(),
                   Value::timestamp({datatypes::Date{-1}, 0, 0})}},
        SpansCase{"String", "string", ColumnKind::string, {Value::string("ab"), Value::null(), Value::string("")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColumnReadsTest, ReplacedTextLeavesTheStringSpansEmpty) {
  ColumnStore store = store_of("string", {Value::string("ab"), Value::string("cd")});
  // A text of another length cannot be written over the old bytes: it is kept beside them.
  ASSERT_TRUE(store.set_value(0, key("p").value, Value::string("longer")));
  const column_store::TypedColumn* column = store_property_column(&store, key("p"));
  ASSERT_NE(column, nullptr);
  const ColumnCellSpans cells = column_cell_spans(*column);
  EXPECT_EQ(cells.kind, ColumnKind::string);
  EXPECT_EQ(cells.text_at(0), std::nullopt);
  // Row 1 was never written to, yet its span is empty too: one replaced text turns off the spans
  // of the whole column. An empty text_at() therefore does not prove that the cell is null.
  EXPECT_EQ(cells.text_at(1), std::nullopt);
  EXPECT_EQ(column_cell_text(*column, 0).text(), "longer");
}

TEST_F(ColumnReadsTest, SegmentRowsAnswerPresenceByTheSegment) {
  ColumnStore store = store_of("int64", {Value::int64(1), Value::int64(2), Value::int64(3)});
  // Marking a row absent does not shrink the segment: count stays 3 and the later rows keep their
  // numbers.
  store.mark_absent(1);
  const SegmentRows rows = store_segment_rows(&store);
  EXPECT_EQ(rows.count, 3u);
  EXPECT_EQ(rows.chain_rows, 3u);
  EXPECT_FALSE(rows.continues);
  EXPECT_TRUE(rows.typed_only);
  // Row 3 is one past the end and must answer false, just like the absent row 1.
  EXPECT_EQ((std::vector<bool>{rows.holds_present(0), rows.holds_present(1), rows.holds_present(2),
                               rows.holds_present(3)}),
            (std::vector<bool>{true, false, true, false}));
  // A type without a store gives a segment of no rows, so callers need no null check of their own.
  const SegmentRows none = store_segment_rows(nullptr);
  EXPECT_EQ(none.count, 0u);
  EXPECT_FALSE(none.holds_present(0));
  EXPECT_EQ(store_property_column(nullptr, key("p")), nullptr);
  EXPECT_EQ(store_property_column(&store, key("other")), nullptr);
}

TEST_F(ColumnReadsTest, ConsecutiveRowsFollowTheRowNodeListAndSkipAbsentRows) {
  ColumnStore store = store_of("int64", {Value::int64(1), Value::int64(2), Value::int64(3)});
  // Row r belongs to node 10 + r, which lets a scan in node order guess that the next node sits on
  // the next row.
  store.set_row_nodes({10, 11, 12});
  store.mark_absent(1);
  const SegmentRows segment = store_segment_rows(&store);
  ConsecutiveRows rows(segment, store_row_node_list(&store));
  // No row has the number 99, so finding 0 afterwards shows that take() wrote it.
  std::uint32_t found = 99;
  ASSERT_TRUE(rows.take(10, found));
  EXPECT_EQ(found, 0u);
  // Row 1 is the node's by the list, but absent: the guess misses and the caller reads the record.
  EXPECT_FALSE(rows.take(11, found));
  EXPECT_FALSE(rows.holds_present(1));
  // The caller reports the row it found by the slower read, and guessing goes on from the one
  // after: row 2, which is node 12's.
  rows.resume_after(1);
  ASSERT_TRUE(rows.take(12, found));
  EXPECT_EQ(found, 2u);
  // A node that holds no present row of the segment: every later guess misses until one is found again.
  rows.resume_after(std::nullopt);
  // The same node was found a moment ago, so this miss comes from the cleared guess and not from
  // the data.
  EXPECT_FALSE(rows.take(12, found));
  // A default-made object has no segment behind it and must miss rather than read.
  ConsecutiveRows none;
  EXPECT_FALSE(none.take(10, found));
  EXPECT_FALSE(none.holds_present(0));
}

}  // namespace
}  // namespace tessel::graph::storage
