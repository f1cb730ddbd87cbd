/*
 * Rebuilds column stores and checks the kinds, values and row numbers that come out. Folding turns
 * a chain of segments into one store and picks a kind for each property from the values it holds.
 * The remaining tests cover the helpers around it: comparing a store's kinds with a mapping,
 * looking up a column by wanted kind, and cutting the set of explicit nulls.
 */
#include "graph/storage/column_store/column_store_rebuild.hpp"

#include <gtest/gtest.h>

#include "support/column_test_support.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::Value;

struct RebuildTest : ::testing::Test {
  ColumnStore store_of(const std::vector<Value>& values) {
    ColumnStore store = ColumnStore::create(std::make_shared<TypeSchema>(), {}, names);
    for (const Value& value : values) {
      // Pushed before the row, while store.rows is still this row's own index, so the ids run 0,
      // 1, 2.
      store.push_id(Value::int64(static_cast<std::int64_t>(store.rows)));
      store.push_row(std::vector<std::pair<PropertyKey, Value>>{{p, value}});
    }
    return store;
  }

  // Must stay declared before p, whose initialiser uses it: members are initialised in order of
  // declaration.
  tessel::testing::TestKeyNames names;
  PropertyKey p = names.intern("p");
};

struct FoldCase {
  const char* name;
  std::vector<Value> values;
  ColumnKind kind;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class FoldKinds : public RebuildTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldKinds, InfersOneKindPerProperty) {
  // Starts with no rows, since store_of would let the values shape the column.
  ColumnStore store = store_of({});
  // Mixed columns from the start, so the fold alone decides the kinds.
  store.add_column(p, "mixed");
  for (const Value& value : GetParam().values) store.push_row(std::vector<std::pair<PropertyKey, Value>>{{p, value}});
  const ColumnStore rebuilt = column_store_fold_overlay(store, {}, names);
  EXPECT_EQ(rebuilt.columns[*rebuilt.schema->slot_of(p)]->kind(), GetParam().kind);
  for (std::uint32_t row = 0; row < GetParam().values.size(); ++row) {
    // Compared through to_optional(), so a null has to stay a null whatever kind the fold picks.
    EXPECT_EQ(rebuilt.get(row, p).to_optional(), store.get(row, p).to_optional());
  }
}

// An integer beside a float stays mixed, so 1 is not turned into 1.0. A null has no say: with 1 it
// leaves int64, and alone it gives nothing to infer from, so the column stays mixed.
INSTANTIATE_TEST_SUITE_P(Values, FoldKinds,
                         ::testing::Values(FoldCase{"IntAndFloat", {Value::int64(1), Value::float64(2.5)}, ColumnKind::mixed},
                                           FoldCase{"OnlyNull", {Value::null()}, ColumnKind::mixed},
                                           FoldCase{"IntAndNull", {Value::int64(1), Value::null()}, ColumnKind::int64}),
                         test_support::CaseName{});

TEST_F(RebuildTest, FoldKeepsAbsentRowsAndNumbersAcrossSegments) {
  ColumnStore store = store_of({Value::string("a"), Value::string("b")});
  // The tail has a schema of its own, so q there and p in the head can have the same slot; the
  // fold has to match columns by key.
  auto tail = std::make_shared<ColumnStore>(ColumnStore::create(std::make_shared<TypeSchema>(), {}, names));
  tail->push_id(Value::int64(2));
  tail->push_row(std::vector<std::pair<PropertyKey, Value>>{{names.intern("q"), Value::boolean(true)}});
  store.next = tail;
  store.mark_absent(1);
  const ColumnStore rebuilt = column_store_fold_overlay(store, {}, names);
  EXPECT_EQ(rebuilt.next, nullptr);
  EXPECT_EQ(rebuilt.rows, 3u);
  // The absent row keeps its place. If the fold dropped it, the tail's row would move from 2 to 1
  // and the row numbers held by nodes would be wrong.
  EXPECT_TRUE(rebuilt.row_is_absent(1));
  EXPECT_EQ(rebuilt.get(2, names.intern("q")).to_optional(), Value::boolean(true));
  EXPECT_EQ(rebuilt.id_column->kind(), ColumnKind::int64);
  EXPECT_EQ(rebuilt.id_column->get(2), Value::int64(2));
}

TEST_F(RebuildTest, MixedColumnUnknownToTheMappingDoesNotMatch) {
  tessel::testing::TestKeyNames& n = names;
  ColumnStore mixed = ColumnStore::create(std::make_shared<TypeSchema>(), {}, n);
  mixed.add_column(p, "mixed");
  const MappedColumnStore mapping;
  // The mapping knows nothing of p. That counts as a mismatch for a mixed column but not for the
  // typed one below.
  EXPECT_FALSE(column_store_kinds_match_mapping(mixed, mapping));
  ColumnStore ints = ColumnStore::create(std::make_shared<TypeSchema>(), {}, n);
  ints.add_column(p, "int64");
  EXPECT_TRUE(column_store_kinds_match_mapping(ints, mapping));
  MappedColumnStore recorded;
  // Records p as string column 0, at odds with the store's int64 column.
  recorded.col_map = {{p, {true, 0}}};
  recorded.str_cols.resize(1);
  EXPECT_TRUE(column_store_kinds_match_mapping(ints, recorded));  // only nulls
  // A single real value makes the difference in kind count, so the same pair no longer matches.
  ints.push_row(std::vector<std::pair<PropertyKey, Value>>{{p, Value::int64(1)}});
  EXPECT_FALSE(column_store_kinds_match_mapping(ints, recorded));
}

TEST_F(RebuildTest, ColumnForKindIgnoresEmptyColumnsOfAnotherKind) {
  ColumnStore store = store_of({Value::null()});
  // A column that has seen only nulls has the kind string, though it holds no text.
  EXPECT_EQ(store.columns[0]->kind(), ColumnKind::string);
  EXPECT_EQ(column_for_kind(store, p, "int64"), nullptr);
  EXPECT_NE(column_for_kind(store, p, std::nullopt), nullptr);
  ASSERT_TRUE(store.set_value(0, p, Value::string("x")));
  // Now that the column holds "x" it is returned even when int64 is asked for; a differing kind
  // rules out only a column without values.
  EXPECT_NE(column_for_kind(store, p, "int64"), nullptr);
  EXPECT_EQ(column_for_kind(store, names.intern("missing"), std::nullopt), nullptr);
}

TEST_F(RebuildTest, OverlayTruncateToZeroRowsReleasesTheSet) {
  ColumnStore store = store_of({Value::int64(1)});
  store.explicit_nulls = std::make_shared<ExplicitNulls>(ExplicitNulls{explicit_null_cell(0, 0)});
  // Row 0 survives a cut to one row, so its explicit null has to be kept.
  store.overlay_truncate(1, 1);
  EXPECT_NE(store.explicit_nulls, nullptr);
  store.overlay_truncate(0, 1);
  // The pointer itself is reset, so no empty set is left behind for later code to treat as
  // present.
  EXPECT_EQ(store.explicit_nulls, nullptr);
}

}  // namespace
}  // namespace tessel::graph::storage::column_store
