/*
 * These tests drive a column of one kind through its life: choosing the kind by name, pushing and
 * setting cells, spilling to mapped files, cloning, truncating and gathering rows. A cell reads
 * back as a value or as nullopt, and a null and a row past the end both read as nullopt, so the
 * tests check row counts beside reads. Where the result alone cannot show how a write was stored,
 * they look into the cells, the files or the byte counts. Cases that apply to several kinds are
 * tables, and behaviour tied to one kind has its own test.
 */
#include "datatypes/value_text.hpp"
#include "graph/storage/column_store/typed_column.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "datatypes/civil_date.hpp"
#include "support/temp_dir.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;
namespace fs = std::filesystem;

// The last argument is in nanoseconds, while a timestamp column counts whole microseconds, so 2000
// can be stored and 1500 cannot. The date must exist, since the optional is dereferenced
// unchecked.
Value ts(std::int32_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t secs, std::uint32_t frac) {
  return Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(y, mo, d), secs, frac});
}

// Folds an error into nullopt, so one comparison with `stored` fails on a rejected value as well
// as on an error.
std::optional<PushOutcome> outcome_of(const PushResult& result) {
  return result ? std::optional(*result) : std::nullopt;
}

struct KindNameCase {
  std::string_view name;
  ColumnKind created;
  // Nullopt where the name has no canonical form. A column is still created for such a name:
  // "Unknown" gives a string column and "float" a mixed one.
  std::optional<std::string_view> canonical;
};

void PrintTo(const KindNameCase& c, std::ostream* os) { *os << c.name; }

class KindNameTest : public ::testing::TestWithParam<KindNameCase> {};

TEST_P(KindNameTest, NamesSelectKinds) {
  EXPECT_EQ(TypedColumn::from_kind_name(GetParam().name).kind(), GetParam().created);
  EXPECT_EQ(column_kind_from_name(GetParam().name), GetParam().canonical);
}

// Letter case does not matter, and "DateTime" selects date, not timestamp. "mixed" creates a mixed
// column yet has no canonical name, just as the empty name does.
INSTANTIATE_TEST_SUITE_P(
    Names, KindNameTest,
    ::testing::Values(KindNameCase{"BOOLEAN", ColumnKind::boolean, "bool"},
                      KindNameCase{"Boolean", ColumnKind::boolean, "bool"},
                      KindNameCase{"DateTime", ColumnKind::date, "date"},
                      KindNameCase{"Unknown", ColumnKind::string, std::nullopt},
                      KindNameCase{"mixed", ColumnKind::mixed, std::nullopt},
                      KindNameCase{"", ColumnKind::mixed, std::nullopt},
                      KindNameCase{"Int64", ColumnKind::int64, "int64"},
                      KindNameCase{"uniqueid", ColumnKind::uniqueid, "uniqueid"},
                      KindNameCase{"timestamp", ColumnKind::timestamp, "timestamp"},
                      KindNameCase{"float", ColumnKind::mixed, std::nullopt}),
    test_support::CaseName{});

// Nullopt means that the stored kind needs no widening or that this function offers none: equal
// kinds and a number against a string both give it. A mixed side gives "mixed" against int64 but
// nullopt against string.
TEST(ColumnKindWiden, OnlyNumericConflictsWidenToMixed) {
  EXPECT_EQ(column_kind_widen("Int64", "float64"), "mixed");
  EXPECT_EQ(column_kind_widen("float64", "INT64"), "mixed");
  EXPECT_EQ(column_kind_widen("Mixed", "int64"), "mixed");
  EXPECT_EQ(column_kind_widen("mixed", "string"), std::nullopt);
  EXPECT_EQ(column_kind_widen("int64", "string"), std::nullopt);
  EXPECT_EQ(column_kind_widen("int64", "int64"), std::nullopt);
}

// Every kind stores, appends and reads back its own values and a null.
struct RoundTripCase {
  ColumnKind kind;
  Value value;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << column_kind_name(c.kind) << " " << datatypes::value_debug(c.value);
}

class TypedColumnRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Row 0 starts as the value and row 1 as null, then the two swap, so setting is tested from null
// to value and back. Row 2 is one past the end: reading it gives nullopt and setting it returns
// false instead of growing the column. The mixed copy is taken after the swap, so there the value
// sits in row 1.
TEST_P(TypedColumnRoundTrip, PushSetAndGet) {
  TypedColumn column(GetParam().kind);
  ASSERT_EQ(outcome_of(column.push(GetParam().value)), std::optional(PushOutcome::stored));
  ASSERT_EQ(outcome_of(column.push(Value::null())), std::optional(PushOutcome::stored));
  EXPECT_EQ(column.row_count(), 2u);
  EXPECT_EQ(column.get(0), GetParam().value);
  EXPECT_EQ(column.get(1), std::nullopt);
  EXPECT_TRUE(column.set(1, GetParam().value));
  EXPECT_EQ(column.get(1), GetParam().value);
  EXPECT_TRUE(column.set(0, Value::null()));
  EXPECT_EQ(column.get(0), std::nullopt);
  EXPECT_EQ(column.get(2), std::nullopt);
  EXPECT_FALSE(column.set(2, GetParam().value));
  const TypedColumn mixed = column.to_mixed();
  EXPECT_EQ(mixed.kind(), ColumnKind::mixed);
  EXPECT_EQ(mixed.get(1), GetParam().value);
  EXPECT_EQ(mixed.get(0), std::nullopt);
}

