/*
 * Exercises the type index that maps a type name to a list of node ids, kept in memory, read from
 * disk bytes, or both. A list in memory is a bucket of levels that copies of the index share, so
 * an append to a shared list starts a new level instead of changing what the copy sees. Over a
 * disk base, appended ids form an overlay read after the stored ones. The tests compare contents
 * through `nodes_of` and look at view kinds and levels where the layout matters. Later parts cover
 * batch removal, the known ascending order, the bucket's fast removal and the scans by type.
 */
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/type_scan.hpp"
#include "support/param_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstring>
#include <memory>

namespace tessel::graph::storage::disk {
namespace {

using Nodes = std::vector<std::uint32_t>;

// A disk type index over an in-memory buffer: each type's node indices stored as little-endian u32 runs.
DiskTypeIndex make_disk(const std::vector<std::pair<std::string, Nodes>>& types) {
  auto bytes = std::make_shared<std::vector<std::byte>>();
  std::vector<DiskTypeIndex::DirectoryEntry> directory;
  for (const auto& [name, nodes] : types) {
    // The entry holds the name, the number of ids and the byte offset, so it must be added before
    // the type's own bytes are. For Module {1, 5, 8} followed by Empty, the entries are 3 ids at 0
    // and 0 ids at 12.
    directory.push_back({name, nodes.size(), bytes->size()});
    for (std::uint32_t node : nodes) {
      for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<std::byte>((node >> shift) & 0xFF));
    }
  }
  // The span is taken only after the last byte is in, since a growing vector may move its storage
  // and leave an earlier span dangling. The shared pointer goes along with it to own the bytes.
  std::span<const std::byte> data(*bytes);
  return DiskTypeIndex("/graphs/g/type_indices.bin", bytes, data, std::move(directory));
}

// An unknown type and a type with an empty list both give {}, so tests that must tell them apart
// also ask `type_indices_contains` or `type_indices_get`.
Nodes nodes_of(const TypeIndices& index, std::string_view name) {
  auto view = type_indices_get(index, name);
  return view ? type_indices_view_to_vec(*view) : Nodes{};
}

TEST(TypeIndices, PushesInOrderAndGivesASingleLevel) {
  TypeIndices index;
  type_indices_push(index, "Function", 4);
  type_indices_push(index, "Function", 2);
  auto view = type_indices_get(index, "Function");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->kind, TypeIndexView::Kind::Single);
  // Push order is kept and not sorted; the list stays {4, 2}.
  EXPECT_EQ(type_indices_view_to_vec(*view), (Nodes{4, 2}));
  EXPECT_EQ(type_indices_view_len(*view), 2u);
  EXPECT_FALSE(type_indices_get(index, "Class"));
  EXPECT_FALSE(type_indices_contains(index, "Class"));
}

TEST(TypeIndices, AppendIntoASharedLevelAddsALevelAndLeavesTheCopyAlone) {
  TypeIndices original;
  for (std::uint32_t i = 0; i < 3; ++i) type_indices_push(original, "File", i);
  // The copy shares the level {0, 1, 2} with the original, so 9 has to land in a level of its own.
  TypeIndices copy = original;
  type_indices_push(copy, "File", 9);
  auto view = type_indices_get(copy, "File");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->kind, TypeIndexView::Kind::Levels);
  EXPECT_EQ(type_indices_view_to_vec(*view), (Nodes{0, 1, 2, 9}));
  EXPECT_EQ(nodes_of(original, "File"), (Nodes{0, 1, 2}));

  // Making the copy unique merges from its first solely held level on; the shared level stays shared.
  type_index_flatten_all(copy);
  EXPECT_EQ(type_indices_get(copy, "File")->levels.size(), 2u);
  EXPECT_EQ(nodes_of(copy, "File"), (Nodes{0, 1, 2, 9}));
}

TEST(TypeIndices, ABucketWith32SharedLevelsCollapsesOnTheNextAppend) {
  TypeIndices index;
  type_indices_push(index, "T", 0);
  std::vector<TypeIndices> holders;
  // Each round adds one level, because the holder just taken shares the newest one. After 31
  // rounds the first level has become 32.
  for (std::uint32_t i = 1; i < 32; ++i) {
    holders.push_back(index);  // shares every level, so the next append adds a level
    type_indices_push(index, "T", i);
  }
  // Without this last holder the newest level would be solely held, and the next append could go
  // into it instead of needing a 33rd level.
  holders.push_back(index);
  EXPECT_EQ(type_indices_get(index, "T")->levels.size(), 32u);
  type_indices_push(index, "T", 32);
  auto view = type_indices_get(index, "T");
  EXPECT_EQ(view->kind, TypeIndexView::Kind::Single);
  EXPECT_EQ(type_indices_view_len(*view), 33u);
  // The first holder was taken when the list was {0}; collapsing must build a new level and leave
  // the shared ones as they were.
  EXPECT_EQ(nodes_of(holders.front(), "T"), (Nodes{0}));
}

