/*
 * Drives a column store through pushes, single-cell writes, copies, reserves, spills, truncation
 * and flattening, and reads the cells back after each. Most tests start from the fixture's empty
 * store, push rows as key and value pairs, then look at both the values and the kind of column
 * that holds them. LayeredStoreTest puts a mapped base under the store, so that reads pass from
 * heap columns down to base columns and overflow records. Row numbers given to and returned by the
 * store are global: they run on from the first segment into the one held by `next`. The last group
 * covers the row to node list, which is usable only while it has one entry per row.
 */
#include "graph/storage/column_store/column_store.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include "support/column_test_support.hpp"
#include "support/mapped_store_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::Value;
using tessel::testing::RecordBuilder;
namespace fs = std::filesystem;

// What a cell of `kind` reads back for a value it was given: ids in an int64 column read as integers.
std::optional<Value> stored_as(ColumnKind kind, const Value& value) {
  // A null cell reads back as no value, so the expectation is nullopt and not a Value that is
  // null.
  if (value.is_null()) return std::nullopt;
  // In an int64 column unique_id(3) is expected as int64(3). In a mixed column the id keeps its
  // own kind, which is why IdsMeetText still expects unique_id(5) for its first row.
  if (kind == ColumnKind::int64 && value.is(datatypes::ValueKind::UniqueId)) return Value::int64(value.as_unique_id());
  return value;
}

// Every store made here has its own new schema, while the key names are shared by the whole test.
// Two stores may therefore hold one key at different slots, and only the key itself links them.
struct ColumnStoreTest : ::testing::Test {
  PropertyKey key(std::string_view name) { return names.intern(name); }
  ColumnStore empty_store() { return ColumnStore::create(std::make_shared<TypeSchema>(), {}, names); }
  // Takes the row by value so that a test can write it as a braced list; the result is the global
  // index of the new row.
  std::uint32_t push(ColumnStore& store, std::vector<std::pair<PropertyKey, Value>> row) { return store.push_row(row); }
  // The key must already have a slot and a column, because the result of slot_of is dereferenced
  // unchecked.
  ColumnKind kind_of(const ColumnStore& store, PropertyKey k) { return store.columns[*store.schema->slot_of(k)]->kind(); }

  tessel::testing::TestKeyNames names;
};

// Declared kinds are matched to slots by property name. `name` has a slot but no declaration, so
// its column starts as mixed. The store counts as dirty before it has a row.
TEST_F(ColumnStoreTest, CreateTakesDeclaredKinds) {
  auto schema = std::make_shared<TypeSchema>();
  schema->slot_for(key("age"));
  schema->slot_for(key("name"));
  const ColumnStore store = ColumnStore::create(schema, {{"age", "Int64"}}, names);
  EXPECT_EQ(kind_of(store, key("age")), ColumnKind::int64);
  EXPECT_EQ(kind_of(store, key("name")), ColumnKind::mixed);
  EXPECT_TRUE(store.dirty);
  EXPECT_EQ(store.rows, 0u);
}

// The schema accepts the raw number 12345 as a key, but it was not interned in `names`, so create
// cannot find its name and throws.
TEST_F(ColumnStoreTest, CreateWithUnknownKeyFaults) {
  auto schema = std::make_shared<TypeSchema>();
  schema->slot_for(12345);
  EXPECT_THROW((void)ColumnStore::create(schema, {}, names), error::InternalFault);
}

// The values are pushed one per row under a single key, and `kind` is what the column must be
// after the last of them.
struct WideningCase {
  const char* name;
  std::vector<Value> values;
  ColumnKind kind;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the bytes
// of the struct.
void PrintTo(const WideningCase& c, std::ostream* os) { *os << c.name; }

class PushRowWidening : public ColumnStoreTest, public ::testing::WithParamInterface<WideningCase> {};

// The kind is checked once the last value is in, then each row is read again, so a widening that
// lost or changed earlier cells would fail. With IntThenText, row 0 must still read int64(1) from
// the mixed column.
TEST_P(PushRowWidening, ColumnEndsWithTheKindThatHoldsEveryValue) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  for (const Value& value : GetParam().values) push(store, {{a, value}});
  EXPECT_EQ(kind_of(store, a), GetParam().kind);
  for (std::uint32_t row = 0; row < GetParam().values.size(); ++row) {
    EXPECT_EQ(store.get(row, a).to_optional(), stored_as(GetParam().kind, GetParam().values[row]));
  }
}

