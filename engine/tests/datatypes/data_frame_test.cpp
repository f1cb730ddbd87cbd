/*
 * Builds small DataFrames and compares what comes back with exact text, covering how one kind is
 * chosen for a column of mixed values, how names and positions are looked up, and how columns are
 * added or rewritten. In the table-driven part, infer turns a list of values into a one-column
 * frame and describe prints its kind number and converted cells as one string. The separate tests
 * below it build their own frames and check error messages word for word, so rewording a message
 * in the library fails here.
 */
#include <gtest/gtest.h>

#include "datatypes/data_frame.hpp"
#include "datatypes/value_test_support.hpp"
#include "datatypes/value_text.hpp"
#include "error/internal_fault.hpp"
#include "support/param_names.hpp"

namespace tessel::datatypes {
namespace {

using testing::at;
using testing::ymd;

// Each column's kind and its cells read back through DataFrame::get, as debug text.
std::string describe(const DataFrame& frame) {
  std::string out;
  for (const auto& column : frame.columns()) {
    // The kind is printed as its underlying integer, so the expected strings also pin the
    // numbering of FrameColumnKind; reordering that enum changes them.
    out += column.name + ":" + std::to_string(static_cast<int>(column.kind)) + "[";
    for (std::size_t r = 0; r < cell_count(column.cells); ++r) {
      const auto v = frame.get(r, column.name);
      // An empty optional prints as "-", which keeps an empty cell apart from a string cell. The
      // space goes before each cell but the first.
      out += (r ? " " : "") + (v ? value_debug(*v) : std::string("-"));
    }
    out += "] ";
  }
  return out;
}

// Puts each value in a row of its own under the single column "c". A refused frame comes back as
// text starting with "error: ", so a failure shows up in the string comparison instead of being
// dereferenced.
std::string infer(std::vector<Value> column) {
  std::vector<std::vector<Value>> rows;
  for (auto& v : column) rows.push_back({std::move(v)});
  auto frame = DataFrame::from_rows({"c"}, std::move(rows));
  return frame ? describe(*frame) : "error: " + frame.error();
}

// The expected text must keep the trailing space that describe writes after the closing bracket.
struct InferCase {
  const char* name;
  std::vector<Value> values;
  const char* expected;
};

// GoogleTest finds this overload by argument lookup and uses it when reporting a parameter, in
// place of a raw byte dump.
void PrintTo(const InferCase& c, std::ostream* os) { *os << c.name; }

class FrameInference : public ::testing::TestWithParam<InferCase> {};

TEST_P(FrameInference, KindAndCells) { EXPECT_EQ(infer(GetParam().values), GetParam().expected); }

// Unique ids survive only while the integers beside them fit 32 unsigned bits: 5 becomes
// UniqueId(5), but -1 or 4294967296 (2^32) turns the column into Int64. An integer joins floats
// only if a double holds it exactly, so 9007199254740993 (2^53 + 1) sends both cells to text. A
// scalar next to a list is wrapped in a one-element list. A node reference leaves an empty cell
// and has no say in the kind. Point text puts the second coordinate first.
INSTANTIATE_TEST_SUITE_P(
    Columns, FrameInference,
    ::testing::Values(
        InferCase{"no_rows", {}, "c:1[] "},
        InferCase{"only_nulls", {Value::null(), Value::null()}, "c:1[- -] "},
        InferCase{"uid_and_small_int", {Value::unique_id(7), Value::int64(5)}, "c:0[UniqueId(7) UniqueId(5)] "},
        InferCase{"uid_and_negative", {Value::unique_id(7), Value::int64(-1)}, "c:1[Int64(7) Int64(-1)] "},
        InferCase{"uid_and_2_32", {Value::unique_id(7), Value::int64(4294967296)}, "c:1[Int64(7) Int64(4294967296)] "},
        InferCase{"float_and_int", {Value::float64(0.5), Value::int64(2)}, "c:2[Float64(0.5) Float64(2.0)] "},
        InferCase{"float_and_unrepresentable", {Value::float64(0.5), Value::int64(9007199254740993)},
                  "c:3[String(\"0.5\") String(\"9007199254740993\")] "},
        InferCase{"date_and_timestamp", {Value::date(ymd(2024, 1, 2)), Value::timestamp(at(2024, 1, 3, 4))},
                  "c:6[Timestamp(2024-01-02T00:00:00) Timestamp(2024-01-03T04:00:00)] "},
        InferCase{"int_and_list", {Value::int64(1), Value::list({Value::int64(2)})},
                  "c:7[List([Int64(1)]) List([Int64(2)])] "},
        InferCase{"bool_and_string", {Value::boolean(true), Value::string("x")},
                  "c:3[String(\"true\") String(\"x\")] "},
        InferCase{"points", {Value::point(52.5, 13.4)}, "c:3[String(\"POINT(13.4 52.5)\")] "},
        InferCase{"node_ref_ignored", {Value::node_ref(3), Value::boolean(false)}, "c:4[- Boolean(false)] "},
        InferCase{"duration_text", {Value::duration({1, 2, 3, 0}), Value::string("x")},
                  "c:3[String(\"duration(months=1, days=2, seconds=3)\") String(\"x\")] "},
        InferCase{"map", {Value::map(PropMap::from_entries({{"a", Value::int64(1)}}))},
                  "c:8[Map(PropMap([(\"a\", Int64(1))]))] "},
        InferCase{"local_time", {Value::local_time(5)}, "c:10[LocalTime(5)] "},
        InferCase{"zoned", {Value::zoned({at(2024, 1, 1), ZoneId{0}, 0})},
                  "c:12[ZonedDateTime { utc: 2024-01-01T00:00:00, offset_secs: 0, zone: 0 }] "}),
    test_support::CaseName{});

// The first row fits, so the message must name the second one, which is row 1 because rows count
// from zero.
TEST(DataFrame, FromRowsRefusesRaggedRows) {
  auto frame = DataFrame::from_rows({"a", "b"}, {{Value::int64(1), Value::int64(2)},
                                                 {Value::int64(1), Value::int64(2), Value::int64(3)}});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), "Row 1 has 3 values but expected 2 columns");
}