TEST(TypeIndices, DiskTypesAreReadInPlaceAndExtendedThroughAnOverlay) {
  TypeIndices index = new_two_map_record(make_disk({{"Module", {1, 5, 8}}, {"Empty", {}}}));
  EXPECT_EQ(type_indices_disk_base(index), "/graphs/g/type_indices.bin");
  EXPECT_TRUE(type_indices_contains(index, "Empty"));
  auto empty = type_indices_get(index, "Empty");
  // A stored type without ids still has a view, of length 0, which differs from the missing view
  // of an unknown type.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->kind, TypeIndexView::Kind::Disk);
  EXPECT_EQ(type_indices_view_len(*empty), 0u);

  type_indices_push(index, "Module", 11);
  auto view = type_indices_get(index, "Module");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->kind, TypeIndexView::Kind::DiskWithOverlay);
  EXPECT_EQ(type_indices_view_to_vec(*view), (Nodes{1, 5, 8, 11}));
  EXPECT_EQ(type_indices_view_len(*view), 4u);
  // The base path is reported while the index is just the opened file. After the append the file
  // no longer tells the whole content, so there is no path to give.
  EXPECT_FALSE(type_indices_disk_base(index));
}

TEST(TypeIndices, TakingADiskOnlyTypeHidesItForGood) {
  TypeIndices index = new_two_map_record(make_disk({{"Module", {1, 5}}, {"Class", {2}}}));
  // Nothing is handed back for a type held only on disk, yet the call still hides the type.
  EXPECT_FALSE(type_indices_take(index, "Module"));
  EXPECT_FALSE(type_indices_get(index, "Module"));
  EXPECT_FALSE(type_indices_contains(index, "Module"));
  EXPECT_EQ(type_indices_len(index), 1u);
  // The new list starts from nothing: the stored {1, 5} must not show up again beneath the 7.
  type_indices_push(index, "Module", 7);
  EXPECT_EQ(nodes_of(index, "Module"), (Nodes{7}));
  EXPECT_EQ(type_indices_len(index), 2u);
}

TEST(TypeIndices, LenCountsADiskTypeWithAnEntryOnce) {
  TypeIndices index = new_two_map_record(make_disk({{"A", {0}}, {"B", {1}}}));
  type_indices_remove_id(index, "A", 0);  // materialises A into `entries`
  type_indices_push(index, "C", 2);
  // A is both in the disk directory and in `entries`, B only on disk and C only in memory. Adding
  // up the two sides would give 4, so the overlap has to be taken off.
  EXPECT_EQ(type_indices_len(index), 3u);
  EXPECT_EQ(type_indices_type_names(index).size(), 3u);
  EXPECT_EQ(type_indices_entries(index).size(), 3u);
  EXPECT_EQ(nodes_of(index, "A"), Nodes{});
  // Removing a type's last node leaves the type known with an empty list; only a take makes it
  // disappear.
  EXPECT_TRUE(type_indices_contains(index, "A"));
}

TEST(TypeIndices, RemoveIdRemovesEveryOccurrence) {
  TypeIndices index;
  for (std::uint32_t node : {3u, 4u, 3u, 5u}) type_indices_push(index, "T", node);
  type_indices_remove_id(index, "T", 3);
  // The 3 sits at positions 0 and 2 of {3, 4, 3, 5}, and one call removes both.
  EXPECT_EQ(nodes_of(index, "T"), (Nodes{4, 5}));

  TypeIndices disk = new_two_map_record(make_disk({{"D", {1, 2, 3}}}));
  type_indices_push(disk, "D", 9);
  type_indices_remove_id(disk, "D", 9);  // fast path on the overlay; an emptied overlay goes away
  EXPECT_EQ(type_indices_get(disk, "D")->kind, TypeIndexView::Kind::Disk);
  // Node 2 is one of the stored ids, which an overlay edit cannot reach, so this goes past the
  // fast path.
  type_indices_remove_id(disk, "D", 2);
  EXPECT_EQ(nodes_of(disk, "D"), (Nodes{1, 3}));
}