// A lone null makes a string column, yet NullThenInt ends as int64 and not mixed: a column holding
// only nulls can still take the kind of its first real value. OddTimestamp carries a single
// nanosecond, finer than the microseconds a timestamp column counts in, so it needs a mixed
// column.
INSTANTIATE_TEST_SUITE_P(
    Rows, PushRowWidening,
    ::testing::Values(WideningCase{"IntThenText", {Value::int64(1), Value::string("x")}, ColumnKind::mixed},
                      WideningCase{"NullThenInt", {Value::null(), Value::int64(1)}, ColumnKind::int64},
                      WideningCase{"FirstNullIsString", {Value::null()}, ColumnKind::string},
                      WideningCase{"IdsThenInt", {Value::unique_id(3), Value::int64(-4)}, ColumnKind::int64},
                      WideningCase{"IntThenFloat", {Value::int64(1), Value::float64(2.5)}, ColumnKind::mixed},
                      WideningCase{"IntThenUniqueId", {Value::int64(1), Value::unique_id(2)}, ColumnKind::int64},
                      WideningCase{"OddTimestamp",
                                   {Value::timestamp({datatypes::Date{0}, 0, 1}), Value::null()},
                                   ColumnKind::mixed}),
    test_support::CaseName{});

TEST_F(ColumnStoreTest, PushRowKeepsTheLastOfARepeatedKeyAndPadsIdsAndTitles) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  // The id and the title go in ahead of the push that makes their row, so for a moment those
  // columns are one cell longer than `rows`.
  store.push_id(Value::string("n0"));
  store.push_title(Value::int64(7));
  // Both pairs name the same key; the later value, 2, must win and the row must still count once.
  EXPECT_EQ(push(store, {{a, Value::int64(1)}, {a, Value::int64(2)}}), 0u);
  // A row without properties still takes an index. No id or title was given for it, so the push
  // has to pad both columns with a null to keep them as long as the store.
  EXPECT_EQ(push(store, {}), 1u);
  EXPECT_EQ(store.get(0, a).to_optional(), Value::int64(2));
  EXPECT_EQ(store.id_column->row_count(), 2u);
  EXPECT_EQ(store.title_column->kind(), ColumnKind::int64);
  EXPECT_EQ(store.title_column->get(1), std::nullopt);
}

// The schema is shared and may gain slots after the store was created. Here the store has one
// column when the schema has three slots; pushing `c` at slot 2 must also make the column for `b`
// at slot 1, or the columns would no longer line up with the slots.
TEST_F(ColumnStoreTest, SchemaKeyWithoutColumnGetsOneAtItsSlot) {
  auto schema = std::make_shared<TypeSchema>();
  schema->slot_for(key("a"));
  ColumnStore store = ColumnStore::create(schema, {}, names);
  // Store and test hold the same schema object, so these two slots appear in the store's schema
  // without any call on the store.
  schema->slot_for(key("b"));
  schema->slot_for(key("c"));
  push(store, {{key("c"), Value::int64(3)}});
  EXPECT_EQ(store.columns.size(), 3u);
  EXPECT_EQ(store.get(0, key("c")).to_optional(), Value::int64(3));
  EXPECT_EQ(store.get(0, key("b")).to_optional(), std::nullopt);
}

// A float title makes a mixed title column, although a property column can be float64. The text
// written later therefore fits without a change of kind.
TEST_F(ColumnStoreTest, FirstTitleChoosesTheTitleColumn) {
  ColumnStore store = empty_store();
  store.push_title(Value::float64(1.5));
  EXPECT_EQ(store.title_column->kind(), ColumnKind::mixed);
  EXPECT_EQ(store.title_column->get(0), Value::float64(1.5));
  EXPECT_FALSE(store.set_title(0, Value::string("x")));  // row 0 does not exist yet
  push(store, {});
  EXPECT_TRUE(store.set_title(0, Value::string("x")));
  EXPECT_EQ(store.title_column->get(0), Value::string("x"));
}

// With neither a title column nor a mapped base there is nothing to write into, and the refused
// call must not leave a new column behind.
TEST_F(ColumnStoreTest, SetTitleWithoutColumnOrBaseIsRefused) {
  ColumnStore store = empty_store();
  push(store, {});
  EXPECT_FALSE(store.set_title(0, Value::string("t")));
  EXPECT_EQ(store.title_column, nullptr);
}

// `first` gives the column its kind in row 0 and `set` is written to row 1. With `first_is_null`
// the first value is then nulled, which leaves a typed column without a real value.
struct SetWideningCase {
  const char* name;
  Value first;
  bool first_is_null;
  Value set;
  ColumnKind kind;
};

void PrintTo(const SetWideningCase& c, std::ostream* os) { *os << c.name; }

class SetCellWidening : public ColumnStoreTest, public ::testing::WithParamInterface<SetWideningCase> {};

// Covers the same choice of kind as the pushes, but for a write into a row that exists already.
// Replacing the column must keep its length at 2 and leave row 0 readable.
TEST_P(SetCellWidening, SetWidensOnlyWhatMustWiden) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  push(store, {{a, GetParam().first}});
  if (GetParam().first_is_null) {
    // The push has to come first: it makes the column int64, and only then does the null empty it.
    // Pushing a null at once would give a string column instead.
    ASSERT_TRUE(store.set_value(0, a, Value::null()));
  }
  // Row 1 must exist before the write, since set_value refuses a row at or past the row count.
  push(store, {});
  ASSERT_TRUE(store.set_value(1, a, GetParam().set));
  EXPECT_EQ(kind_of(store, a), GetParam().kind);
  EXPECT_EQ(store.columns[0]->row_count(), 2u);
  EXPECT_EQ(store.get(1, a).to_optional(), stored_as(GetParam().kind, GetParam().set));
  if (!GetParam().first_is_null) {
    EXPECT_EQ(store.get(0, a).to_optional(), stored_as(GetParam().kind, GetParam().first));
  }
}

