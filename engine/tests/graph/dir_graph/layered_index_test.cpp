/*
 * Exercises an index built from layers that copies share, for equality, composite and range
 * lookups. The tests start from a one-layer index, copy it so that its layers become shared,
 * change one copy, and compare what the copies see and how many layers they hold. A write to a
 * shared top goes into a new private layer, and a removal there leaves a tombstone that hides the
 * older list. The extra copies kept in variables and vectors are therefore part of the setup: as
 * long as one lives, the layers it shares cannot be edited in place. Later tests drop those copies
 * on purpose to let layers fold together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/index_layer.hpp"
#include "graph/dir_graph/range_index_layer.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

Value v(std::int64_t i) { return Value::int64(i); }

// Gives an index with a single layer that nothing else shares, so a write to it stays in place
// until a test copies it.
LayeredIndex flat_index(std::initializer_list<std::pair<std::int64_t, NodeList>> entries) {
  EqualityLayer layer;
  for (const auto& [key, nodes] : entries) layer.emplace(v(key), nodes);
  return LayeredIndex(std::move(layer));
}

// Works for int64 keys only. The sorted map makes comparisons independent of the walk order, but a
// key visited twice would just overwrite itself here; the walk test below counts visits to catch
// that.
std::map<std::int64_t, NodeList> visible(const LayeredIndex& index) {
  std::map<std::int64_t, NodeList> out;
  index.for_each_entry([&](const Value& key, const NodeList& nodes) { out[key.as_int64()] = nodes; });
  return out;
}

TEST(LayeredIndex, FlatRemovalDeletesTheEntryOutright) {
  LayeredIndex index = flat_index({{1, {10}}, {2, {20}}});
  // No copy exists, so the entry is erased from the only layer. A tombstone would leave that
  // layer's size at 2 instead of 1.
  EXPECT_EQ(index.remove_key(v(1)), NodeList{10});
  EXPECT_EQ(index.get(v(1)), nullptr);
  EXPECT_EQ(index.layer_count(), 1u);
  EXPECT_EQ(index.layers()[0]->size(), 1u);
  EXPECT_EQ(visible(index), (std::map<std::int64_t, NodeList>{{2, {20}}}));
}

TEST(LayeredIndex, RemovalInOneCopyTombstonesAPrivateLayer) {
  LayeredIndex a = flat_index({{1, {10, 11}}});
  // From here both copies share the one layer, so neither may edit it in place.
  LayeredIndex b = a;
  // The returned list comes from the shared layer, while the removal itself is written as a
  // tombstone in a second layer that only a holds.
  EXPECT_EQ(a.remove_key(v(1)), (NodeList{10, 11}));
  EXPECT_EQ(a.layer_count(), 2u);
  EXPECT_EQ(a.get(v(1)), nullptr);
  ASSERT_NE(b.get(v(1)), nullptr);
  EXPECT_EQ(*b.get(v(1)), (NodeList{10, 11}));
  // Absent keys push no layer.
  EXPECT_EQ(b.remove_key(v(99)), std::nullopt);
  EXPECT_EQ(b.layer_count(), 1u);
}

TEST(LayeredIndex, WriteAfterCopyCopiesOneListUpAndLeavesTheOtherCopyAlone) {
  LayeredIndex a = flat_index({{1, {10, 11}}, {2, {20}}});
  LayeredIndex b = a;
  // The new top layer first receives a copy of {10, 11}, and 12 is appended to that copy. Key 2
  // stays in the shared layer and is still read from there.
  a.nodes_mut(v(1)).push_back(12);
  EXPECT_EQ(*a.get(v(1)), (NodeList{10, 11, 12}));
  EXPECT_EQ(*b.get(v(1)), (NodeList{10, 11}));
  EXPECT_EQ(a.layers().back()->size(), 1u);  // only the changed key was copied up
  // Unlike nodes_mut, this lookup creates no entry for an absent key; it answers null.
  EXPECT_EQ(a.existing_nodes_mut(v(3)), nullptr);
}

TEST(LayeredIndex, TombstoneWinsOverOlderLists) {
  LayeredIndex a = flat_index({{1, {10}}});
  // Keeps the base layer shared. Without this copy the removal would erase the entry outright and
  // there would be no tombstone to test.
  LayeredIndex keep = a;
  a.remove_key(v(1));
  // Writing to a tombstoned key starts from an empty list. Searching past the tombstone would
  // wrongly bring back {10} from the base.
  EXPECT_TRUE(a.nodes_mut(v(1)).empty());
  LayeredIndex b = a;  // share the tombstone layer too
  // Key 1 now has an empty list, which counts as present. Only a tombstone or a missing entry
  // gives null.
  EXPECT_EQ(b.existing_nodes_mut(v(1)) != nullptr, true);
}

TEST(LayeredIndex, EntriesSkipKeysHiddenByNewerTombstones) {
  LayeredIndex index = flat_index({{1, {1}}, {2, {2}}});
  // Each hold shares the layers that exist at that moment, which forces the next change into a new
  // layer.
  LayeredIndex hold1 = index;
  index.nodes_mut(v(1)).push_back(5);  // layer 2 holds key 1
  LayeredIndex hold2 = index;
  index.remove_key(v(1));  // layer 3 tombstones key 1
  EXPECT_EQ(index.layer_count(), 3u);
  EXPECT_EQ(visible(index), (std::map<std::int64_t, NodeList>{{2, {2}}}));
  // hold2 was taken between the write and the removal, so it sees key 1 with the appended 5 and
  // knows nothing of the tombstone.
  EXPECT_EQ(visible(hold2), (std::map<std::int64_t, NodeList>{{1, {1, 5}}, {2, {2}}}));
}

// Keys 1..4 in one layer, or in three: key 1 tombstoned above its older list, key 4 added on top.
LayeredIndex walk_fixture(bool layered, std::vector<LayeredIndex>& holds) {
  // The caller owns the holds and must keep them while it uses the layered index, since they are
  // what keeps the lower layers shared.
  LayeredIndex index = flat_index({{1, {1}}, {2, {2}}, {3, {3}}});
  if (!layered) {
    // Nothing shares the layer, so key 4 joins it in place: one layer, four visible keys.
    index.nodes_mut(v(4)).push_back(4);
    return index;
  }
  // This copy makes the removal open layer 2, and the next copy makes the addition of key 4 open
  // layer 3. Keys 2, 3 and 4 stay visible.
  holds.push_back(index);
  index.remove_key(v(1));
  holds.push_back(index);
  index.nodes_mut(v(4)).push_back(4);
  return index;
}

struct WalkCase {
  const char* name;
  bool layered;
  // The visitor answers false at this visit (0: never).
  int stop_at;
  // Expected number of visitor calls, counting the call that answers false.
  int visits;
};

class LayeredIndexWalk : public ::testing::TestWithParam<WalkCase> {};

// A visitor that answers false ends the walk there, in one layer and across layers; one that never does,
// and one that answers nothing, see every visible key once and no tombstoned one.
TEST_P(LayeredIndexWalk, AVisitorThatAnswersFalseEndsTheWalk) {
  std::vector<LayeredIndex> holds;
  const LayeredIndex index = walk_fixture(GetParam().layered, holds);
  ASSERT_EQ(index.layer_count(), GetParam().layered ? 3u : 1u);
  int visits = 0;
  std::set<std::int64_t> seen;
  index.for_each_entry([&](const Value& key, const NodeList&) {
    ++visits;
    seen.insert(key.as_int64());
    // The counter has already gone up, so stop_at 1 ends the walk after the first entry, and 0
    // never matches because the count is at least 1.
    return visits != GetParam().stop_at;
  });
  EXPECT_EQ(visits, GetParam().visits);
  // A key reported from two layers would raise the count but not the set, so equal sizes prove
  // that no key came twice.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(visits));
  if (GetParam().layered) {
    EXPECT_FALSE(seen.contains(1));
  }
  int unanswered = 0;
  // This lambda returns nothing, and the walk must treat that as a wish to go on.
  index.for_each_entry([&](const Value&, const NodeList&) { ++unanswered; });
  EXPECT_EQ(unanswered, GetParam().layered ? 3 : 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayeredIndexWalk,
                         ::testing::Values(WalkCase{"OneLayerAtTheFirst", false, 1, 1},
                                           WalkCase{"OneLayerAtTheThird", false, 3, 3},
                                           WalkCase{"OneLayerNever", false, 0, 4},
                                           WalkCase{"LayersAtTheFirst", true, 1, 1},
                                           WalkCase{"LayersAtTheSecond", true, 2, 2},
                                           WalkCase{"LayersNever", true, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayeredIndex, ThirtyTwoSharedLayersFlattenOnTheNextWrite) {
  LayeredIndex index = flat_index({{0, {0}}});
  std::vector<LayeredIndex> holders;
  // Each write after a copy pushes one private layer; the first of them tombstones key 0.
  holders.push_back(index);
  index.remove_key(v(0));
  // The removal left two layers and each turn adds one, so i runs from 1 to 29 and the loop ends
  // at 31 layers. The write of key 100 then makes 32.
  for (std::int64_t i = 1; index.layer_count() < 31; ++i) {
    holders.push_back(index);
    index.nodes_mut(v(i)).push_back(static_cast<NodeIndex>(i));
  }
  holders.push_back(index);
  index.nodes_mut(v(100)).push_back(100);
  ASSERT_EQ(index.layer_count(), 32u);
  holders.push_back(index);  // the top is shared as well
  // The top is shared, so this write would need a 33rd layer. The index is flattened into one
  // private layer instead.
  index.nodes_mut(v(500)).push_back(500);
  EXPECT_EQ(index.layer_count(), 1u);
  EXPECT_EQ(index.get(v(0)), nullptr);
  EXPECT_EQ(*index.get(v(500)), NodeList{500});
  // Keys 1 to 29 from the loop, plus 100 and 500, make 31; key 0 stays removed.
  EXPECT_EQ(visible(index).size(), 31u);
  // A slot without a value is a tombstone. In a single layer there is nothing older to hide, so
  // none may remain.
  for (const auto& [key, slot] : *index.layers()[0]) EXPECT_TRUE(slot.has_value());
  // Flattening builds new content for index alone; the last holder still reads its own 32 layers.
  EXPECT_EQ(holders.back().get(v(500)), nullptr);
}

TEST(LayeredIndex, FoldOwnedTailMergesOnceCopiesAreGone) {
  LayeredIndex index = flat_index({{1, {1}}, {2, {2}}});
  // Held by pointer so that the test can end the sharing midway with reset.
  auto copy = std::make_unique<LayeredIndex>(index);
  index.remove_key(v(1));
  // The top layer became private with the removal, so key 3 joins the tombstone there and the
  // count stays at 2.
  index.nodes_mut(v(3)).push_back(3);
  ASSERT_EQ(index.layer_count(), 2u);
  index.fold_owned_tail();  // bottom still shared: nothing to fold below the top
  EXPECT_EQ(index.layer_count(), 2u);
  copy.reset();
  index.fold_owned_tail();
  EXPECT_EQ(index.layer_count(), 1u);
  EXPECT_TRUE(index.is_flat());
  EXPECT_EQ(index.layers()[0]->size(), 2u);  // the tombstone was dropped at position 0
  EXPECT_EQ(visible(index), (std::map<std::int64_t, NodeList>{{2, {2}}, {3, {3}}}));
}

TEST(LayeredIndex, FoldAboveASharedBaseKeepsTombstones) {
  LayeredIndex index = flat_index({{1, {1}}, {2, {2}}});
  LayeredIndex base_holder = index;
  // Layers from the bottom: 0 holds keys 1 and 2, 1 holds key 3, 2 the tombstone for key 1, 3
  // holds key 4. A copy taken before each write forces each new layer.
  index.nodes_mut(v(3)).push_back(3);
  std::vector<LayeredIndex> holders{index};
  index.remove_key(v(1));
  LayeredIndex top_holder = index;
  index.nodes_mut(v(4)).push_back(4);
  ASSERT_EQ(index.layer_count(), 4u);
  holders.clear();  // layer 1 becomes owned; layers 1..3 fold into one above the shared base
  // top_holder shares layers 0 to 2, so it has to go as well before layers 1 and 2 belong to index
  // alone. base_holder stays and keeps layer 0 shared.
  top_holder = LayeredIndex();
  index.fold_owned_tail();
  EXPECT_EQ(index.layer_count(), 2u);
  // The base still lists key 1, so the folded layer has to carry the tombstone; dropping it would
  // make {1} visible again.
  EXPECT_EQ(index.get(v(1)), nullptr);
  EXPECT_EQ(visible(index), (std::map<std::int64_t, NodeList>{{2, {2}}, {3, {3}}, {4, {4}}}));
}

TEST(LayeredIndex, KeysFollowValueEqualityAcrossKindsAndFloats) {
  LayeredIndex index;
  // An integer 5 and a float 5.0 are different keys although they are numerically equal, so each
  // keeps its own list.
  index.nodes_mut(Value::int64(5)).push_back(1);
  index.nodes_mut(Value::float64(5.0)).push_back(2);
  index.nodes_mut(Value::float64(-0.0)).push_back(3);
  index.nodes_mut(Value::float64(0.0)).push_back(4);
  // The two NaNs differ in sign and payload, yet must reach one entry. Plain float comparison
  // would never find a NaN key again, since NaN is unequal to itself.
  index.nodes_mut(Value::float64(std::nan("1"))).push_back(5);
  index.nodes_mut(Value::float64(-std::nan("2"))).push_back(6);
  EXPECT_EQ(*index.get(Value::int64(5)), NodeList{1});
  EXPECT_EQ(*index.get(Value::float64(5.0)), NodeList{2});
  EXPECT_EQ(*index.get(Value::float64(0.0)), (NodeList{3, 4}));
  EXPECT_EQ(*index.get(Value::float64(std::nan(""))), (NodeList{5, 6}));
  EXPECT_EQ(index.get(Value::unique_id(5)), nullptr);
}

TEST(CompositeIndex, KeyListsAreOrderSensitive) {
  CompositeIndex index;
  index.nodes_mut({Value::int64(1), Value::string("x")}).push_back(1);
  EXPECT_EQ(index.get({Value::string("x"), Value::int64(1)}), nullptr);
  EXPECT_NE(index.get({Value::int64(1), Value::string("x")}), nullptr);
}

RangeIndex range_of(std::initializer_list<std::pair<Value, NodeList>> entries) {
  RangeLayer layer;
  for (const auto& [key, nodes] : entries) layer.emplace(key, nodes);
  return RangeIndex(std::move(layer));
}

// Keys come back in the order the range yields them and are not sorted here, so the comparisons
// also check the index's ordering.
std::vector<Value> keys_in(const RangeIndex& index, const RangeBound& lo, const RangeBound& hi) {
  std::vector<Value> out;
  for (const auto& [value, nodes] : index.range(lo, hi)) out.push_back(*value);
  return out;
}

TEST(RangeIndex, OrdersKindsBeforeNumbers) {
  RangeIndex index = range_of({{Value::int64(3), {1}}, {Value::float64(2.5), {2}}, {Value::int64(10), {3}}});
  // The kind is compared before the number, so 10 comes ahead of 2.5. It follows that integer
  // bounds 0 to 100 admit no float, although 2.5 lies between them.
  EXPECT_EQ(keys_in(index, RangeBound::unbounded(), RangeBound::unbounded()),
            (std::vector<Value>{Value::int64(3), Value::int64(10), Value::float64(2.5)}));
  EXPECT_EQ(keys_in(index, RangeBound::included(Value::int64(0)), RangeBound::included(Value::int64(100))),
            (std::vector<Value>{Value::int64(3), Value::int64(10)}));
}

// Reads the value only for the two kinds that use one. The text serves both failure messages and
// test names, so differing bounds need differing text.
std::string bound_text(const RangeBound& b) {
  switch (b.kind) {
    case RangeBound::Kind::Included: return "included " + datatypes::value_to_text(b.value);
    case RangeBound::Kind::Excluded: return "excluded " + datatypes::value_to_text(b.value);
    case RangeBound::Kind::Unbounded: break;
  }
  return "unbounded";
}

struct BoundCase {
  RangeBound lo;
  RangeBound hi;
  std::vector<std::int64_t> expected;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << bound_text(c.lo) << " .. " << bound_text(c.hi); }

class RangeBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RangeBounds, AdmitExactlyTheValuesBetween) {
  RangeIndex index = range_of({{v(1), {1}}, {v(5), {5}}, {v(9), {9}}});
  std::vector<Value> expected;
  for (std::int64_t i : GetParam().expected) expected.push_back(v(i));
  EXPECT_EQ(keys_in(index, GetParam().lo, GetParam().hi), expected);
}

// Against keys 1, 5 and 9: equal bounds admit 5 only if both include it, bounds in reverse order
// (9 to 1) give an empty result, and 2 to 8 shows that a bound need not be a stored key.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeBounds,
    ::testing::Values(BoundCase{RangeBound::included(v(5)), RangeBound::included(v(5)), {5}},
                      BoundCase{RangeBound::excluded(v(5)), RangeBound::included(v(5)), {}},
                      BoundCase{RangeBound::included(v(5)), RangeBound::excluded(v(5)), {}},
                      BoundCase{RangeBound::included(v(9)), RangeBound::included(v(1)), {}},
                      BoundCase{RangeBound::excluded(v(1)), RangeBound::unbounded(), {5, 9}},
                      BoundCase{RangeBound::unbounded(), RangeBound::excluded(v(9)), {1, 5}},
                      BoundCase{RangeBound::included(v(2)), RangeBound::included(v(8)), {5}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so the text with
      // its spaces goes through a converter.
      return test_support::gtest_name("from " + bound_text(info.param.lo) + " to " + bound_text(info.param.hi));
    });

TEST(RangeIndex, CopiesSeeTheirOwnRemovalsAndAdditions) {
  RangeIndex a = range_of({{v(1), {1}}, {v(5), {5}}, {v(9), {9}}});
  RangeIndex b = a;
  a.remove_key(v(5));
  a.nodes_mut(v(7)).push_back(7);
  // Key 7 was written after the copy, yet must appear between 1 and 9: the range merges by key and
  // not by age.
  EXPECT_EQ(keys_in(a, RangeBound::included(v(0)), RangeBound::included(v(10))),
            (std::vector<Value>{v(1), v(7), v(9)}));
  EXPECT_EQ(keys_in(b, RangeBound::included(v(0)), RangeBound::included(v(10))),
            (std::vector<Value>{v(1), v(5), v(9)}));
}

TEST(RangeIndex, NegativeAndPositiveZeroShareOneEntry) {
  RangeIndex index;
  index.nodes_mut(Value::float64(-0.0)).push_back(1);
  index.nodes_mut(Value::float64(0.0)).push_back(2);
  EXPECT_EQ(*index.get(Value::float64(0.0)), (NodeList{1, 2}));
}

}  // namespace
}  // namespace tessel::graph::dir_graph