// `expected` holds (position, node) pairs by ascending position, or none when the batch cannot be
// located in full; `after` is then the unchanged list.
struct RemoveIdsCase {
  const char* name;
  Nodes list;
  Nodes batch;
  std::optional<std::vector<std::pair<std::size_t, std::uint32_t>>> expected;
  Nodes after;
};

void PrintTo(const RemoveIdsCase& c, std::ostream* os) { *os << c.name; }

class RemoveIds : public ::testing::TestWithParam<RemoveIdsCase> {};

// Removal takes two calls: `type_indices_remove_ids` finds the positions and
// `type_indices_remove_ranges` takes them out. The positions hold only for the list as it was when
// they were found, so nothing may change it in between. In the "ascending" case the batch {9, 4}
// gives positions 1 and 3 of {1, 4, 6, 9}, which leaves {1, 6}.
TEST_P(RemoveIds, LocatesThenRemovesPositions) {
  const auto& c = GetParam();
  TypeIndices index;
  for (std::uint32_t node : c.list) type_indices_push(index, "T", node);
  auto pairs = type_indices_remove_ids(index, "T", c.batch);
  EXPECT_EQ(pairs, c.expected);
  if (pairs) type_indices_remove_ranges(index, "T", *pairs);
  EXPECT_EQ(nodes_of(index, "T"), c.after);
}

// The ascending part is 10, 12, 14 and so on; with a count of 100 it ends at 208, so a tail value
// of 1 or an inserted 3 is below all of it.
Nodes ascending_then(std::size_t count, std::initializer_list<std::uint32_t> tail) {
  Nodes out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(10 + 2 * i);
  out.insert(out.end(), tail);
  return out;
}

// 101 entries, ascending except for the 1 at position 100, as if a low id had been appended
// recently.
const Nodes kLong = ascending_then(100, {1});
Nodes long_after_removing(std::size_t position) {
  Nodes out = kLong;
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(position));
  return out;
}
// 3 sits at position 1 of an otherwise ascending list, far before the tail window of 2 x 1 + 64 positions.
Nodes far_out_of_order() {
  Nodes out = ascending_then(100, {});
  // The list has 101 entries, so a tail window of 66 positions starts at position 35 and does not
  // reach position 1.
  out.insert(out.begin() + 1, 3);
  return out;
}

// An empty batch gives an empty set of pairs, not none. One id that cannot be matched spoils the
// whole batch: 7 is not in the list, and a 2 asked for twice is there only once. An id out of
// order is found near the end of the list, but before the window it counts as not located even
// though the list holds it.
INSTANTIATE_TEST_SUITE_P(
    TypeIndices, RemoveIds,
    ::testing::Values(RemoveIdsCase{"ascending", {1, 4, 6, 9}, {9, 4}, {{{1, 4}, {3, 9}}}, {1, 6}},
                    RemoveIdsCase{"empty_batch", {1, 2}, {}, {{}}, {1, 2}},
                    RemoveIdsCase{"missing", {1, 2}, {7}, std::nullopt, {1, 2}},
                    RemoveIdsCase{"asked_twice", {1, 2}, {2, 2}, std::nullopt, {1, 2}},
                    RemoveIdsCase{"recent_out_of_order",
                                  kLong,
                                  {1, 10},
                                  {{{0, 10}, {100, 1}}},
                                  [] {
                                    // The later position goes first, so that taking out the 10 at
                                    // the front does not shift it.
                                    Nodes out = long_after_removing(100);
                                    out.erase(out.begin());
                                    return out;
                                  }()},
                    RemoveIdsCase{"before_the_window", far_out_of_order(), {3}, std::nullopt, far_out_of_order()}),
    test_support::CaseName{});

TEST(TypeIndices, RemoveIdsOfAnUnknownTypeIsNone) {
  TypeIndices index;
  const Nodes batch{1};
  EXPECT_FALSE(type_indices_remove_ids(index, "Nope", batch));
}