// The pair NullIntsMeetFloat and IntsMeetFloat shows the rule: writing 0.5 turns an int64 column
// of nulls into float64, but one that still holds 5 into mixed. Ids and integers share int64 in
// either order.
INSTANTIATE_TEST_SUITE_P(
    Cells, SetCellWidening,
    ::testing::Values(SetWideningCase{"IdsMeetInt", Value::unique_id(5), false, Value::int64(9), ColumnKind::int64},
                      SetWideningCase{"IdsMeetText", Value::unique_id(5), false, Value::string("s"), ColumnKind::mixed},
                      SetWideningCase{"NullIntsMeetFloat", Value::int64(5), true, Value::float64(0.5), ColumnKind::float64},
                      SetWideningCase{"IntsMeetFloat", Value::int64(5), false, Value::float64(0.5), ColumnKind::mixed},
                      SetWideningCase{"IntsTakeUniqueId", Value::int64(5), false, Value::unique_id(6), ColumnKind::int64}),
    test_support::CaseName{});

// Once the list is active, a column replaced by a widening is kept with its old cells. Writing
// text over int64(1) makes the live column mixed, while the entry still holds the int64 column
// that reads 1.
TEST_F(ColumnStoreTest, DisplacedListKeepsReplacedColumns) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  push(store, {{a, Value::int64(1)}});
  store.activate_displaced_list();
  ASSERT_TRUE(store.set_value(0, a, Value::string("x")));
  EXPECT_EQ(kind_of(store, a), ColumnKind::mixed);
  // Taking the entries empties the list but leaves it active, so a second take returns nothing
  // while `displaced` still has a value.
  auto entries = store.take_pending_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].column->kind(), ColumnKind::int64);
  EXPECT_EQ(entries[0].column->get(0), Value::int64(1));
  EXPECT_EQ(entries[0].which, DisplacedWhich::property);
  EXPECT_TRUE(store.displaced.has_value());
  EXPECT_TRUE(store.take_pending_entries().empty());
}

// A copy shares its columns with the store until one side writes; the writer must then clone the
// column first, or the snapshot would read 2. The ids differ as well, which keeps the directories
// apart when both are spilled, because a spill names its directory after store_id.
TEST_F(ColumnStoreTest, SharedColumnsAreCopiedBeforeWrites) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  push(store, {{a, Value::int64(1)}});
  const ColumnStore snapshot = store.copy();
  ASSERT_TRUE(store.set_value(0, a, Value::int64(2)));
  EXPECT_EQ(snapshot.get(0, a).to_optional(), Value::int64(1));
  EXPECT_EQ(store.get(0, a).to_optional(), Value::int64(2));
  EXPECT_NE(snapshot.store_id, store.store_id);
}

// `rows` is the count before the deciding push, `shared` says whether a copy is alive at that
// moment, and `splits` whether the push must open a new segment.
struct SplitCase {
  std::uint32_t rows;
  bool shared;
  bool splits;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.rows << (c.shared ? " rows, shared" : " rows, unshared");
}

class ContinuationSplit : public ColumnStoreTest, public ::testing::WithParamInterface<SplitCase> {};

// An armed store decides at its next push. It opens a continuation only if it has at least 16'384
// rows and shares its columns; otherwise the row goes into the columns it has. Either way the
// state moves from 1 to 2, so a refusal counts as a decision too.
TEST_P(ContinuationSplit, ArmedStoreSplitsOnlyWhenLargeAndShared) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  for (std::uint32_t i = 0; i < GetParam().rows; ++i) push(store, {{a, Value::int64(i)}});
  // Kept outside the `if` so that the copy lives through the push. Were it destroyed earlier, the
  // columns would no longer be shared and no split would follow.
  std::optional<ColumnStore> fork_base;
  if (GetParam().shared) fork_base = store.copy();
  store.split_state = 1;
  // The index is global: after a split the row is the first of the new segment, yet it is still
  // returned as 16'384.
  EXPECT_EQ(push(store, {{a, Value::int64(-1)}}), GetParam().rows);
  EXPECT_EQ(store.next != nullptr, GetParam().splits);
  EXPECT_EQ(store.split_state, 2);
  EXPECT_EQ(store.get(GetParam().rows, a).to_optional(), Value::int64(-1));
  EXPECT_EQ(store.total_rows(), GetParam().rows + 1u);
}