// Both columns are kept and both names are listed, but a lookup by name resolves to the last
// match, here position 1.
TEST(DataFrame, DuplicateNamesReadTheLaterColumn) {
  auto frame = DataFrame::from_rows({"x", "x"}, {{Value::int64(1), Value::string("b")}});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->columns().size(), 2u);
  EXPECT_EQ(frame->get(0, "x")->as_string(), "b");
  EXPECT_EQ(frame->column_names(), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(frame->column_position("x"), 1u);
  EXPECT_EQ(frame->column_position("y"), std::nullopt);
  // Columns declared without rows follow the same rule, and the hidden first "x" still takes up a
  // position, which is why "id" is at 2.
  const DataFrame declared = DataFrame::with_columns(
      {{"x", FrameColumnKind::Int64}, {"x", FrameColumnKind::String}, {"id", FrameColumnKind::Int64}});
  EXPECT_EQ(declared.column_kind("x"), FrameColumnKind::String);
  EXPECT_EQ(declared.column_position("x"), 1u);
  EXPECT_EQ(declared.column_position("id"), 2u);
}

TEST(DataFrame, MissingColumnMessageListsTheColumns) {
  const DataFrame frame = DataFrame::with_columns({{"id", FrameColumnKind::Int64}, {"name", FrameColumnKind::String}});
  EXPECT_EQ(missing_column_message(frame, "title"), "Column 'title' not found in DataFrame. Available columns: [id, name]");
}

// Two empty rows pass the width check, since zero cells match zero names, yet no column is left to
// hold a length, so the count is 0 and not 2.
TEST(DataFrame, RowCountWithoutColumnsIsZero) {
  auto frame = DataFrame::from_rows({}, {{}, {}});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->row_count(), 0u);
}