TEST(TypeIndices, FromEntriesReplacesEverythingAndDropsTheDisk) {
  TypeIndices index = new_two_map_record(make_disk({{"Old", {1}}}));
  TypeNameMap<TypeIndexLevel> lists;
  lists["New"] = {3, 4};
  // The whole index is replaced, so "Old" must be gone even though it was stored on disk, and the
  // disk base goes with it.
  type_indices_from_entries(index, std::move(lists));
  EXPECT_FALSE(type_indices_contains(index, "Old"));
  EXPECT_EQ(nodes_of(index, "New"), (Nodes{3, 4}));
  EXPECT_FALSE(type_indices_disk_base(index));
  EXPECT_EQ(type_indices_len(index), 1u);
}

TEST(TypeIndices, ADiskRangeBeyondTheDataIsAbsent) {
  auto bytes = std::make_shared<std::vector<std::byte>>(8);
  // The eight zero bytes hold two ids. "Big" claims three, which needs 12 bytes, so it has no view
  // and no entry, while its name still counts as contained. "Ok" fits exactly and reads as {0, 0}.
  DiskTypeIndex disk("p", bytes, std::span<const std::byte>(*bytes), {{"Big", 3, 0}, {"Ok", 2, 0}});
  TypeIndices index = new_two_map_record(std::move(disk));
  EXPECT_FALSE(type_indices_get(index, "Big"));
  EXPECT_TRUE(type_indices_contains(index, "Big"));
  EXPECT_EQ(type_indices_entries(index).size(), 1u);
  EXPECT_EQ(nodes_of(index, "Ok"), (Nodes{0, 0}));
}

