/*
 * Checks the packed column section in both directions: stores are written and read back, and
 * hand-made sections are read to pin the accepted layout and the exact refusal texts. A section is
 * a four-byte column count followed by records of name, type tag and blob, each preceded by its
 * length. PackedTest wraps the reader and writer around one shared name table, so that keys
 * interned by a test match the names in the bytes. Further suites cover writing and decoding on
 * several threads, spilling large arrays to files, overflow bags, the bound on the caller's row
 * count and string columns filled in place.
 */
#include "graph/storage/column_store/packed_codec.hpp"

#include <gtest/gtest.h>

#include "datatypes/civil_date.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/overflow_section.hpp"
#include "support/column_test_support.hpp"
#include "support/mapped_store_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::Value;
using mapped::IoErrorKind;
using tessel::testing::RecordBuilder;

using Bytes = std::vector<std::uint8_t>;

// A section built record by record.
struct Section {
  // The first four bytes are the column count, zero until a record is added.
  Bytes bytes{0, 0, 0, 0};
  std::uint32_t count = 0;

  // Appends the record, then rewrites the count at the front, so the bytes form a complete section
  // after each call and calls can be chained.
  Section& add(std::string_view name, std::string_view tag, const Bytes& blob) {
    append_packed_record(bytes, name, tag, blob);
    ++count;
    std::memcpy(bytes.data(), &count, 4);
    return *this;
  }
};