// Values are picked near edges of their kinds: 4'000'000'000 does not fit a signed 32-bit integer,
// 1969-12-31 is day -1 from the epoch, and the string holds a character of two bytes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedColumnRoundTrip,
    ::testing::Values(RoundTripCase{ColumnKind::int64, Value::int64(-5)},
                      RoundTripCase{ColumnKind::float64, Value::float64(2.5)},
                      RoundTripCase{ColumnKind::uniqueid, Value::unique_id(4'000'000'000u)},
                      RoundTripCase{ColumnKind::boolean, Value::boolean(true)},
                      RoundTripCase{ColumnKind::date, Value::date(*datatypes::date_from_ymd(1969, 12, 31))},
                      RoundTripCase{ColumnKind::timestamp, ts(2024, 2, 29, 3661, 2000)},
                      RoundTripCase{ColumnKind::string, Value::string("héllo")},
                      RoundTripCase{ColumnKind::mixed, Value::list({Value::int64(1), Value::string("x")})}),
    [](const auto& info) { return std::string(column_kind_name(info.param.kind)); });

// `read_back` can differ in kind from `value`, because a cell keeps the column's own type: unique
// id 7 set in a float64 column reads as 7.0. It is nullopt where the value is refused, as the cell
// then stays null.
struct FitCase {
  ColumnKind kind;
  Value value;
  bool fits;
  std::optional<Value> read_back;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << column_kind_name(c.kind) << " " << datatypes::value_debug(c.value);
}

class TypedColumnFit : public ::testing::TestWithParam<FitCase> {};

// Setting and pushing must agree on what fits. A refused push is an outcome, not an error, and
// leaves the column without a new row.
TEST_P(TypedColumnFit, SetAcceptsOnlyWhatTheKindHolds) {
  TypedColumn column(GetParam().kind);
  column.push_null();
  EXPECT_EQ(column.set(0, GetParam().value), GetParam().fits);
  EXPECT_EQ(column.get(0), GetParam().read_back);
  TypedColumn appended(GetParam().kind);
  EXPECT_EQ(outcome_of(appended.push(GetParam().value)), std::optional(GetParam().fits ? PushOutcome::stored : PushOutcome::rejected));
  EXPECT_EQ(appended.row_count(), GetParam().fits ? 1u : 0u);
}

// The rules are not symmetric: a float64 column refuses an int64 but takes a unique id, and an
// int64 column takes a unique id while a uniqueid column refuses an int64.
INSTANTIATE_TEST_SUITE_P(
    Values, TypedColumnFit,
    ::testing::Values(FitCase{ColumnKind::float64, Value::int64(3), false, std::nullopt},
                      FitCase{ColumnKind::float64, Value::unique_id(7), true, Value::float64(7.0)},
                      FitCase{ColumnKind::int64, Value::unique_id(4'000'000'000u), true, Value::int64(4'000'000'000)},
                      FitCase{ColumnKind::uniqueid, Value::int64(1), false, std::nullopt},
                      FitCase{ColumnKind::timestamp, ts(2020, 1, 1, 0, 1500), false, std::nullopt},
                      FitCase{ColumnKind::timestamp, ts(2020, 1, 1, 0, 2000), true, ts(2020, 1, 1, 0, 2000)},
                      FitCase{ColumnKind::string, Value::int64(1), false, std::nullopt},
                      FitCase{ColumnKind::boolean, Value::int64(1), false, std::nullopt}),
    [](const auto& info) {
      // The kind alone would name two float64 cases alike, and test names must be unique, so the
      // value is part of the name.
      return test_support::gtest_name(std::string(column_kind_name(info.param.kind)) + " " +
                                      datatypes::value_debug(info.param.value));
    });

TEST(TypedColumn, NegativeMicrosecondReadsAsLastMomentOfPreviousDay) {
  TypedColumn column(ColumnKind::timestamp);
  // Picked by position in the variant, so reordering its alternatives breaks this line.
  auto& cells = std::get<5>(column.cells());
  // Writes the raw count -1 with a null flag of 0, past the conversion in push. Reading must round
  // the day down: -1 is day -1 plus 86'399.999999 seconds, where division towards zero would give
  // day 0 and a negative time.
  ASSERT_TRUE(push_with_null<std::int64_t>(cells.values, cells.nulls, -1, 0).has_value());
  EXPECT_EQ(column.get(0), ts(1969, 12, 31, 86'399, 999'999'000));
}

TEST(TypedColumn, StringOverwriteInPlaceOnlyForSameLengthOnHeap) {
  TypedColumn column(ColumnKind::string);
  ASSERT_TRUE(column.push(Value::string("abc")).has_value());
  ASSERT_TRUE(column.push(Value::null()).has_value());
  ASSERT_TRUE(column.push(Value::string("tail")).has_value());
  auto& cells = std::get<StringCells>(column.cells());
  EXPECT_TRUE(column.set(0, Value::string("xyz")));
  // Three bytes over three bytes fit the old place, so the text itself changes and no replacement
  // is made.
  EXPECT_TRUE(cells.replacements.empty());
  EXPECT_EQ(cells.data.text(0, 3), "xyz");
  EXPECT_TRUE(column.set(0, Value::string("longer")));
  // Row 1 was null, and even an empty string needs an entry there, which makes two with the longer
  // text of row 0.
  EXPECT_TRUE(column.set(1, Value::string("")));
  EXPECT_EQ(cells.replacements.size(), 2u);
  EXPECT_EQ(column.get(0), Value::string("longer"));
  EXPECT_EQ(column.get(1), Value::string(""));
  EXPECT_EQ(column.get(2), Value::string("tail"));
  EXPECT_TRUE(column.set(0, Value::null()));
  // Setting null drops the entry of row 0, and the one of row 1 stays.
  EXPECT_EQ(cells.replacements.size(), 1u);
  EXPECT_EQ(column.get(0), std::nullopt);
}

// The same overwrite that happens in place on the heap must go to a replacement once the text is
// mapped, leaving the file's bytes as they were spilled.
TEST(TypedColumn, MappedStringCellChangesGoToReplacements) {
  tessel::testing::TempDir dir;
  TypedColumn column(ColumnKind::string);
  ASSERT_TRUE(column.push(Value::string("abc")).has_value());
  ASSERT_TRUE(column.spill(dir.path(), "slot_0").has_value());
  EXPECT_EQ(column.byte_size(), 0u);
  EXPECT_TRUE(column.set(0, Value::string("xyz")));
  EXPECT_EQ(std::get<StringCells>(column.cells()).replacements.size(), 1u);
  EXPECT_EQ(column.get(0), Value::string("xyz"));
  auto file = tessel::testing::read_file(dir / "slot_0.str");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "abc");
}

TEST(TypedColumn, UniqueIdWidensToInt64AndOtherwiseToMixed) {
  TypedColumn ids(ColumnKind::uniqueid);
  ASSERT_TRUE(ids.push(Value::unique_id(1)).has_value());
  ASSERT_TRUE(ids.push(Value::unique_id(2)).has_value());
  // Returns a new column and leaves `ids` alone, so both promotions start from the same two rows.
  // Widening to int64 turns the old ids into int64 values, while the mixed column keeps them as
  // unique ids.
  const TypedColumn widened = ids.push_promoting(Value::int64(7));
  EXPECT_EQ(widened.kind(), ColumnKind::int64);
  EXPECT_EQ(widened.get(0), Value::int64(1));
  EXPECT_EQ(widened.get(2), Value::int64(7));
  const TypedColumn mixed = ids.push_promoting(Value::string("s"));
  EXPECT_EQ(mixed.kind(), ColumnKind::mixed);
  EXPECT_EQ(mixed.get(0), Value::unique_id(1));
  EXPECT_EQ(mixed.get(2), Value::string("s"));
  EXPECT_EQ(ids.uniqueid_to_int64(datatypes::ValueKind::Float64), std::nullopt);
  EXPECT_EQ(ids.row_count(), 2u);
}

TEST(TypedColumn, SpillWritesFilesByKindAndOnlyOnce) {
  tessel::testing::TempDir dir;
  TypedColumn ints(ColumnKind::int64);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ints.push(Value::int64(i)).has_value());
  ASSERT_TRUE(ints.spill(dir.path(), "slot_1").has_value());
  // The file has room for 64 cells though three are used, so its size does not tell the row count.
  EXPECT_EQ(fs::file_size(dir / "slot_1.i64"), 64u * 8);
  EXPECT_EQ(fs::file_size(dir / "slot_1.null"), 64u);
  EXPECT_EQ(ints.heap_bytes(), 0u);
  EXPECT_EQ(ints.get(2), Value::int64(2));
  // With the file gone, a second spill that wrote again would bring it back.
  fs::remove(dir / "slot_1.i64");
  ASSERT_TRUE(ints.spill(dir.path(), "slot_1").has_value());
  EXPECT_FALSE(fs::exists(dir / "slot_1.i64"));

  TypedColumn strings(ColumnKind::string);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(strings.push(Value::string("s")).has_value());
  ASSERT_TRUE(strings.spill(dir.path(), "slot_2").has_value());
  EXPECT_EQ(fs::file_size(dir / "slot_2.off"), 64u * 8);
  EXPECT_EQ(fs::file_size(dir / "slot_2.str"), 4096u);
  EXPECT_EQ(fs::file_size(dir / "slot_2.null"), 64u);

  TypedColumn mixed(ColumnKind::mixed);
  mixed.push_null();
  ASSERT_TRUE(mixed.spill(dir.path(), "slot_3").has_value());
  EXPECT_FALSE(fs::exists(dir / "slot_3.null"));
}

TEST(TypedColumn, CloneOfSpilledColumnOutlivesSource) {
  tessel::testing::TempDir dir;
  std::optional<TypedColumn> clone;
  {
    TypedColumn column(ColumnKind::float64);
    ASSERT_TRUE(column.push(Value::float64(1.5)).has_value());
    ASSERT_TRUE(column.spill(dir.path(), "p").has_value());
    // The block ends right after this, destroying the spilled source, so the reads below can rest
    // only on the clone's own heap memory.
    clone = column.clone_to_heap();
  }
  EXPECT_EQ(clone->get(0), Value::float64(1.5));
  EXPECT_GT(clone->byte_size(), 0u);
  EXPECT_TRUE(fs::exists(dir / "p.f64"));
}

TEST(TypedColumn, TruncateStringCutsOffsetsTextAndReplacements) {
  TypedColumn column(ColumnKind::string);
  for (const char* text : {"a", "bb", "ccc", "dddd", "e"}) ASSERT_TRUE(column.push(Value::string(text)).has_value());
  // Gives each row about to be cut a replacement, so truncation has entries to drop as well as
  // offsets and text.
  for (std::uint64_t row = 2; row < 5; ++row) ASSERT_TRUE(column.set(row, Value::string("changed!")));
  column.truncate(2);
  const auto& cells = std::get<StringCells>(column.cells());
  // Lengths 1, 2, 3, 4, 1 give offsets 0, 1, 3, 6, 10, 11. Two rows keep the first three offsets,
  // and the last of them, 3, is the text length left.
  EXPECT_EQ(cells.offsets.to_vec(), (std::vector<std::uint64_t>{0, 1, 3}));
  EXPECT_EQ(cells.data.len(), 3u);
  EXPECT_EQ(cells.nulls.len(), 2u);
  EXPECT_TRUE(cells.replacements.empty());
  // A length beyond the row count changes nothing and adds no rows.
  column.truncate(5);
  EXPECT_EQ(column.row_count(), 2u);
  EXPECT_EQ(column.get(1), Value::string("bb"));
}

TEST(TypedColumn, GatherRowsFillsOutsideRowsWithNulls) {
  TypedColumn column(ColumnKind::int64);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(column.push(Value::int64(i * 10)).has_value());
  // Row 9 does not exist and becomes a null, while row 0 holds a real 0, so the two must stay
  // distinct.
  const std::vector<std::uint32_t> rows{4, 0, 9};
  const TypedColumn gathered = column.gather_rows(rows);
  EXPECT_EQ(gathered.kind(), ColumnKind::int64);
  EXPECT_EQ(gathered.get(0), Value::int64(40));
  EXPECT_EQ(gathered.get(1), Value::int64(0));
  EXPECT_EQ(gathered.get(2), std::nullopt);
  // The cell under the null holds 0.
  EXPECT_EQ(std::get<0>(gathered.cells()).values.get(2), 0);

  TypedColumn strings(ColumnKind::string);
  ASSERT_TRUE(strings.push(Value::string("a")).has_value());
  ASSERT_TRUE(strings.set(0, Value::string("changed")));
  // Row 0 is asked for twice and its text lives in a replacement, so gathering must read the
  // changed text, not the stored "a".
  const std::vector<std::uint32_t> string_rows{0, 3, 0};
  const TypedColumn gathered_strings = strings.gather_rows(string_rows);
  EXPECT_EQ(gathered_strings.get(2), Value::string("changed"));
  EXPECT_EQ(gathered_strings.get(1), std::nullopt);
}

}  // namespace
}  // namespace tessel::graph::storage::column_store
