/*
 * Builds small column files in a temporary directory and reads them back through a mapped store. A
 * read first tries the typed column that col_map names for the key, and goes on to the row's
 * overflow record if that cell is null or the key has no column. The later tests take the decoding
 * of fixed cells and the choice of id kind by themselves. The last group bends the regions of a
 * valid store and checks which fault validation reports.
 */
#include "graph/storage/column_store/mapped_column_store.hpp"

#include <gtest/gtest.h>

#include "datatypes/civil_date.hpp"
#include "support/column_test_support.hpp"
#include "support/mapped_store_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::Value;
using tessel::testing::ColumnsFileBuilder;
using tessel::testing::RecordBuilder;

constexpr PropertyKey kName = 1;
constexpr PropertyKey kAge = 2;
// Has no entry in col_map, so it can be found only in the overflow record.
constexpr PropertyKey kExtra = 3;

// Three rows: string ids, string titles, a string column `name`, an int64 column `age` (row 1 null)
// and an overflow bag holding `extra` and `age` for row 1.
struct MappedFixture : ::testing::Test {
  void SetUp() override {
    ColumnsFileBuilder file;
    store.row_count = 3;
    store.id_is_string = true;
    store.id_kind = MappedColumnStore::fixed_id_kind(3, true, {});
    store.id_str = file.strings({"n0", "n1", std::nullopt});
    store.title = file.strings({"T0", std::nullopt, "T2"});
    store.str_cols.push_back(file.strings({"ann", "bé", std::nullopt}));
    // A null byte of 1 marks row 1 as null, so the 0 stored there is a filler and not an age.
    store.fixed_cols.push_back({file.array<std::int64_t>({30, 0, -7}), file.bytes({0, 1, 0}), ColumnKind::int64});
    // The flag picks the string or the fixed columns, and the number is the index within that
    // group; both keys have index 0.
    store.col_map = {{kName, {true, 0}}, {kAge, {false, 0}}};
    // Also holds an `age` of 41, although `age` has a column: row 1 is null there and must fall
    // back to this value.
    const auto record = RecordBuilder().fixed(kExtra, 1, std::int64_t{99}).fixed(kAge, 1, std::int64_t{41}).build();
    store.overflow_data = file.bytes(record);
    // Three rows need four offsets. Rows 0 and 2 get empty ranges and row 1 the whole record.
    store.overflow_offsets = file.array<std::uint64_t>({0, 0, record.size(), record.size()});
    store.has_overflow = true;
    file.finish(dir, store);
  }

  tessel::testing::TempDir dir;
  MappedColumnStore store;
};

TEST_F(MappedFixture, CellsIdsAndTitlesReadFromTheMapping) {
  EXPECT_EQ(store.cell_by_key(0, kName), Value::string("ann"));
  EXPECT_EQ(store.cell_by_key(1, kName), Value::string("bé"));
  EXPECT_EQ(store.cell_by_key(0, kAge), Value::int64(30));
  EXPECT_EQ(store.cell_by_key(2, kAge), Value::int64(-7));
  EXPECT_EQ(store.row_id(1), Value::string("n1"));
  EXPECT_EQ(store.row_id(2), std::nullopt);
  EXPECT_EQ(store.row_title(1), std::nullopt);
  EXPECT_EQ(store.row_title(2), Value::string("T2"));
  EXPECT_EQ(store.cell_str_by_key(0, kName).text(), "ann");
  // `not_string` tells a value of another kind from one that does not exist, which would be
  // `absent`.
  EXPECT_EQ(store.cell_str_by_key(0, kAge).state(), StrView::State::not_string);
  EXPECT_EQ(store.property_kind_name(kAge), "int64");
  // Kind names come from the typed columns, so a key held only in overflow has none.
  EXPECT_EQ(store.property_kind_name(kExtra), std::nullopt);
}

TEST_F(MappedFixture, NullTypedCellFallsThroughToOverflow) {
  EXPECT_EQ(store.cell_by_key(1, kAge), Value::int64(41));
  EXPECT_EQ(store.cell_by_key(1, kExtra), Value::int64(99));
  EXPECT_EQ(store.cell_by_key(0, kExtra), std::nullopt);
  const auto properties = store.row_properties(1);
  // `age` counts once, because its null cell in the typed column is not listed beside the 41.
  EXPECT_EQ(properties.size(), 3u);  // name, then extra and age from the record
  EXPECT_EQ(store.row_keys(1).size(), 3u);
}

// Row 3 equals the row count, the first index past the end.
TEST_F(MappedFixture, RowsBeyondTheStoreHaveNothing) {
  EXPECT_EQ(store.cell_by_key(3, kName), std::nullopt);
  EXPECT_EQ(store.cell_str_by_key(3, kName).state(), StrView::State::absent);
  EXPECT_TRUE(store.row_properties(3).empty());
  EXPECT_EQ(store.row_id(3), std::nullopt);
}

TEST_F(MappedFixture, ValidStoreValidates) { EXPECT_EQ(column_store_validate_regions(store, "Person"), std::nullopt); }