template <class T>
Bytes le_all(std::initializer_list<T> values) {
  Bytes out;
  for (const T value : values) append_le<T>(out, value);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Holds the name table and the schema that the reader is given. Tests may put keys into that
// schema before reading, to see whether the store shares it or makes its own.
struct PackedTest : ::testing::Test {
  std::expected<ColumnStore, mapped::IoError> read(const Bytes& section, std::uint32_t rows,
                                                   std::optional<std::filesystem::path> dir = std::nullopt,
                                                   unsigned threads = 1) {
    return column_store_read_packed(schema, names, {}, section, rows, dir, threads);
  }
  // Returns the refusal's text and also checks that its kind is InvalidData. A read that succeeds
  // by mistake fails the test and yields an empty text.
  std::string read_error(const Bytes& section, std::uint32_t rows, unsigned threads = 1) {
    auto store = read(section, rows, std::nullopt, threads);
    EXPECT_FALSE(store.has_value());
    if (store) return "";
    EXPECT_EQ(store.error().kind, IoErrorKind::InvalidData);
    return store.error().message;
  }
  Bytes write(const ColumnStore& store, bool delta = true) {
    auto bytes = column_store_write_packed(store, names, delta);
    EXPECT_TRUE(bytes.has_value());
    // On a failed write the test is already marked as failed and goes on with empty bytes.
    return bytes.value_or(Bytes{});
  }
  // The first record's tag and blob.
  static std::pair<std::string, Bytes> first_record(const Bytes& section) {
    // Needs a section with at least one record. For name "n" and tag "int64d", the tag length is
    // at byte 7, the tag at 9, the blob length at 15 and the blob at 23.
    std::uint16_t name_length = 0;
    std::memcpy(&name_length, section.data() + 4, 2);
    std::size_t pos = 6 + name_length;
    std::uint16_t tag_length = 0;
    std::memcpy(&tag_length, section.data() + pos, 2);
    std::string tag(section.begin() + pos + 2, section.begin() + pos + 2 + tag_length);
    pos += 2 + tag_length;
    std::uint64_t blob_length = 0;
    std::memcpy(&blob_length, section.data() + pos, 8);
    return {tag, Bytes(section.begin() + pos + 8, section.begin() + pos + 8 + blob_length)};
  }
  ColumnStore store_with(std::vector<std::vector<std::pair<PropertyKey, Value>>> rows) {
    // Each store gets a fresh schema, so building it leaves the fixture's schema as it was. A row
    // may leave out keys, which then read as null.
    ColumnStore store = ColumnStore::create(std::make_shared<TypeSchema>(), {}, names);
    for (const auto& row : rows) store.push_row(row);
    return store;
  }

  tessel::testing::TestKeyNames names;
  std::shared_ptr<TypeSchema> schema = std::make_shared<TypeSchema>();
};

TEST_F(PackedTest, EmptyStoreIsFourZeroBytes) {
  const ColumnStore store = ColumnStore::create(schema, {}, names);
  EXPECT_EQ(write(store), (Bytes{0, 0, 0, 0}));
  auto read_back = read(Bytes{0, 0, 0, 0}, 0);
  ASSERT_TRUE(read_back.has_value());
  EXPECT_EQ(read_back->rows, 0u);
  // No key was missing from the caller's schema, so the store shares that very object.
  EXPECT_EQ(read_back->schema, schema);
}

TEST_F(PackedTest, DeltaFormOnlyWhenSmaller) {
  const PropertyKey n = names.intern("n");
  // The differences 5, -2 and 0 become 10, 3 and 0 in zigzag form, one byte each. With three null
  // bytes that makes 6 bytes, against 27 for plain int64.
  const ColumnStore small = store_with({{{n, Value::int64(5)}}, {{n, Value::int64(3)}}, {{n, Value::int64(3)}}});
  EXPECT_EQ(first_record(write(small)), std::pair(std::string("int64d"), Bytes{0x0A, 0x03, 0x00, 0, 0, 0}));
  EXPECT_EQ(first_record(write(small, false)).first, "int64");

  // Each wrapped difference is INT64_MIN, whose zigzag form needs ten varint bytes. Four rows
  // would take 44 bytes with their nulls, against 36 plain, so the plain form stays.
  const ColumnStore large = store_with({{{n, Value::int64(INT64_MIN)}}, {{n, Value::int64(0)}},
                                        {{n, Value::int64(INT64_MIN)}}, {{n, Value::int64(0)}}});
  EXPECT_EQ(first_record(write(large)).first, "int64");

  // With no rows neither form is smaller, and a tie goes to the plain form.
  ColumnStore empty = ColumnStore::create(schema, {}, names);
  empty.add_column(n, "int64");
  EXPECT_EQ(first_record(write(empty)).first, "int64");
}

TEST_F(PackedTest, EveryKindRoundTrips) {
  const PropertyKey i = names.intern("i"), f = names.intern("f"), u = names.intern("u"), b = names.intern("b"),
                    d = names.intern("d"), t = names.intern("t"), s = names.intern("s"), m = names.intern("m");
  const Value date = Value::date(*datatypes::date_from_ymd(2001, 2, 3));
  // A moment before 1970, so the round trip also covers negative seconds.
  const Value stamp = Value::timestamp({*datatypes::date_from_ymd(1960, 1, 1), 5, 7000});
  // The second row sets just s and m, so the other six columns carry a null there.
  ColumnStore store = store_with({
      {{i, Value::int64(-9)}, {f, Value::float64(0.25)}, {u, Value::unique_id(7)}, {b, Value::boolean(true)},
       {d, date}, {t, stamp}, {s, Value::string("é")}, {m, Value::list({Value::string("x")})}},
      {{s, Value::string("two")}, {m, Value::int64(4)}},
  });
  store.push_id(Value::string("a"));
  store.push_id(Value::string("b"));
  store.push_title(Value::string("T"));
  // Replaces "two" with a longer text, so the writer must cope with a string cell whose length
  // changed after it was pushed.
  ASSERT_TRUE(store.set_value(1, s, Value::string("changed length")));
  // The thread count applies to the reader alone. Each pass reads into a new schema, so nothing
  // carries over from the pass before.
  for (const auto& [delta, threads] : {std::pair(true, 1u), std::pair(false, 1u), std::pair(true, 4u)}) {
    const Bytes section = write(store, delta);
    auto read_back = column_store_read_packed(std::make_shared<TypeSchema>(), names, {}, section, 2, std::nullopt, threads);
    ASSERT_TRUE(read_back.has_value()) << read_back.error().message;
    for (const PropertyKey key : {i, f, u, b, d, t, s, m}) {
      for (std::uint32_t row = 0; row < 2; ++row) {
        EXPECT_EQ(read_back->get(row, key).to_optional(), store.get(row, key).to_optional()) << key << " row " << row;
      }
    }
    EXPECT_EQ(read_back->id_column->get(1), Value::string("b"));
    EXPECT_EQ(read_back->title_column->row_count(), 2u);  // written padded to the row count
    EXPECT_EQ(read_back->title_column->get(1), std::nullopt);
  }
}

// A name's length is stored in 16 bits: 65,535 bytes still fit and read back, and one more is
// refused. The kind is InvalidInput because the fault lies in the store handed over, not in stored
// data.
TEST_F(PackedTest, OverlongNameIsRefusedAtWriteTime) {
  const std::string name(65'536, 'n');
  ColumnStore store = store_with({{{names.intern(name), Value::int64(1)}}});
  auto written = column_store_write_packed(store, names, true);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, IoErrorKind::InvalidInput);
  EXPECT_EQ(written.error().message, "column name is 65536 bytes; a packed column name holds at most 65535");
  const std::string longest(65'535, 'n');
  ColumnStore fits = store_with({{{names.intern(longest), Value::int64(1)}}});
  auto read_back = read(write(fits), 1);
  ASSERT_TRUE(read_back.has_value());
  EXPECT_EQ(read_back->get(0, names.intern(longest)).to_optional(), Value::int64(1));
}

// The parts written side by side are, end to end, the section the one-buffer writer makes: every column kind,
// ids and titles, a column shorter than the store (padded), an overflow bag, and stores with no column at all.
TEST_F(PackedTest, PartsWrittenSideBySideAreTheSectionLaidEndToEnd) {
  const PropertyKey i = names.intern("i"), s = names.intern("s"), m = names.intern("m"), a = names.intern("a");
  ColumnStore kinds = store_with({
      {{i, Value::int64(-9)}, {s, Value::string("one")}, {m, Value::list({Value::string("x")})}},
      {{s, Value::string("two")}, {m, Value::int64(4)}},
      {{i, Value::int64(12)}},
  });
  kinds.push_id(Value::string("a"));
  kinds.push_id(Value::string("b"));
  kinds.push_id(Value::string("c"));
  kinds.push_title(Value::string("T"));  // one title for three rows: written padded
  // The second row is empty, and the bag's record for the first row repeats key a, which already
  // has a column.
  ColumnStore bagged = store_with({{{a, Value::int64(1)}}, {}});
  tessel::testing::Bag bag;
  bag.add(RecordBuilder().fixed(a, 1, std::int64_t{9}).build()).add({});
  bagged.overflow_offsets = std::make_shared<mapped::MmapOrVec<std::uint64_t>>(mapped::MmapOrVec<std::uint64_t>::from_vec(bag.offsets));
  bagged.overflow_data = std::make_shared<mapped::MmapByteBuffer>(mapped::MmapByteBuffer::from_vec(bag.data));
  ColumnStore ids_only = ColumnStore::create(schema, {}, names);
  ids_only.push_id(Value::int64(3));
  const ColumnStore empty = ColumnStore::create(schema, {}, names);

  const std::pair<const char*, const ColumnStore*> stores[] = {
      {"every kind, ids, titles", &kinds}, {"overflow bag", &bagged}, {"ids only", &ids_only}, {"empty", &empty}};
  for (const auto& [label, store] : stores) {
    for (const bool delta : {true, false}) {
      const Bytes whole = write(*store, delta);
      // Eight threads are more than the five records of the largest store here, so some have no
      // record of their own to write.
      for (const unsigned threads : {1u, 3u, 8u}) {
        auto parts = column_store_write_packed_parts(*store, names, delta, threads);
        ASSERT_TRUE(parts.has_value()) << label;
        Bytes joined;
        // The spans must come in section order, since they are joined exactly as given.
        for (const auto part : parts->spans()) joined.insert(joined.end(), part.begin(), part.end());
        EXPECT_EQ(joined, whole) << label << ", delta " << delta << ", " << threads << " threads";
      }
    }
  }

  // The name that is too long belongs to a later column, and the refusal must still read as it
  // does from the one-buffer writer.
  ColumnStore overlong = store_with({{{i, Value::int64(1)}}, {{names.intern(std::string(65'536, 'n')), Value::int64(1)}}});
  auto refused = column_store_write_packed_parts(overlong, names, true, 4);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "column name is 65536 bytes; a packed column name holds at most 65535");
}

// The record still arriving after the whole ones, for every length a section may have arrived to: known from
// the moment its blob's length has arrived until the blob is whole; a record whose blob runs past any end is
// still arriving at the section's end.
TEST(PackedRecordArriving, IsTheRecordWhoseHeadHasArrivedAndBlobHasNot) {
  Section section;
  // The blob contents do not matter here; their lengths, 24 and 10, set the boundaries computed
  // below.
  section.add("ab", "int64", Bytes(24, 7)).add("c", "string", Bytes(10, 9));
  // count, then per record: name length, name, tag length, tag, blob length, blob.
  const std::size_t first_blob = 4 + 2 + 2 + 2 + 5 + 8;
  // In numbers, the first blob spans bytes 23 to 47, the second head starts at 47, the second blob
  // spans 66 to 76, and 76 is the whole section.
  const std::size_t second_head = first_blob + 24;
  const std::size_t second_blob = second_head + 2 + 1 + 2 + 6 + 8;
  const std::size_t whole = second_blob + 10;
  ASSERT_EQ(section.bytes.size(), whole);
  // Tries each prefix from 0 to 76 bytes. At 22 bytes the first blob's length is still incomplete,
  // so nothing is found; from 23 to 46 "ab" is found; at 47 its blob is whole and nothing is found
  // until byte 66.
  for (std::size_t arrived = 0; arrived <= whole; ++arrived) {
    const auto found = packed_record_arriving(std::span(section.bytes).first(arrived));
    if (arrived >= first_blob && arrived < second_head) {
      ASSERT_TRUE(found.has_value()) << arrived << " bytes";
      EXPECT_EQ(found->name, "ab");
      EXPECT_EQ(found->blob_begin, first_blob);
      EXPECT_EQ(found->blob_end, second_head);
    } else if (arrived >= second_blob && arrived < whole) {
      ASSERT_TRUE(found.has_value()) << arrived << " bytes";
      EXPECT_EQ(found->name, "c");
      EXPECT_EQ(found->blob_begin, second_blob);
      EXPECT_EQ(found->blob_end, whole);
    } else {
      EXPECT_FALSE(found.has_value()) << arrived << " bytes";
    }
  }
  Bytes overlong = Section{}.add("x", "int64", Bytes(8, 1)).bytes;
  overlong.resize(overlong.size() - 3);
  const auto cut = packed_record_arriving(overlong);
  ASSERT_TRUE(cut.has_value());
  // The end comes from the declared length, so it lies three bytes beyond what has arrived: 30 for
  // a section cut to 27.
  EXPECT_EQ(cut->blob_end, overlong.size() + 3);
}

TEST_F(PackedTest, ReservedNamesTrailingBytesAndRepeats) {
  const PropertyKey p = names.intern("p");
  Section section;
  // Each int64 blob is the eight value bytes and then one null byte. The name __id__ leads to the
  // id column, and of the two p records the later one wins.
  section.add("__id__", "int64", cat({le_all<std::int64_t>({42}), {0}}))
      .add("p", "int64", cat({le_all<std::int64_t>({1}), {0}}))
      .add("p", "int64", cat({le_all<std::int64_t>({2}), {0}}));
  // This byte lies after the last counted record and must not disturb the read.
  section.bytes.push_back(0xEE);
  auto store = read(section.bytes, 1);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->id_column->get(0), Value::int64(42));
  EXPECT_EQ(store->get(0, p).to_optional(), Value::int64(2));
}

TEST_F(PackedTest, UnknownKeyGivesTheStoreItsOwnSchema) {
  // The caller's schema knows one key and the section brings a second. The reader must not add to
  // a schema that other stores may share, so the store gets its own with both keys while the
  // caller's stays at size 1.
  schema->slot_for(names.intern("known"));
  Section section;
  // In a bool blob all values come first and then all null flags. For "known" the bytes 0 1 0 1
  // mean false in row 0 and null in row 1, whatever the value byte there says.
  section.add("extra", "bool", {1, 0, 0, 0}).add("known", "bool", {0, 1, 0, 1});
  auto store = read(section.bytes, 2);
  ASSERT_TRUE(store.has_value());
  EXPECT_NE(store->schema, schema);
  EXPECT_EQ(schema->size(), 1u);
  EXPECT_EQ(store->schema->size(), 2u);
  EXPECT_EQ(store->get(1, names.intern("known")).to_optional(), std::nullopt);
  EXPECT_EQ(store->get(0, names.intern("known")).to_optional(), Value::boolean(false));
  EXPECT_EQ(store->get(0, names.intern("extra")).to_optional(), Value::boolean(true));
}

TEST_F(PackedTest, ShortPropertyColumnsArePaddedButIdsAreNot) {
  Section section;
  section.add("p", "int64", cat({le_all<std::int64_t>({1}), {0}})).add("__id__", "int64", cat({le_all<std::int64_t>({1}), {0}}));
  auto store = read(section.bytes, 1);
  ASSERT_TRUE(store.has_value());
  Section short_section;
  // The single byte 0 is a mixed column of no values. As a property it is padded to the store's
  // three rows; as the id column it keeps its length of 0.
  short_section.add("p", "mixed", {0}).add("__id__", "mixed", {0});
  auto padded = read(short_section.bytes, 3);
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(padded->columns[0]->row_count(), 3u);
  EXPECT_EQ(padded->id_column->row_count(), 0u);
}

struct RefusalCase {
  const char* name;
  Bytes section;
  // The row count the caller passes to the reader; the section itself does not state one.
  std::uint32_t rows;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with the parameter, so the cases can use read_error together with the
// fixture's names and schema.
class PackedRefusal : public PackedTest, public ::testing::WithParamInterface<RefusalCase> {};

// Columns decoded side by side fail with the error a reader going record by record meets first.
TEST_P(PackedRefusal, RefusesWithItsText) {
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_EQ(read_error(GetParam().section, GetParam().rows, threads), GetParam().message) << threads << " threads";
  }
}

Bytes one(std::string_view name, std::string_view tag, const Bytes& blob) { return Section().add(name, tag, blob).bytes; }

// A good column, a broken one, another broken one, then a record cut off by the section's end.
Bytes broken_after_good() {
  // With one row, "b" has one value and two null bytes, and "c" has a single byte where at least
  // two are needed. The error about "b" must win, since it comes first in the section.
  Bytes out = Section().add("a", "int64", Bytes(9, 0)).add("b", "bool", {1, 0, 0}).add("c", "int64d", {0x80}).bytes;
  Bytes cut = one("d", "int64", Bytes(9, 0));
  // Takes over the record without its four count bytes and without its last blob byte.
  out.insert(out.end(), cut.begin() + 4, cut.end() - 1);
  // The spliced record bypassed add, so the count is raised by hand. Changing the lowest byte is
  // enough for a number this small.
  out[0] = 4;
  return out;
}

// Here the columns before the cut are good, so the truncation itself is the first error to report.
Bytes cut_after_good() {
  Bytes out = Section().add("a", "int64", Bytes(9, 0)).bytes;
  Bytes cut = one("d", "int64", Bytes(9, 0));
  out.insert(out.end(), cut.begin() + 4, cut.end() - 1);
  out[0] = 2;
  return out;
}

// Four bytes and no records: the count alone must cause the refusal, before the reader misses the
// first record.
Bytes too_many_columns() { return le_all<std::uint32_t>({1'000'001}); }

Bytes bad_name() {
  Bytes out = le_all<std::uint32_t>({1});
  append_le<std::uint16_t>(out, 2);
  // The section ends right after the name, so its text has to be checked before the tag length is
  // read. The byte FF at index 1 is the one named in the error.
  out.insert(out.end(), {0x61, 0xFF});
  return out;
}

Bytes truncated_blob() {
  Bytes out = one("p", "int64", Bytes(9, 0));
  // The record still declares 9 blob bytes but now carries 8.
  out.resize(out.size() - 1);
  return out;
}

Bytes overflowing_blob() {
  Bytes out = le_all<std::uint32_t>({1});
  append_le<std::uint16_t>(out, 1);
  out.push_back('p');
  append_le<std::uint16_t>(out, 0);
  // The blob would start at byte 17, and 17 plus this length wraps around 64 bits to 13. An end
  // computed without an overflow check would look as if it lay inside the section.
  append_le<std::uint64_t>(out, UINT64_MAX - 3);
  return out;
}

const std::string kUnknownTail = "; the file was written by a newer or incompatible tessel, or is damaged";

// The sizes in the texts follow from the row count. Two datetime rows need 2 x (4 + 1) = 10 bytes;
// two delta rows need at least a one-byte value and a null flag each, so 4; one string row needs
// two 8-byte offsets, so 16. Offsets 0 and 1 promise one text byte plus one null byte, hence 2.
// StringSplitsChar puts offset 1 in the middle of the two-byte character C3 A9. With no rows an
// overflow bag still has one offset, hence 8.
INSTANTIATE_TEST_SUITE_P(
    Sections, PackedRefusal,
    ::testing::Values(
        RefusalCase{"ThreeBytes", {0, 0, 0}, 0, "invalid packed column store: failed to fill whole buffer"},
        RefusalCase{"TooManyColumns", too_many_columns(), 0, "packed column store declares too many columns"},
        RefusalCase{"BadName", bad_name(), 0, "invalid column name: invalid utf-8 sequence of 1 bytes from index 1"},
        RefusalCase{"Truncated", truncated_blob(), 1, "packed column 'p' is truncated"},
        RefusalCase{"FirstBrokenColumnWins", broken_after_good(), 1, "packed column 'b.null' has 2 bytes; expected 1"},
        RefusalCase{"CutAfterGoodColumn", cut_after_good(), 1, "packed column 'd' is truncated"},
        RefusalCase{"OffsetOverflow", overflowing_blob(), 1, "packed column offset overflow"},
        RefusalCase{"CapitalBool", one("p", "Bool", {1, 0}), 1, "column 'p' has an unknown type tag 'Bool'" + kUnknownTail},
        RefusalCase{"BoolNullsTooLong", one("p", "bool", {1, 0, 0, 0, 0}), 2, "packed column 'p.null' has 3 bytes; expected 2"},
        RefusalCase{"FixedTooSmall", one("p", "datetime", Bytes(9, 0)), 2, "column 'p' (datetime): blob too small (9 < 10)"},
        RefusalCase{"DeltaTooSmall", one("p", "int64d", {0, 0, 0}), 2, "delta-varint column has 3 bytes; 2 rows need at least 4"},
        RefusalCase{"DeltaMidValue", one("p", "int64d", {0x80, 0x80}), 1, "delta-varint column ends mid-value"},
        RefusalCase{"DeltaOverLong", one("p", "int64d", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0}), 1,
                    "delta-varint column has an over-long varint"},
        RefusalCase{"DeltaNulls", one("p", "int64d", {0, 0, 0, 0, 0}), 2,
                    "delta-varint column has 3 trailing null bytes; expected 2"},
        RefusalCase{"StringTooSmall", one("s", "string", Bytes(15, 0)), 1, "column 's' (string): blob too small for offsets (15 < 16)"},
        RefusalCase{"StringLength", one("s", "string", cat({le_all<std::uint64_t>({0, 1}), {'a'}})), 1,
                    "column 's' (string): data+nulls has 1 bytes; expected 2"},
        RefusalCase{"StringUtf8", one("s", "string", cat({le_all<std::uint64_t>({0, 1}), {0xFF, 0}})), 1,
                    "column 's' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
        RefusalCase{"StringFirstOffset", one("s", "string", cat({le_all<std::uint64_t>({1, 1}), {'a', 0}})), 1,
                    "column 's' has invalid string offset at index 0"},
        RefusalCase{"StringSplitsChar", one("s", "string", cat({le_all<std::uint64_t>({0, 1, 2}), {0xC3, 0xA9, 0, 0}})), 2,
                    "column 's' has invalid string offset at index 1"},
        RefusalCase{"StringSizeOverflow", one("s", "string", cat({le_all<std::uint64_t>({0, UINT64_MAX}), {0}})), 1,
                    "string data size overflow"},
        RefusalCase{"MixedTrailing", one("m", "mixed", {0, 7}), 0, "invalid packed column store: codec error for 'm': payload has 1 trailing bytes"},
        RefusalCase{"OverflowOffsets", one("__overflow_offsets__", "raw", Bytes(9, 0)), 0,
                    "packed column '__overflow_offsets__.off' has 9 bytes; expected 8"}),
    test_support::CaseName{});

TEST_F(PackedTest, MorePropertiesThanSlotsAreRefused) {
  Section section;
  // The loop includes its upper bound, so it adds 65,537 columns, one more than allowed. Each
  // holds no values, which fits the zero rows read below.
  for (int i = 0; i <= 65'536; ++i) section.add("p" + std::to_string(i), "mixed", {0});
  EXPECT_EQ(read_error(section.bytes, 0), "packed column store holds more than 65536 property columns");
}

TEST_F(PackedTest, DeltaDecodeTakesTheTenthByteAsBit63) {
  // Nine continuation bytes of zero bits, then 02: bit 63 of the zigzag stays clear.
  auto store = read(one("p", "int64d", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02, 0}), 1);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->get(0, names.intern("p")).to_optional(), Value::int64(0));
  // Nine bytes carry 63 bits, so the lowest bit of the tenth lands on bit 63. A zigzag value of
  // 2^63 is even and decodes to its half, 2^62.
  auto high = read(one("p", "int64d", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0}), 1);
  ASSERT_TRUE(high.has_value());
  EXPECT_EQ(high->get(0, names.intern("p")).to_optional(), Value::int64(std::int64_t{1} << 62));
}

TEST_F(PackedTest, AliasesReadAsBoolAndDate) {
  // The tag "datetime" holds four-byte day numbers and reads as a date, not as a timestamp.
  auto store = read(Section().add("b", "boolean", {1, 0}).add("d", "datetime", cat({le_all<std::int32_t>({1}), {0}})).bytes, 1);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->get(0, names.intern("b")).to_optional(), Value::boolean(true));
  EXPECT_EQ(store->get(0, names.intern("d")).to_optional(), Value::date(datatypes::Date{1}));
}

struct SpillCase {
  const char* tag;
  // Bytes per value, not counting the null byte each row also has.
  std::uint64_t width;
  std::uint32_t rows;
  bool values_spill;
  bool nulls_spill;
};

void PrintTo(const SpillCase& c, std::ostream* os) { *os << c.tag << " x " << c.rows; }

class PackedSpill : public PackedTest, public ::testing::WithParamInterface<SpillCase> {};

TEST_P(PackedSpill, LargePartsAreMappedFromSpillFiles) {
  // Declared before the column, so it is destroyed after the column that may map files in it.
  tessel::testing::TempDir dir;
  const SpillCase& c = GetParam();
  // All bytes are zero, which makes each row a present value of zero.
  const Bytes blob((c.width + 1) * c.rows, 0);
  auto column = packed_column_decode(c.tag, blob, c.rows, dir.path(), "p");
  ASSERT_TRUE(column.has_value());
  std::visit(
      [&](const auto& cells) {
        // Column kinds that have no values array, such as strings with their offsets, are passed
        // over here.
        if constexpr (requires { cells.values.is_file_backed(); }) {
          EXPECT_EQ(cells.values.is_file_backed(), c.values_spill);
          EXPECT_EQ(cells.nulls.is_file_backed(), c.nulls_spill);
          if (c.values_spill) {
            // A mapped array is read-only; a later change has to go to a copy on the heap.
            EXPECT_FALSE(cells.values.is_writable());
          }
        }
      },
      column->cells());
  // The last row lies at the far end of both arrays, so reading it shows that they are mapped to
  // their full length.
  EXPECT_EQ(column->get(c.rows - 1).has_value(), true);
}

// Values and nulls are judged separately, and each spills from 262,144 bytes on. 65,536 rows of 4
// bytes reach that exactly and 65,535 rows fall 4 bytes short, while their null arrays stay far
// below. A bool has one byte per value, so at 262,144 rows both arrays spill.
INSTANTIATE_TEST_SUITE_P(Thresholds, PackedSpill,
                         ::testing::Values(SpillCase{"uniqueid", 4, 65'535, false, false},
                                           SpillCase{"uniqueid", 4, 65'536, true, false},
                                           SpillCase{"date", 4, 65'536, true, false},
                                           SpillCase{"float64", 8, 32'768, true, false},
                                           SpillCase{"bool", 1, 262'144, true, true}),
    [](const auto& info) { return std::string(info.param.tag) + "_" + std::to_string(info.param.rows) + "_rows"; });

TEST_F(PackedTest, SpilledColumnsStayWritableThroughHeapCopies) {
  tessel::testing::TempDir dir;
  const PropertyKey p = names.intern("p");
  std::vector<std::vector<std::pair<PropertyKey, Value>>> rows;
  // 40,000 values of 8 bytes make 320,000 bytes, enough for the values array to go to a file.
  for (int i = 0; i < 40'000; ++i) rows.push_back({{p, Value::float64(i)}});
  const ColumnStore store = store_with(rows);
  auto read_back = read(write(store), 40'000, dir.path());
  ASSERT_TRUE(read_back.has_value());
  EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
  ASSERT_TRUE(read_back->set_value(5, p, Value::float64(-1)));
  EXPECT_EQ(read_back->get(5, p).to_optional(), Value::float64(-1));
  // The change above went into the first store read back, so a second read into the same directory
  // must show the original 5.
  auto again = read(write(store), 40'000, dir.path());
  EXPECT_EQ(again->get(5, p).to_optional(), Value::float64(5));
}

TEST_F(PackedTest, OverflowSectionDropsEntriesTheColumnsDecide) {
  const PropertyKey a = names.intern("a");
  const PropertyKey b = names.intern("b");
  ColumnStore store = store_with({{{a, Value::int64(1)}}, {}, {}});
  tessel::testing::Bag bag;
  // Row 0 has an entry for a, which its column already answers with 1, and one for b, which has no
  // column yet.
  bag.add(RecordBuilder().fixed(a, 1, std::int64_t{9}).fixed(b, 1, std::int64_t{8}).build())
      .add(RecordBuilder().fixed(b, 1, std::int64_t{7}).build())
      .add({});
  store.overflow_offsets = std::make_shared<mapped::MmapOrVec<std::uint64_t>>(mapped::MmapOrVec<std::uint64_t>::from_vec(bag.offsets));
  store.overflow_data = std::make_shared<mapped::MmapByteBuffer>(mapped::MmapByteBuffer::from_vec(bag.data));
  // The new column b decides row 1 alone. Row 0 was not set in it, so the bag's 8 must survive
  // there, while the 7 of row 1 has to go or the null would be lost on reading.
  ASSERT_TRUE(store.set_value(1, b, Value::null()));  // a column for b with an explicit null at row 1
  auto section = column_store_overflow_section(store);
  ASSERT_TRUE(section.has_value() && section->has_value());
  // What remains is row 0 with just b, then row 1 as a record of no entries, which takes two zero
  // bytes.
  const Bytes expected_data = cat({RecordBuilder().fixed(b, 1, std::int64_t{8}).build(), {0, 0}});
  EXPECT_EQ((*section)->data, expected_data);
  // Row 1 spans the two zero bytes, and row 2 stays empty, so the last two offsets are equal.
  EXPECT_EQ((*section)->offsets, le_all<std::uint64_t>({0, expected_data.size() - 2, expected_data.size(), expected_data.size()}));

  auto read_back = read(write(store), 3);
  ASSERT_TRUE(read_back.has_value());
  EXPECT_EQ(read_back->get(0, a).to_optional(), Value::int64(1));
  EXPECT_EQ(read_back->get(0, b).to_optional(), Value::int64(8));
  EXPECT_EQ(read_back->get(1, b).to_optional(), std::nullopt);
}

TEST_F(PackedTest, BagOfAStoreWithoutColumnsIsWrittenAsIs) {
  ColumnStore store = ColumnStore::create(schema, {}, names);
  const Bytes data{1, 2, 3};
  // These offsets run backwards and the data is no proper record. With no column to decide any
  // entry, both are copied without being examined.
  store.overflow_offsets = std::make_shared<mapped::MmapOrVec<std::uint64_t>>(mapped::MmapOrVec<std::uint64_t>::from_vec({5, 3}));
  store.overflow_data = std::make_shared<mapped::MmapByteBuffer>(mapped::MmapByteBuffer::from_vec(data));
  auto section = column_store_overflow_section(store);
  ASSERT_TRUE(section.has_value() && section->has_value());
  EXPECT_EQ((*section)->offsets, le_all<std::uint64_t>({5, 3}));
  EXPECT_EQ((*section)->data, data);
}

TEST_F(PackedTest, StoreOverAMappedBaseIsWrittenMaterialised) {
  tessel::testing::TempDir dir;
  const PropertyKey age = names.intern("age");
  const PropertyKey nick = names.intern("nick");
  tessel::testing::ColumnsFileBuilder file;
  auto base = std::make_shared<MappedColumnStore>();
  base->row_count = 2;
  // The base holds ages 30 and 40 with no nulls; the store on top will hide the second one.
  base->fixed_cols.push_back({file.array<std::int64_t>({30, 40}), file.bytes({0, 0}), ColumnKind::int64});
  base->col_map = {{age, {false, 0}}};
  base->id_data = file.array<std::uint32_t>({7, 8});
  base->id_nulls = file.bytes({0, 0});
  base->id_kind = MappedColumnStore::fixed_id_kind(2, false, base->id_data);
  // The bag repeats age with the value 1. The base's column must win for row 0, which is why 30 is
  // expected below.
  const auto record = RecordBuilder().text(nick, "al").fixed(age, 1, std::int64_t{1}).build();
  base->overflow_data = file.bytes(record);
  // Row 1 has an empty record, so its two offsets are the same.
  base->overflow_offsets = file.array<std::uint64_t>({0, record.size(), record.size()});
  base->has_overflow = true;
  // Comes after the last array has been added and before the store starts to use the base.
  file.finish(dir, *base);
  ColumnStore store = ColumnStore::create(schema, {}, names);
  store.mapped_base = base;
  // Counts the base's two rows, so the row pushed below becomes row 2.
  store.rows = 2;
  ASSERT_TRUE(store.set_value(1, age, Value::null()));
  store.push_id(Value::unique_id(9));
  store.push_row(std::vector<std::pair<PropertyKey, Value>>{{age, Value::int64(50)}});

  // The writer has to merge base and later changes into ordinary columns: row 0 from the base, row
  // 1 hidden by the null, row 2 from the push. The ids run on the same way, 7 and 8 from the base
  // and then 9.
  auto read_back = read(write(store), 3);
  ASSERT_TRUE(read_back.has_value()) << read_back.error().message;
  EXPECT_EQ(read_back->get(0, age).to_optional(), Value::int64(30));
  EXPECT_EQ(read_back->get(1, age).to_optional(), std::nullopt);
  EXPECT_EQ(read_back->get(2, age).to_optional(), Value::int64(50));
  EXPECT_EQ(read_back->get(0, nick).to_optional(), Value::string("al"));
  EXPECT_EQ(read_back->id_column->get(1), Value::unique_id(8));
  EXPECT_EQ(read_back->id_column->get(2), Value::unique_id(9));
  // One offset more than the three rows: the bag now covers the pushed row as well.
  EXPECT_EQ(read_back->overflow_offsets->len(), 4u);
}

// The row count comes from the caller, not from the section: a hostile count must be refused before the
// store's absent-row mask or the padding of short columns is allocated.
struct RowBoundCase {
  const char* name;
  Bytes section;
  std::uint32_t rows;
  std::size_t schema_keys;  // keys the caller's shared schema already holds
  std::string message;
};

void PrintTo(const RowBoundCase& c, std::ostream* out) { *out << c.name << " (" << c.rows << " rows)"; }

class PackedRowBound : public PackedTest, public ::testing::WithParamInterface<RowBoundCase> {};

TEST_P(PackedRowBound, RefusesRowsTheBytesCannotHold) {
  // Fills the shared schema before the read, because its keys count as columns of the store even
  // when the section does not hold them.
  for (std::size_t k = 0; k < GetParam().schema_keys; ++k) schema->slot_for(names.intern("k" + std::to_string(k)));
  EXPECT_EQ(read_error(GetParam().section, GetParam().rows), GetParam().message);
}

// The byte counts are whole section sizes. For "p" they are 4 + 2 + 1 + 2 + 5 + 8 + 1 = 23, and
// for "__id__" with two ids 4 + 2 + 6 + 2 + 5 + 8 + 18 = 45. The second is refused for just two
// rows, because the 4096 schema keys would each need padding. In the last case the column's own
// length of 2 exceeds the one row.
INSTANTIATE_TEST_SUITE_P(
    Sections, PackedRowBound,
    ::testing::Values(
        RowBoundCase{"EmptySectionMaxRows", {0, 0, 0, 0}, UINT32_MAX, 0,
                     "packed column store declares 4294967295 rows of 0 columns in 4 bytes"},
        RowBoundCase{"EmptyMixedColumnMaxRows", one("p", "mixed", {0}), UINT32_MAX, 0,
                     "packed column store declares 4294967295 rows of 1 columns in 23 bytes"},
        RowBoundCase{"ManySchemaColumnsFewBytes", one("__id__", "int64", cat({le_all<std::int64_t>({1, 2}), {0, 0}})), 2,
                     4096, "packed column store declares 2 rows of 4096 columns in 45 bytes"},
        RowBoundCase{"MixedLongerThanRows", one("p", "mixed", {2, 7, 7}), 1, 0,
                     "packed column 'p' holds 2 values; the store has 1 rows"}),
    [](const ::testing::TestParamInfo<RowBoundCase>& info) { return std::string(info.param.name); });

TEST_F(PackedTest, RowsBackedByTheSectionAreAccepted) {
  // Two rows of one 1-byte-per-cell column, and the shortest mixed column that can still be padded.
  auto exact = read(one("b", "bool", {1, 0, 0, 1}), 2);
  ASSERT_TRUE(exact.has_value()) << exact.error().message;
  EXPECT_EQ(exact->absent_rows.size(), 2u);
  EXPECT_EQ(exact->get(0, names.intern("b")).to_optional(), Value::boolean(true));
  EXPECT_EQ(exact->get(1, names.intern("b")).to_optional(), std::nullopt);
  // These are the same 23 bytes that are refused for 4,294,967,295 rows; 20 rows of padding are
  // still in proportion to them.
  auto padded = read(one("p", "mixed", {0}), 20);
  ASSERT_TRUE(padded.has_value()) << padded.error().message;
  EXPECT_EQ(padded->columns[0]->row_count(), 20u);
}

// A string column read through the road that writes its record straight into the column's own arrays. The
// arrays arrive unwritten, so the source first fills them with a byte nothing in the record holds: a cell
// the record's bytes do not reach would read it.
struct DeferredStringCase {
  const char* label;
  // A nullopt is a null row and "" a present but empty text. Both take no text bytes, so the null
  // flag alone tells them apart.
  std::vector<std::optional<std::string>> rows;
};

class DeferredStringColumn : public ::testing::TestWithParam<DeferredStringCase> {};

TEST_P(DeferredStringColumn, EveryRowReadsWhatItsRecordWrote) {
  const auto& rows = GetParam().rows;
  // Starts with 0, so there is one offset more than rows. The rows "ab", null, "", "cde" give
  // offsets 0 2 2 2 5, text "abcde" and flags 0 1 0 0: 40 + 5 + 4 = 49 bytes.
  Bytes offsets = le_all<std::uint64_t>({0});
  Bytes text;
  Bytes nulls;
  for (const auto& row : rows) {
    if (row) text.insert(text.end(), row->begin(), row->end());
    append_le<std::uint64_t>(offsets, text.size());
    nulls.push_back(row ? 0 : 1);
  }
  const Bytes record = cat({offsets, text, nulls});
  bool written = false;
  // Plays the source of the record: it is handed the column's own arrays and fills them one after
  // another, as if they were one stretch of bytes.
  auto parts = [&](std::span<const std::span<std::uint8_t>> laid) -> std::expected<void, mapped::IoError> {
    std::size_t covered = 0;
    for (const auto part : laid) {
      std::fill(part.begin(), part.end(), std::uint8_t{0xA5});
      covered += part.size();
    }
    EXPECT_EQ(covered, record.size()) << "the arrays must be exactly the record";
    std::size_t at = 0;
    for (const auto part : laid) {
      // The size check above does not stop the test, so the amount is limited to what the record
      // still holds.
      const std::size_t take = std::min(part.size(), record.size() - std::min(at, record.size()));
      std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(at), take, part.begin());
      at += part.size();
    }
    written = true;
    return {};
  };
  // Fails on purpose. If the column asked for the record as one block instead of through parts,
  // the error would surface in the checks below.
  auto never_whole = []() -> std::expected<RecordBytes, mapped::IoError> {
    return std::unexpected(mapped::io_error(IoErrorKind::Other, "the whole record was read"));
  };
  auto column = packed_column_defer("string", static_cast<std::uint32_t>(rows.size()), "s", record.size(),
                                    never_whole, parts);
  ASSERT_TRUE(column.has_value()) << column.error().message;
  ASSERT_EQ(column->row_count(), rows.size());
  // Alternative 6 is the string column; for another kind std::get would throw.
  const auto& cells = std::get<6>(column->cells());
  EXPECT_TRUE(written);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const auto expected = rows[row] ? std::optional(Value::string(*rows[row])) : std::nullopt;
    EXPECT_EQ(column->get(row), expected) << "row " << row;
  }
  // The cells taken over stay whole through a copy.
  EXPECT_EQ(cells.offsets.to_vec().size(), rows.size() + 1);
  mapped::MmapOrVec<std::uint8_t> flags = cells.nulls;
  EXPECT_EQ(flags.to_vec(), nulls);
}

// With no rows the record is a single 8-byte offset, and with all rows null the text array is
// empty, so the source must also cope with arrays of zero length.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeferredStringColumn,
    ::testing::Values(DeferredStringCase{"text_null_empty_text", {"ab", std::nullopt, "", "cde"}},
                      DeferredStringCase{"every_row_null", {std::nullopt, std::nullopt, std::nullopt}},
                      DeferredStringCase{"one_empty_text", {""}},
                      DeferredStringCase{"no_rows", {}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tessel::graph::storage::column_store