// Every kind of view copies out the indices the iterator walks, in its order: the disk numbers (a trailing
// remainder of under four bytes is no index), then the single level or each level in turn.
TEST(TypeIndices, ViewToVecAgreesWithTheIteratorForEveryKind) {
  const Nodes single{9, 3, 7};
  std::vector<std::byte> disk;
  // The four bytes of the first id all differ, so reading them in the wrong order would give
  // another number.
  for (std::uint32_t node : {0x01020304u, 5u}) {
    for (int shift = 0; shift < 32; shift += 8) disk.push_back(static_cast<std::byte>((node >> shift) & 0xFF));
  }
  // A ninth byte: two whole ids and a remainder that must be ignored.
  disk.push_back(std::byte{0x7F});
  // The empty level in the middle checks that a walk goes on to the next level instead of ending
  // there.
  const std::vector<TypeIndexLevelRef> levels{std::make_shared<TypeIndexLevel>(Nodes{4, 1}),
                                              std::make_shared<TypeIndexLevel>(),
                                              std::make_shared<TypeIndexLevel>(Nodes{6})};
  struct Case {
    const char* name;
    TypeIndexView view;
    Nodes expected;
  };
  // Fills in the single list, the disk bytes and the levels whatever the kind, so code that reads
  // a part its kind does not use would show extra or wrong ids.
  const auto view_of = [&](TypeIndexView::Kind kind) {
    TypeIndexView view;
    view.kind = kind;
    view.single = single;
    view.disk = disk;
    view.levels = levels;
    return view;
  };
  const std::vector<Case> cases{
      {"single", view_of(TypeIndexView::Kind::Single), single},
      {"disk", view_of(TypeIndexView::Kind::Disk), {0x01020304u, 5}},
      {"levels", view_of(TypeIndexView::Kind::Levels), {4, 1, 6}},
      {"disk with overlay", view_of(TypeIndexView::Kind::DiskWithOverlay), {0x01020304u, 5, 4, 1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nodes walked;
    TypeScanCursor iter = type_indices_view_iter(c.view);
    while (auto node = iter.next()) walked.push_back(*node);
    EXPECT_EQ(walked, c.expected);
    EXPECT_EQ(type_indices_view_to_vec(c.view), c.expected);
  }
}

// The type's list is strictly ascending exactly when each index is above the one before it. A step may change
// the list after the answer was asked for (and kept), so the answer is checked after every step.
bool is_strictly_ascending(const Nodes& nodes) {
  // Looks for a neighbouring pair whose first id is not below its second. Equal ids count as a
  // break, so {1, 5, 5} is not ascending, while an empty list or a single id is.
  return std::adjacent_find(nodes.begin(), nodes.end(), std::greater_equal<>()) == nodes.end();
}

// Each step gets the index and a slot for a copy. The slot belongs to the test body, so a copy put
// there keeps sharing levels through the later steps.
struct OrderCase {
  const char* name;
  std::vector<std::function<void(TypeIndices&, std::optional<TypeIndices>&)>> steps;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class KnownOrder : public ::testing::TestWithParam<OrderCase> {};

// The bucket's own answer is compared with a fresh check of the whole list. "T" must have a view
// with a bucket after every step, so the steps have to keep the type present.
TEST_P(KnownOrder, AnswersAsACheckOfTheListWould) {
  TypeIndices index;
  std::optional<TypeIndices> copy;
  for (std::size_t step = 0; step < GetParam().steps.size(); ++step) {
    GetParam().steps[step](index, copy);
    const auto view = type_indices_get(index, "T");
    ASSERT_TRUE(view);
    ASSERT_NE(view->bucket, nullptr);
    EXPECT_EQ(view->bucket->strictly_ascending(), is_strictly_ascending(nodes_of(index, "T"))) << "after step " << step;
  }
}

// The list is captured by value in these step makers because the returned step outlives the
// maker's parameter.
auto push(Nodes nodes) {
  return [nodes](TypeIndices& index, std::optional<TypeIndices>&) {
    for (const std::uint32_t node : nodes) type_indices_push(index, "T", node);
  };
}
auto remove(std::uint32_t node) {
  return [node](TypeIndices& index, std::optional<TypeIndices>&) { type_indices_remove_id(index, "T", node); };
}
auto hold_copy() {
  return [](TypeIndices& index, std::optional<TypeIndices>& copy) { copy.emplace(index); };
}
// Assigns through the mutable reference, so the list changes without passing through an append or
// a removal that could keep track of its order.
auto replace_list(Nodes nodes) {
  return [nodes](TypeIndices& index, std::optional<TypeIndices>&) { type_indices_entry_mut(index, "T") = nodes; };
}
auto from_entries(Nodes nodes) {
  return [nodes](TypeIndices& index, std::optional<TypeIndices>&) {
    TypeNameMap<TypeIndexLevel> lists;
    lists.emplace("T", nodes);
    type_indices_from_entries(index, std::move(lists));
  };
}
// The ids may be given in any order but must all be located. A failed assertion here ends only
// this step, not the test that runs it.
auto remove_batch(Nodes nodes) {
  return [nodes](TypeIndices& index, std::optional<TypeIndices>&) {
    auto pairs = type_indices_remove_ids(index, "T", nodes);
    ASSERT_TRUE(pairs);
    type_indices_remove_ranges(index, "T", *pairs);
  };
}

// Order is a property of the whole list and not of the last append: {1, 5, 3} stays out of order
// when 7 follows, and becomes ordered again only once 3 is removed. In "batch_removal", {1, 6, 2,
// 8} loses the 2 and becomes ascending, then {8, 1} goes and {6} is left.
INSTANTIATE_TEST_SUITE_P(
    TypeIndices, KnownOrder,
    ::testing::Values(OrderCase{"appends_past_the_last", {push({1}), push({2, 5}), push({9})}},
                    OrderCase{"append_below_the_last", {push({1, 5}), push({3}), push({7})}},
                    OrderCase{"append_of_the_last_again", {push({1, 5}), push({5})}},
                    OrderCase{"removal_of_the_one_out_of_order", {push({1, 5, 3}), remove(3), push({6})}},
                    OrderCase{"removal_from_an_ascending_list", {push({1, 5, 8}), remove(5)}},
                    // Appends to a list a copy shares go to new levels; the order runs across them.
                    OrderCase{"append_past_a_shared_level", {push({0, 1, 2}), hold_copy(), push({9}), push({4})}},
                    OrderCase{"append_below_a_shared_level", {push({0, 1, 2}), hold_copy(), push({1})}},
                    OrderCase{"list_changed_in_place", {push({1, 2}), replace_list({4, 3}), replace_list({3, 4})}},
                    OrderCase{"list_built_from_entries", {push({1, 2}), from_entries({2, 1}), from_entries({1, 2})}},
                    OrderCase{"batch_removal", {push({1, 6, 2, 8}), remove_batch({2}), remove_batch({8, 1})}}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage::disk

namespace tessel::graph::storage::disk {
namespace {

// Keeps the level boundaries, so {1, 2} followed by {3} does not compare equal to a single level
// {1, 2, 3}.
std::vector<Nodes> levels_of(const TypeIndexBucket& bucket) {
  std::vector<Nodes> out;
  for (const auto& level : bucket.levels()) out.push_back(*level);
  return out;
}

// A bucket of two levels, {1, 2} and then `newest`, each solely held.
TypeIndexBucket two_levels(const Nodes& newest) {
  TypeIndexBucket bucket(Nodes{1, 2});
  {
    // Only the first append meets the shared level; the following ones go into the new level,
    // which nothing else holds. `sharing` must end with this block, or the older level would still
    // be shared on return.
    const TypeIndexBucket sharing = bucket;  // the shared tail makes the next append start a level
    for (std::uint32_t node : newest) bucket.append(node);
  }
  return bucket;
}

// `bucket` is a function and not a stored value, because a copy of a stored bucket would share its
// levels and the fast path would then decline.
struct FastRemoveCase {
  const char* name;
  std::function<TypeIndexBucket()> bucket;
  std::uint32_t node;
  bool removed;
  std::vector<Nodes> after;
};

class BucketFastRemove : public ::testing::TestWithParam<FastRemoveCase> {};

TEST_P(BucketFastRemove, EditsOnlyASolelyHeldNewestLevel) {
  TypeIndexBucket bucket = GetParam().bucket();
  EXPECT_EQ(bucket.try_fast_remove(GetParam().node), GetParam().removed);
  EXPECT_EQ(levels_of(bucket), GetParam().after);
}

// A false result does not mean the node is absent: 1 sits in the older level of {1, 2}, {3, 4} and
// is still not removed. A repeated node goes completely, so {3, 5, 3} becomes {5}. An emptied
// newest level is dropped if an older one remains, while an only level stays as an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BucketFastRemove,
    ::testing::Values(
        FastRemoveCase{"no_levels", [] { return TypeIndexBucket(); }, 1, false, {}},
        FastRemoveCase{"only_in_an_older_level", [] { return two_levels({3, 4}); }, 1, false, {{1, 2}, {3, 4}}},
        FastRemoveCase{"twice_in_the_newest_level", [] { return two_levels({3, 5, 3}); }, 3, true, {{1, 2}, {5}}},
        FastRemoveCase{"emptied_newest_level_goes", [] { return two_levels({3}); }, 3, true, {{1, 2}}},
        FastRemoveCase{"last_entry_of_the_only_level_stays_empty", [] { return TypeIndexBucket(Nodes{7}); }, 7, true, {{}}},
        FastRemoveCase{"absent_node", [] { return TypeIndexBucket(Nodes{7}); }, 8, false, {{7}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BucketFastRemove, ANewestLevelSharedWithACopyIsLeftToTheGeneralRemoval) {
  TypeIndexBucket bucket(Nodes{1, 2, 3});
  const TypeIndexBucket copy = bucket;
  // Node 2 is in the list, but editing the level in place would change the copy as well, so the
  // bucket declines and both keep {1, 2, 3}.
  EXPECT_FALSE(bucket.try_fast_remove(2));
  EXPECT_EQ(levels_of(bucket), (std::vector<Nodes>{{1, 2, 3}}));
  EXPECT_EQ(levels_of(copy), (std::vector<Nodes>{{1, 2, 3}}));
}


// The scans by type answer alike for every way the index holds a type's list: the walk, the copied list, the
// count, the lists of every type and, where the index can vouch for node order, the lists read in place.
struct ScanCase {
  const char* name;
  std::function<TypeIndices()> make;
  std::optional<Nodes> nodes;  // none: no list for "T"
  bool known;
  std::optional<std::vector<Nodes>> ascending;  // none: the order cannot be vouched for
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class TypeScans : public ::testing::TestWithParam<ScanCase> {};

Nodes walked(TypeScanCursor cursor) {
  Nodes out;
  while (const auto node = cursor.next()) out.push_back(*node);
  return out;
}

TEST_P(TypeScans, AgreeWithTheTypesList) {
  const ScanCase& c = GetParam();
  const TypeIndices index = c.make();
  const auto scan = scan_type(index, "T");
  // Both sides must agree on presence before either is dereferenced below.
  ASSERT_EQ(scan.has_value(), c.nodes.has_value());
  if (scan) {
    EXPECT_EQ(walked(*scan), *c.nodes);
  }
  EXPECT_EQ(type_nodes(index, "T"), c.nodes);
  EXPECT_EQ(type_node_count(index, "T"), c.nodes ? c.nodes->size() : 0u);
  EXPECT_EQ(type_is_known(index, "T"), c.known);
  const auto names = known_type_names(index);
  // Counting the occurrences also catches a name listed twice, which could happen to a type that
  // is both stored and held in memory.
  EXPECT_EQ(std::count(names.begin(), names.end(), "T"), c.known ? 1 : 0);

  std::optional<Nodes> scanned;
  for (const auto& [type, cursor] : type_scans(index))
    if (type == "T") scanned = walked(cursor);
  // A type without a list must be missing from the scans of all types, not appear there with an
  // empty walk.
  EXPECT_EQ(scanned, c.nodes);
  std::optional<std::size_t> counted;
  for (const auto& [type, count] : type_node_counts(index))
    if (type == "T") counted = count;
  EXPECT_EQ(counted, c.nodes ? std::optional<std::size_t>(c.nodes->size()) : std::nullopt);

  const auto runs = ascending_type_runs(index, "T");
  ASSERT_EQ(runs.has_value(), c.ascending.has_value());
  // Without runs there is nothing left to compare; the assertion above has already confirmed that
  // none were expected.
  if (!runs) return;
  std::vector<Nodes> copied;
  for (const auto run : *runs) copied.emplace_back(run.begin(), run.end());
  EXPECT_EQ(copied, *c.ascending);
}

// Works on its own copy of `index`. A caller that keeps the original alive therefore shares its
// levels, and the first append starts a new one. With no nodes the index is returned as given,
// without a "T".
TypeIndices pushed(const Nodes& nodes, TypeIndices index = {}) {
  for (const std::uint32_t node : nodes) type_indices_push(index, "T", node);
  return index;
}

// Runs follow the way the list is held: stored {2, 3} with 8 appended is read in place as {2, 3}
// and {8}. Appending 4 to stored {2, 5} breaks the order across the two parts, so there are no
// runs even though each part is ascending. A stored empty list gives no runs at all, not one empty
// run.
INSTANTIATE_TEST_SUITE_P(
    TypeIndices, TypeScans,
    ::testing::Values(
        ScanCase{"in memory, ascending", [] { return pushed({1, 4, 9}); }, Nodes{1, 4, 9}, true,
                 std::vector<Nodes>{{1, 4, 9}}},
        ScanCase{"in memory, out of order", [] { return pushed({4, 1}); }, Nodes{4, 1}, true, std::nullopt},
        ScanCase{"two levels after a copy",
                 [] {
                   // `original` lives until the result has been built, which is what puts the 5 in
                   // a second level.
                   const TypeIndices original = pushed({1, 2});
                   return pushed({5}, original);
                 },
                 Nodes{1, 2, 5}, true, std::vector<Nodes>{{1, 2}, {5}}},
        ScanCase{"stored only", [] { return new_two_map_record(make_disk({{"A", {0}}, {"T", {2, 3, 7}}})); },
                 Nodes{2, 3, 7}, true, std::vector<Nodes>{{2, 3, 7}}},
        ScanCase{"stored, appended above", [] { return pushed({8}, new_two_map_record(make_disk({{"T", {2, 3}}}))); },
                 Nodes{2, 3, 8}, true, std::vector<Nodes>{{2, 3}, {8}}},
        ScanCase{"stored, appended below", [] { return pushed({4}, new_two_map_record(make_disk({{"T", {2, 5}}}))); },
                 Nodes{2, 5, 4}, true, std::nullopt},
        ScanCase{"stored and empty", [] { return new_two_map_record(make_disk({{"T", {}}})); }, Nodes{}, true,
                 std::vector<Nodes>{}},
        ScanCase{"stored, then taken",
                 [] {
                   TypeIndices index = new_two_map_record(make_disk({{"T", {2, 3}}}));
                   // After the take the type is neither known nor listed, although its bytes are
                   // still in the disk data.
                   type_indices_take(index, "T");
                   return index;
                 },
                 std::nullopt, false, std::vector<Nodes>{}},
        ScanCase{"stored beyond the data",
                 [] {
                   // Four bytes hold one id while the entry claims three, so the list cannot be
                   // read, but the type's name remains known.
                   auto bytes = std::make_shared<std::vector<std::byte>>(4);
                   return new_two_map_record(
                       DiskTypeIndex("p", bytes, std::span<const std::byte>(*bytes), {{"T", 3, 0}}));
                 },
                 std::nullopt, true, std::vector<Nodes>{}},
        ScanCase{"unknown", [] { return pushed({}); }, std::nullopt, false, std::vector<Nodes>{}}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage::disk