// Timestamps count microseconds from 1970 and must round down: -1 is the last microsecond of the
// day before, 86'399 s and 999'999'000 ns. A count too large for a date gives null.
TEST(MappedColumnStore, FixedCellsDecodeDatesAndTimestamps) {
  const auto minus_one = RecordBuilder::le(std::int64_t{-1});
  EXPECT_EQ(read_fixed_cell(ColumnKind::timestamp, minus_one.data()),
            Value::timestamp({*datatypes::date_from_ymd(1969, 12, 31), 86'399, 999'999'000}));
  const auto day = RecordBuilder::le(std::int32_t{-1});
  EXPECT_EQ(read_fixed_cell(ColumnKind::date, day.data()), Value::date(*datatypes::date_from_ymd(1969, 12, 31)));
  const auto far = RecordBuilder::le(std::int64_t{INT64_MAX});
  EXPECT_EQ(read_fixed_cell(ColumnKind::timestamp, far.data()), Value::null());
}

// Eight bytes per row gives kind 0, so two rows need 16; with 8 bytes the kind is 2. Zero rows
// with zero bytes also gives 2, although 0 equals 8 * 0. String ids skip this test of the length.
TEST(MappedColumnStore, IdKindFollowsIdDataLength) {
  EXPECT_EQ(MappedColumnStore::fixed_id_kind(2, false, {0, 16}), 0);
  EXPECT_EQ(MappedColumnStore::fixed_id_kind(2, false, {0, 8}), 2);
  EXPECT_EQ(MappedColumnStore::fixed_id_kind(0, false, {0, 0}), 2);
  EXPECT_EQ(MappedColumnStore::fixed_id_kind(2, true, {0, 16}), kNoFixedId);
}

// A store with one string column, validated with its regions bent one way or another.
struct ValidationCase {
  const char* name;
  // Changes only the region positions and lengths or the row count in the store; the bytes in the
  // file stay as built.
  std::function<void(MappedColumnStore&)> bend;
  std::string reason;  // empty: passes
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidationTest, ReportsTheFirstFault) {
  tessel::testing::TempDir dir;
  ColumnsFileBuilder file;
  MappedColumnStore store;
  store.row_count = 2;
  // Takes 21 bytes: 3 of text, 16 of offsets and 2 of nulls. The cases below use fixed positions
  // in the file, so a region added earlier would shift them.
  store.str_cols.push_back(file.strings({"é", "x"}));
  // Spare regions for the bent cases: "é" followed by an invalid byte at 21, end offsets [1, 2] at 24.
  file.bytes({0xC3, 0xA9, 0xFF});
  file.array<std::uint64_t>({1, 2});
  file.finish(dir, store);
  // Runs after the file is finished, so the validator meets the altered regions over an intact
  // mapping.
  GetParam().bend(store);
  const auto error = column_store_validate_regions(store, "Doc");
  if (GetParam().reason.empty()) {
    EXPECT_EQ(error, std::nullopt);
    return;
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, mapped::IoErrorKind::InvalidData);
  EXPECT_EQ(error->message, "columns.bin string column 'Doc.str_col[0]' is corrupt: " + GetParam().reason +
                                " (refusing to load \xE2\x80\x94 rebuild the graph or restore the file from backup)");
}

// OffsetsOneByteShort has 15 bytes where two rows need 16. In DataOverflows, start plus length
// wraps past 64 bits to 8, which a plain comparison with the file size would let through.
INSTANTIATE_TEST_SUITE_P(
    Regions, ValidationTest,
    ::testing::Values(
        ValidationCase{"Valid", [](MappedColumnStore&) {}, ""},
        ValidationCase{"AllEmptyPasses", [](MappedColumnStore& s) { s.str_cols[0] = {}; }, ""},
        ValidationCase{"NullsOnly",
                       [](MappedColumnStore& s) { s.str_cols[0].data = s.str_cols[0].offsets = {}; },
                       "offsets region too small for the row count"},
        ValidationCase{"NullsOnlyNoRows",
                       [](MappedColumnStore& s) {
                         s.str_cols[0].data = s.str_cols[0].offsets = {};
                         // With no rows no offsets are needed, so the regions that fail in
                         // NullsOnly pass here.
                         s.row_count = 0;
                       },
                       ""},
        ValidationCase{"OffsetsOneByteShort", [](MappedColumnStore& s) { s.str_cols[0].offsets.len -= 1; },
                       "offsets region too small for the row count"},
        ValidationCase{"DataOverflows", [](MappedColumnStore& s) { s.str_cols[0].data = {UINT64_MAX - 7, 16}; },
                       "data region overflows usize"},
        ValidationCase{"NullsPastFile", [](MappedColumnStore& s) { s.str_cols[0].nulls.len = 1000; },
                       "nulls region extends past the file"},
        ValidationCase{"BadUtf8", [](MappedColumnStore& s) { s.str_cols[0].data = {21, 3}; },
                       "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
        ValidationCase{"SplitCodePoint",
                       [](MappedColumnStore& s) {
                         s.str_cols[0].data = {21, 2};
                         // The offsets are [1, 2], so row 0 ends at byte 1, between the two bytes
                         // of "é".
                         s.str_cols[0].offsets = {24, 16};
                       },
                       "offset at row 0 splits a UTF-8 code point"},
        ValidationCase{"EndAtDataLengthIsABoundary",
                       [](MappedColumnStore& s) {
                         s.str_cols[0].data = {21, 2};
                         // Skips the first spare offset and leaves only the 2. That equals the
                         // data length, and an end there is valid though no character starts at
                         // it.
                         s.str_cols[0].offsets = {32, 8};
                         s.row_count = 1;
                       },
                       ""},
        ValidationCase{"EndPastData",
                       [](MappedColumnStore& s) {
                         // The same end offset of 2 now lies beyond a data region of length 0.
                         s.str_cols[0].data = {21, 0};
                         s.str_cols[0].offsets = {32, 8};
                         s.row_count = 1;
                       },
                       "non-monotonic or out-of-range offset at row 0"}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage::column_store