TEST(DataFrame, AddColumnChecksNameKindAndLength) {
  DataFrame frame;
  // The first column of an empty frame may have any length; its three cells set the row count that
  // later additions are checked against.
  ASSERT_TRUE(frame.add_column("a", FrameColumnKind::Int64, std::vector<std::optional<std::int64_t>>{1, 2, 3}));
  // The empty vector has the wrong length too, so this also fixes the order of checks: a taken
  // name is reported before a length mismatch.
  EXPECT_EQ(frame.add_column("a", FrameColumnKind::Int64, std::vector<std::optional<std::int64_t>>{}).error(),
            "Column a already exists");
  // The name is new and the length is right, leaving the Int64 cells under a String kind as the
  // one thing to refuse.
  EXPECT_EQ(frame.add_column("b", FrameColumnKind::String, std::vector<std::optional<std::int64_t>>{1, 2, 3}).error(),
            "Data type mismatch for column b");
  EXPECT_EQ(frame.add_column("c", FrameColumnKind::Boolean, std::vector<std::optional<bool>>{true}).error(),
            "Column c has 1 rows but the DataFrame has 3 rows");
  ASSERT_TRUE(frame.add_column("d", FrameColumnKind::Boolean, std::vector<std::optional<bool>>{true, std::nullopt, false}));
  EXPECT_EQ(frame.row_count(), 3u);
  // A null cell, a row past the end and an unknown column all read as nullopt, so a caller can't
  // tell them apart from the result of get.
  EXPECT_EQ(frame.get(1, "d"), std::nullopt);
  EXPECT_EQ(frame.get(3, "d"), std::nullopt);
  EXPECT_EQ(frame.get(0, "zz"), std::nullopt);
  EXPECT_TRUE(frame.column_has_values("d"));
  EXPECT_FALSE(frame.column_has_values("zz"));
  // With a lone null left in the column the answer flips to false: column_has_values needs a cell
  // that holds something, not just a column of that name.
  frame.set_column("d", FrameColumnKind::Boolean, std::vector<std::optional<bool>>{std::nullopt});
  EXPECT_FALSE(frame.column_has_values("d"));
}

TEST(DataFrame, MapColumnCellsRewritesListsAndMaps) {
  auto frame = DataFrame::from_rows(
      {"refs", "props", "n"},
      {{Value::list({Value::node_ref(1)}), Value::map(PropMap::from_entries({{"r", Value::node_ref(2)}})), Value::int64(1)},
       {Value::list({Value::int64(5)}), Value::null(), Value::int64(2)}});
  ASSERT_TRUE(frame);
  // A stand-in resolver: references to node 1 are gone, others unchanged.
  NodeRefResolver resolver = [](const Value& v) -> std::optional<Value> {
    // The empty check must come first because the next test reads element 0. A match on any
    // leading node reference replaces the whole list, whatever the id; nullopt means keep the cell
    // as it is.
    if (v.is(ValueKind::List) && !v.as_list().empty() && v.as_list()[0].is(ValueKind::NodeRef))
      return Value::list({Value::null()});
    return std::nullopt;
  };
  // The name "absent" matches no column and is passed over without an error.
  frame->map_column_cells(resolver, {"refs", "props", "n", "absent"});
  EXPECT_EQ(value_debug(*frame->get(0, "refs")), "List([Null])");
  EXPECT_EQ(value_debug(*frame->get(1, "refs")), "List([Int64(5)])");
  EXPECT_EQ(value_debug(*frame->get(0, "props")), "Map(PropMap([(\"r\", NodeRef(2))]))");
  // An integer can't stand in a list column, so a resolver that answers with one is treated as a
  // programming error and throws.
  NodeRefResolver broken = [](const Value&) -> std::optional<Value> { return Value::int64(0); };
  EXPECT_THROW(frame->map_column_cells(broken, {"refs"}), error::InternalFault);
}

}  // namespace
}  // namespace tessel::datatypes