// The first two cases sit on either side of the row limit with sharing on. The third has enough
// rows but no sharing, which shows that size alone does not split.
INSTANTIATE_TEST_SUITE_P(Rows, ContinuationSplit,
                         ::testing::Values(SplitCase{16'383, true, false}, SplitCase{16'384, true, true},
                                           SplitCase{16'384, false, false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the text printed by PrintTo,
      // with its space and comma, cannot serve here.
      return std::to_string(info.param.rows) + (info.param.shared ? "_rows_shared" : "_rows_unshared");
    });

// Texts of one length, so that the room a store makes at their average length holds them all.
std::string padded(std::string_view prefix, std::uint32_t i) {
  // `i` may have at most six digits; with seven, the unsigned 6 - digits.size() would wrap to a
  // huge count. For example "fn_" and 42 give "fn_000042".
  std::string digits = std::to_string(i);
  return std::string(prefix) + std::string(6 - digits.size(), '0') + digits;
}

// The slot must belong to a column with string cells, as std::get throws for any other kind.
std::uint64_t text_capacity(const ColumnStore& store, std::uint16_t slot) {
  return std::get<StringCells>(store.columns[slot]->cells()).data.capacity();
}

// Room made for a run: the run's pushes then grow no array, the cells are unchanged, a column shared with
// a snapshot is left to its copy, and an estimate that creeps up between runs does not copy the arrays.
TEST_F(ColumnStoreTest, RoomMadeAheadHoldsTheRunWithoutGrowing) {
  ColumnStore store = empty_store();
  const PropertyKey name = key("name");
  const PropertyKey size = key("size");
  const auto row = [&](std::uint32_t i) {
    return std::vector<std::pair<PropertyKey, Value>>{{name, Value::string(padded("fn_", i))},
                                                      {size, Value::int64(i)}};
  };
  // These rows fix the kind of each column and its average text length before room is asked for: 9
  // bytes for a name and 7 for an id.
  for (std::uint32_t i = 0; i < 100; ++i) {
    store.push_id(Value::string(padded("f", i)));
    push(store, row(i));
  }
  const std::uint16_t name_slot = *store.schema->slot_of(name);
  // Five thousand rows are pushed after this call, about 45'000 bytes of names, and the capacity
  // noted next must hold them without a change.
  store.reserve_rows(5'000);
  const std::uint64_t reserved = text_capacity(store, name_slot);
  const std::uint64_t id_capacity = std::get<StringCells>(store.id_column->cells()).data.capacity();
  // A creeping estimate within the room taken asks for nothing more.
  store.reserve_rows(5'100);
  EXPECT_EQ(text_capacity(store, name_slot), reserved);
  // Ids and names are both pushed, because the id column is reserved along with the property
  // columns and its capacity is compared as well.
  for (std::uint32_t i = 100; i < 5'100; ++i) {
    store.push_id(Value::string(padded("f", i)));
    push(store, row(i));
  }
  EXPECT_EQ(text_capacity(store, name_slot), reserved);
  EXPECT_EQ(std::get<StringCells>(store.id_column->cells()).data.capacity(), id_capacity);
  // Rows 99 and 100 lie on either side of the reservation, so cells from before it and after it
  // are both checked.
  for (const std::uint32_t i : {0u, 99u, 100u, 5'099u}) {
    EXPECT_EQ(store.get(i, name).to_optional(), Value::string(padded("fn_", i)));
    EXPECT_EQ(store.get(i, size).to_optional(), Value::int64(i));
  }

  // The snapshot now shares the columns. Asking for far more room may not enlarge the arrays it
  // reads, and the push that follows must add its row to the store alone, leaving the snapshot at
  // 5'100 rows.
  const ColumnStore snapshot = store.copy();
  store.reserve_rows(100'000);
  EXPECT_EQ(text_capacity(snapshot, name_slot), reserved);
  push(store, row(5'100));
  EXPECT_EQ(snapshot.total_rows(), 5'100u);
  EXPECT_EQ(store.get(5'100, name).to_optional(), Value::string(padded("fn_", 5'100)));
}

// Size and sharing both call for a split here, but that choice belongs to the push. If
// reserve_rows used up the armed state or opened a segment itself, the state or `next` would
// change too early.
TEST_F(ColumnStoreTest, RoomAskedOfAStoreArmedToSplitDecidesNothing) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  for (std::uint32_t i = 0; i < 16'384; ++i) push(store, {{a, Value::int64(i)}});
  const ColumnStore fork_base = store.copy();
  store.split_state = 1;
  store.reserve_rows(1'000);
  EXPECT_EQ(store.split_state, 1);
  EXPECT_EQ(store.next, nullptr);
  // The reservation left the store armed, so this push still splits.
  EXPECT_EQ(push(store, {{a, Value::int64(-1)}}), 16'384u);
  EXPECT_NE(store.next, nullptr);
}

// A store over a mapped base of two rows with an int64 column `age` and an overflow entry `nick` in row 0.
struct LayeredStoreTest : ColumnStoreTest {
  void SetUp() override {
    age = key("age");
    nick = key("nick");
    tessel::testing::ColumnsFileBuilder file;
    auto base = std::make_shared<MappedColumnStore>();
    base->row_count = 2;
    // One null byte per row, where 0 means that the value is present; 30 and 40 are both real
    // values.
    base->fixed_cols.push_back({file.array<std::int64_t>({30, 40}), file.bytes({0, 0}), ColumnKind::int64});
    // `false` points to the fixed columns and 0 is the index there; a string column would have
    // `true`.
    base->col_map = {{age, {false, 0}}};
    base->title = file.strings({"T0", "T1"});
    const auto record = RecordBuilder().text(nick, "al").build();
    base->overflow_data = file.bytes(record);
    // Row i owns the bytes from offset i to offset i + 1. Row 0 spans the whole record and row 1
    // is empty.
    base->overflow_offsets = file.array<std::uint64_t>({0, record.size(), record.size()});
    base->has_overflow = true;
    // Comes after the last region has been added to the builder.
    file.finish(dir, *base);
    store = empty_store();
    store.mapped_base = base;
    // The base is attached by hand to a store that was created empty, so its row count and one
    // absent-row byte per row must be set to match.
    store.rows = 2;
    store.absent_rows.assign(2, 0);
  }

  // Declared ahead of `store` and so destroyed after it, which lets the store drop its mapped base
  // before the directory goes.
  tessel::testing::TempDir dir;
  PropertyKey age = 0;
  PropertyKey nick = 0;
  ColumnStore store;
};

// The store has no heap cell for either key, so `age` comes from the base's typed column and
// `nick` from the overflow record. Row 1 has an empty record, hence no `nick`.
TEST_F(LayeredStoreTest, ReadsFallThroughToBaseAndOverflow) {
  EXPECT_EQ(store.get(1, age).to_optional(), Value::int64(40));
  EXPECT_EQ(store.get(0, nick).to_optional(), Value::string("al"));
  EXPECT_EQ(store.get_str(0, nick).text(), "al");
  EXPECT_TRUE(store.row_has_property(0, nick));
  EXPECT_FALSE(store.row_has_property(1, nick));
}

// Clearing a heap cell would not be enough, because the read would fall through to the 30 in the
// base. The null is therefore recorded in explicit_nulls, and the next real value removes that
// record. An emptied set goes back to a null pointer.
TEST_F(LayeredStoreTest, ExplicitNullHidesTheBaseUntilAValueReturns) {
  ASSERT_TRUE(store.set_value(0, age, Value::null()));
  EXPECT_EQ(store.get(0, age).to_optional(), std::nullopt);
  EXPECT_FALSE(store.row_has_property(0, age));
  ASSERT_NE(store.explicit_nulls, nullptr);
  RowProperties properties;
  store.row_properties(0, properties);
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].first, nick);
  ASSERT_TRUE(store.set_value(0, age, Value::int64(31)));
  EXPECT_EQ(store.explicit_nulls, nullptr);
  EXPECT_EQ(store.get(0, age).to_optional(), Value::int64(31));
  // The same object is filled a second time without being cleared by the test; a size of 2 shows
  // that its earlier entry was replaced and not added to.
  store.row_properties(0, properties);
  EXPECT_EQ(properties.size(), 2u);  // the heap value listed once, then nick
  EXPECT_EQ(properties[0], std::pair(age, Value::int64(31)));
}

// The answer has three states: true, false, and nullopt when the row has no such cell. A JSON list
// with one string matches the plain string, whichever side has the list form, but "[x]" without
// quotes does not. An integer cell of 30 does not match the text "30".
TEST_F(LayeredStoreTest, CellMatchesTextThroughEveryLayer) {
  EXPECT_EQ(store.cell_matches(0, nick, "al"), true);
  EXPECT_EQ(store.cell_matches(0, nick, "[\"al\"]"), true);
  EXPECT_EQ(store.cell_matches(0, age, "30"), false);
  EXPECT_EQ(store.cell_matches(1, nick, "al"), std::nullopt);
  ASSERT_TRUE(store.set_value(1, nick, Value::string("[\"x\"]")));
  EXPECT_EQ(store.cell_matches(1, nick, "x"), true);
  EXPECT_EQ(store.cell_matches(1, nick, "[x]"), false);
}

// The mark wins over the typed column and the overflow record alike, so the row has no values and
// no keys.
TEST_F(LayeredStoreTest, AbsentRowHidesEveryLayer) {
  store.mark_absent(0);
  EXPECT_FALSE(store.get(0, age).has_value());
  EXPECT_FALSE(store.get(0, nick).has_value());
  EXPECT_TRUE(store.row_keys(0).empty());
}

// Rows cannot be appended to a mapped base, so the push opens a segment and the row there gets
// global index 2.
TEST_F(LayeredStoreTest, NewRowsGoToAContinuationSegment) {
  EXPECT_EQ(push(store, {{age, Value::int64(50)}}), 2u);
  ASSERT_NE(store.next, nullptr);
  EXPECT_EQ(store.get(2, age).to_optional(), Value::int64(50));
  EXPECT_EQ(store.get(1, age).to_optional(), Value::int64(40));
  // The first title write over the base makes a heap title column. It must carry over the titles
  // of the other rows, or row 0 would lose "T0".
  EXPECT_TRUE(store.set_title(1, Value::string("new")));
  EXPECT_EQ(store.title_column->get(0), Value::string("T0"));
  EXPECT_EQ(store.title_column->get(1), Value::string("new"));
}

// Making room must not open the segment ahead of time; the next push does that, and still returns
// 2.
TEST_F(LayeredStoreTest, RoomAskedOverAMappedBaseMakesNoContinuation) {
  store.reserve_rows(1'000);
  EXPECT_EQ(store.next, nullptr);
  EXPECT_EQ(push(store, {{age, Value::int64(50)}}), 2u);
  EXPECT_EQ(store.get(2, age).to_optional(), Value::int64(50));
}

// There is no base or overflow below the cell, so nulling it is enough and no record is needed.
// The write to row 1 is refused because the store has one row.
TEST_F(ColumnStoreTest, NullWithoutLowerLayersRecordsNoExplicitNull) {
  ColumnStore store = empty_store();
  push(store, {{key("a"), Value::int64(1)}});
  ASSERT_TRUE(store.set_value(0, key("a"), Value::null()));
  EXPECT_EQ(store.explicit_nulls, nullptr);
  EXPECT_FALSE(store.set_value(1, key("a"), Value::int64(1)));
}

// An id column and an int64 column merge to int64, in line with how cells widen; unlike kinds give
// "mixed". A side without a kind yields to the other.
TEST_F(ColumnStoreTest, IdKindsMergeAcrossSegments) {
  EXPECT_EQ(merge_column_kind("int64", "uniqueid"), "int64");
  EXPECT_EQ(merge_column_kind("string", "int64"), "mixed");
  EXPECT_EQ(merge_column_kind(std::nullopt, "string"), "string");
}

// After a spill the heap count falls to zero and the values are read from the files, and a cell
// can still be overwritten afterwards. File names carry the slot number, so the order of the keys
// in the pushed row matters: `a` is slot 0 and `m` slot 1.
TEST_F(ColumnStoreTest, SpillWritesSegmentFilesAndClearsDirty) {
  tessel::testing::TempDir dir;
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  const PropertyKey m = key("m");
  store.push_id(Value::int64(1));
  // The empty list gives slot 1 a column that writes no null file, in contrast to the int64 column
  // in slot 0.
  push(store, {{a, Value::int64(5)}, {m, Value::list({})}});
  EXPECT_GT(store.heap_bytes(), 0u);
  ASSERT_TRUE(store.spill(dir.path()).has_value());
  const fs::path segment = dir / std::to_string(store.store_id);
  EXPECT_TRUE(fs::exists(segment / "slot_0.i64"));
  EXPECT_TRUE(fs::exists(segment / "slot_0.null"));
  EXPECT_FALSE(fs::exists(segment / "slot_1.null"));
  EXPECT_TRUE(fs::exists(segment / "__id__.i64"));
  EXPECT_FALSE(store.dirty);
  EXPECT_EQ(store.heap_bytes(), 0u);
  EXPECT_EQ(store.get(0, a).to_optional(), Value::int64(5));
  ASSERT_TRUE(store.set_value(0, a, Value::int64(6)));
  EXPECT_EQ(store.get(0, a).to_optional(), Value::int64(6));
}

// The tail has its own schema, in which `b` takes slot 0, the slot of `a` in the first segment.
// Flattening must therefore join columns by key. Tail rows 0 and 1 become rows 3 and 4, and `a`
// and `b` are null where a segment lacked them.
TEST_F(ColumnStoreTest, FlattenKeepsOrderAndAbsentRows) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  for (int i = 0; i < 3; ++i) {
    store.push_id(Value::int64(i));
    push(store, {{a, Value::int64(i)}});
  }
  auto tail = std::make_shared<ColumnStore>(empty_store());
  for (int i = 3; i < 5; ++i) {
    tail->push_id(Value::int64(i));
    push(*tail, {{key("b"), Value::string("v" + std::to_string(i))}});
  }
  // An index within the tail: its row 0 is global row 3 once flattened.
  tail->absent_rows[0] = 1;
  store.next = tail;
  store.flatten();
  EXPECT_EQ(store.next, nullptr);
  EXPECT_EQ(store.rows, 5u);
  EXPECT_TRUE(store.row_is_absent(3));
  EXPECT_FALSE(store.row_is_absent(4));
  EXPECT_EQ(store.get(4, key("b")).to_optional(), Value::string("v4"));
  EXPECT_EQ(store.id_column->get(4), Value::int64(4));
}

// Cutting to 2 rows must drop the cells and the null records of rows 2 and 3. Otherwise the next
// push, which gets index 2 again, could show old content in place of "again".
TEST_F(ColumnStoreTest, TruncateRowsCutsColumnsAndExplicitNulls) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  for (int i = 0; i < 4; ++i) push(store, {{a, Value::string("s" + std::to_string(i))}});
  // Marks row 3, slot 0. That row is cut, so the set ends empty and its pointer must be null.
  store.explicit_nulls = std::make_shared<ExplicitNulls>(ExplicitNulls{explicit_null_cell(3, 0)});
  store.truncate_rows(2);
  EXPECT_EQ(store.rows, 2u);
  EXPECT_EQ(store.columns[0]->row_count(), 2u);
  EXPECT_EQ(store.explicit_nulls, nullptr);
  EXPECT_EQ(push(store, {{a, Value::string("again")}}), 2u);
  EXPECT_EQ(store.get(2, a).to_optional(), Value::string("again"));
}

// The tail numbers its rows from 0, so its match is reported as 0 + 2 = 2. Row 0 holds an integer
// and fails the predicate.
TEST_F(ColumnStoreTest, ScanFindsCompositeCellsWithGlobalRows) {
  ColumnStore store = empty_store();
  const PropertyKey a = key("a");
  push(store, {{a, Value::int64(1)}});
  push(store, {{a, Value::list({Value::node_ref(1)})}});
  auto tail = std::make_shared<ColumnStore>(empty_store());
  push(*tail, {{a, Value::list({Value::node_ref(2)})}});
  store.next = tail;
  const auto rows = store.scan_overflow_rows([](const Value& v) { return v.is(datatypes::ValueKind::List); });
  EXPECT_EQ(rows, (std::set<std::uint32_t>{1, 2}));
}

// Row 0 has a record, row 1 has an empty range and row 2 lies past the last range. The last two,
// like null offsets, give an empty result and not a fault.
TEST_F(ColumnStoreTest, BagRecordsOfLastRowAndEmptyRangesAreEmpty) {
  tessel::testing::Bag bag;
  bag.add(RecordBuilder().fixed(key("a"), 1, std::int64_t{3}).build()).add({});
  const auto offsets = mapped::MmapOrVec<std::uint64_t>::from_vec(bag.offsets);
  const auto data = mapped::MmapByteBuffer::from_vec(bag.data);
  EXPECT_EQ(byte_buffer_read_record(&offsets, &data, 0), (RowProperties{{key("a"), Value::int64(3)}}));
  EXPECT_TRUE(byte_buffer_read_record(&offsets, &data, 1).empty());
  EXPECT_TRUE(byte_buffer_read_record(&offsets, &data, 2).empty());
  EXPECT_TRUE(byte_buffer_read_record(nullptr, &data, 0).empty());
}

// The key has no column here, so the scan must read the store's own overflow records as well as
// its columns.
TEST_F(ColumnStoreTest, ScanFindsCompositesInTheOwnOverflowBag) {
  ColumnStore store = empty_store();
  push(store, {});
  push(store, {});
  std::vector<std::uint8_t> list_payload{1, 1, 2};  // a list of one Int64 (variant 1, zigzag 2 = 1)
  tessel::testing::Bag bag;
  bag.add({}).add(RecordBuilder().sized(key("l"), 9, list_payload).build());
  store.overflow_offsets = std::make_shared<mapped::MmapOrVec<std::uint64_t>>(mapped::MmapOrVec<std::uint64_t>::from_vec(bag.offsets));
  store.overflow_data = std::make_shared<mapped::MmapByteBuffer>(mapped::MmapByteBuffer::from_vec(bag.data));
  // Shows first that the record decodes to a list, so that the scan below is tested on a cell its
  // predicate accepts.
  EXPECT_EQ(store.get(1, key("l")).to_optional(), Value::list({Value::int64(1)}));
  const auto rows = store.scan_overflow_rows([](const Value& v) { return v.is(datatypes::ValueKind::List); });
  EXPECT_EQ(rows, (std::set<std::uint32_t>{1}));
}

// A float takes eight bytes and a date four; the negative date checks that the sign survives the
// narrower cell. Row 1 is padded with null, and row 2, which was not pushed, also reads as no
// value.
TEST_F(ColumnStoreTest, CellsOfEightAndFourBytesReadBack) {
  ColumnStore store = empty_store();
  push(store, {{key("f"), Value::float64(1.5)}, {key("d"), Value::date(datatypes::Date{-3})}});
  push(store, {});
  EXPECT_EQ(store.get(0, key("f")).to_optional(), Value::float64(1.5));
  EXPECT_EQ(store.get(0, key("d")).to_optional(), Value::date(datatypes::Date{-3}));
  EXPECT_EQ(store.get(1, key("f")).to_optional(), std::nullopt);
  EXPECT_EQ(store.get(2, key("f")).to_optional(), std::nullopt);
  store.mark_absent(0);
  EXPECT_EQ(store.get(0, key("f")).to_optional(), std::nullopt);
}

TEST_F(ColumnStoreTest, MemoryEstimateCountsHeapParts) {
  ColumnStore store = empty_store();
  push(store, {{key("a"), Value::int64(1)}});
  // 8 value bytes and one null byte, plus the absent-row byte.
  EXPECT_EQ(store.memory_estimate(), 10u);
}

// ---- the row -> node list ----

// One step on a store: a push whose node is named (`node`), a push nobody names (`unnamed`), a name given
// again for an earlier row (`rename_row`), or a rollback to `truncate_to` rows.
struct RowNodeStep {
  // The kind decides what `value` means: the node for `named`, the row for `rename_row`, the row
  // count to keep for `truncate`. `node` is read only for `rename_row`.
  enum class Kind { named, unnamed, rename_row, truncate } kind;
  std::uint32_t value = 0;
  std::uint32_t node = 0;
};

struct RowNodeCase {
  const char* name;
  std::vector<RowNodeStep> steps;
  std::vector<std::uint32_t> listed;  // empty: the list is not read
};

void PrintTo(const RowNodeCase& c, std::ostream* os) { *os << c.name; }

class RowNodeList : public ColumnStoreTest, public ::testing::WithParamInterface<RowNodeCase> {};

// The steps run in order on one store. The list must then cover every row or come back empty,
// since a partial one would pair rows with the wrong nodes.
TEST_P(RowNodeList, ListsTheNodeOfEveryRowOrNothing) {
  using Kind = RowNodeStep::Kind;
  ColumnStore store = empty_store();
  for (const RowNodeStep& step : GetParam().steps) {
    switch (step.kind) {
      // The name is given right after the push, with the index that push returned.
      case Kind::named: store.note_row_node(push(store, {{key("x"), Value::int64(1)}}), step.value); break;
      case Kind::unnamed: push(store, {{key("x"), Value::int64(1)}}); break;
      case Kind::rename_row: store.note_row_node(step.value, step.node); break;
      case Kind::truncate: store.truncate_rows(step.value); break;
    }
  }
  const std::span<const std::uint32_t> listed = store.row_node_list();
  // Copied into a vector because std::span has no comparison of its own.
  EXPECT_EQ(std::vector<std::uint32_t>(listed.begin(), listed.end()), GetParam().listed);
}

using K = RowNodeStep::Kind;
// After {7, unnamed, 9} the list stays at [7]: 9 belongs to row 2 and cannot go to index 1, so the
// length no longer meets the row count. Truncating to one row makes both lengths 1 and the list
// readable again. In the cut case [7, 3, 5] shrinks to [7], then 8 makes [7, 8].
INSTANTIATE_TEST_SUITE_P(
    Steps, RowNodeList,
    ::testing::Values(
        RowNodeCase{"NamedPushes", {{K::named, 7}, {K::named, 3}, {K::named, 5}}, {7, 3, 5}},
        RowNodeCase{"UnnamedPushLeavesItUnread", {{K::named, 7}, {K::unnamed}}, {}},
        RowNodeCase{"LaterNamesDoNotMendAMissedRow", {{K::named, 7}, {K::unnamed}, {K::named, 9}}, {}},
        RowNodeCase{"UnnamedFirstRow", {{K::unnamed}, {K::named, 4}}, {}},
        RowNodeCase{"RollbackOfTheUnnamedRowRestoresIt", {{K::named, 7}, {K::unnamed}, {K::truncate, 1}}, {7}},
        RowNodeCase{"RollbackCutsItThenPushesExtendIt",
                    {{K::named, 7}, {K::named, 3}, {K::named, 5}, {K::truncate, 1}, {K::named, 8}},
                    {7, 8}},
        RowNodeCase{"ANameForAnEarlierRowIsIgnored", {{K::named, 7}, {K::named, 3}, {K::rename_row, 0, 9}}, {7, 3}},
        RowNodeCase{"ANameForARowNotYetPushedIsIgnored", {{K::named, 7}, {K::rename_row, 1, 9}, {K::named, 2}}, {7, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// After the copy both stores name their own row 1, with 6 and 8. A list still shared at that point
// would show one store's node in the other, and truncating the copy would shorten both.
TEST_F(ColumnStoreTest, RowNodeListOfACopyIsWrittenApart) {
  ColumnStore store = empty_store();
  store.note_row_node(push(store, {{key("x"), Value::int64(1)}}), 4);
  ColumnStore copied = store.copy();
  copied.note_row_node(push(copied, {{key("x"), Value::int64(2)}}), 6);
  store.note_row_node(push(store, {{key("x"), Value::int64(3)}}), 8);
  const auto as_vector = [](std::span<const std::uint32_t> s) { return std::vector<std::uint32_t>(s.begin(), s.end()); };
  EXPECT_EQ(as_vector(store.row_node_list()), (std::vector<std::uint32_t>{4, 8}));
  EXPECT_EQ(as_vector(copied.row_node_list()), (std::vector<std::uint32_t>{4, 6}));
  copied.truncate_rows(1);
  EXPECT_EQ(as_vector(store.row_node_list()), (std::vector<std::uint32_t>{4, 8}));
  // A whole list of another length than the rows is not read.
  store.set_row_nodes({1, 2, 3});
  // Three nodes are set for two rows, so the list reads as empty and is not cut to fit.
  EXPECT_TRUE(store.row_node_list().empty());
}

}  // namespace
}  // namespace tessel::graph::storage::column_store
