/*
 * Checks how an embedding store keeps its vectors, norms, id-to-slot map and search index in step
 * through writes, removals, undo, copies and refreshes. Vectors live in dense slots, and a change
 * tracker remembers how many slots the index covers and which of those were overwritten since.
 * Reads and refreshes use that record to bring the index up to date, while a change that moves or
 * removes a covered slot discards it. The last test drives the tracker alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "embedding_test_support.hpp"
#include "graph/embeddings/embedding_store.hpp"

namespace tessel::graph::embeddings {
namespace {

std::vector<float> vec(float a, float b) { return {a, b}; }

// Ids 10, 11 and 12 take slots 0, 1 and 2 in this order. Many tests rely on those slots and on the
// count of three.
EmbeddingStore three_slot_store() {
  EmbeddingStore store(2);
  store.set_embedding(10, vec(1, 0));
  store.set_embedding(11, vec(0, 1));
  store.set_embedding(12, vec(1, 1));
  return store;
}

TEST(EmbeddingStoreTest, SetAppendsThenOverwritesInPlace) {
  EmbeddingStore store(2);
  EXPECT_EQ(store.set_embedding(40, vec(3, 4)), 0u);
  EXPECT_EQ(store.set_embedding(7, vec(0, 0)), 1u);
  // Overwriting returns the old slot and must also replace the norm: 5 for (3, 4) becomes 10 for
  // (6, 8).
  EXPECT_EQ(store.set_embedding(40, vec(6, 8)), 0u);
  EXPECT_EQ(store.slot_count(), 2u);
  EXPECT_EQ(store.set_embedding(41, std::vector<float>{1, 2, 3}).error(),
            "a vector of 3 values does not fit a store of dimension 2");
  // Id 40 already has a slot, so this shows that the length check guards overwrites as well as
  // appends.
  EXPECT_EQ(store.set_embedding(40, std::vector<float>{1}).error(), "a vector of 1 values does not fit a store of dimension 2");
  EXPECT_EQ(store.slot_count(), 2u);
  const auto [v, norm] = store.vector_and_norm(40).value();
  EXPECT_EQ(std::vector<float>(v.begin(), v.end()), vec(6, 8));
  EXPECT_EQ(norm, 10.0f);
  EXPECT_EQ(store.vector_and_norm(7)->second, 0.0f);
  EXPECT_FALSE(store.vector_of(8));
  // A 64-bit id is its own key: its low 32 bits name another entity.
  EXPECT_FALSE(store.vector_of((std::uint64_t{1} << 32) | 40));
  EXPECT_EQ(store.validate(), std::nullopt);
}

TEST(EmbeddingStoreTest, OverwritesBelowCoveredAreDirtyAppendsAreCounted) {
  EmbeddingStore store = three_slot_store();
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Cosine, HnswParams{}, 1, 1));
  EXPECT_EQ(store.index_state(), IndexState::Online);
  store.set_embedding(11, vec(0, 2));
  store.set_embedding(13, vec(2, 1));
  store.set_embedding(14, vec(1, 2));
  EXPECT_EQ(store.tracker().dirty_count(), 1u);
  // The index covers three of five slots and one covered slot is dirty, so 1 + (5 - 3) = 3 changes
  // are pending. The refresh reports the same three.
  EXPECT_EQ(store.pending_count(), 3u);
  EXPECT_EQ(store.index_state(), IndexState::Stale);
  EXPECT_EQ(store.refresh_hnsw(), 3u);
  EXPECT_EQ(store.tracker().covered(), 5u);
  EXPECT_EQ(store.tracker().dirty_count(), 0u);
  EXPECT_EQ(store.index_topology()->node_count, 5u);
  EXPECT_EQ(store.index_state(), IndexState::Online);
  EXPECT_EQ(store.refresh_hnsw(), 0u);
}

TEST(EmbeddingStoreTest, AFailingRefreshStepDiscardsTheIndexAndReportsItsPosition) {
  EmbeddingStore store = three_slot_store();
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Cosine, HnswParams{}, 1, 1));
  HnswTopology broken = store.index_topology().value();
  broken.level_draws = 99;  // every incremental step refuses an index whose draws differ from its slots
  // Puts the altered topology back with a tracker covering its three slots, so the two appends
  // that follow are what the refresh has to process.
  store.restore_index(HnswIndex::from_topology(broken), SlotChangeTracker(3, 1000));
  store.set_embedding(13, vec(3, 1));
  store.set_embedding(14, vec(1, 3));
  // Two changes are pending and the first step already fails, so the result is 1. A successful
  // refresh would have returned 2.
  EXPECT_EQ(store.refresh_hnsw(), 1u);
  EXPECT_FALSE(store.has_index());
  // The changes were taken out of the tracker; only a new build brings an index back.
  EXPECT_EQ(store.index_state(), IndexState::None);
  EXPECT_FALSE(store.read_hnsw(true));
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Cosine, HnswParams{}, 1, 1));
  // The new build takes in all five slots, including the two whose refresh failed.
  EXPECT_EQ(store.index_topology()->node_count, 5u);
}

TEST(EmbeddingStoreTest, RefreshWithoutIndexKeepsThePendingChanges) {
  EmbeddingStore store = three_slot_store();
  store.tracker().reset_covering(3);
  store.set_embedding(10, vec(2, 2));
  // Zero here means that no step ran, not that nothing was pending. Without an index the tracker
  // must keep slot 0 marked.
  EXPECT_EQ(store.refresh_hnsw(), 0u);
  EXPECT_EQ(store.tracker().dirty_count(), 1u);
}

TEST(EmbeddingStoreTest, ReadAccessRefreshesUpToTheLimitAndNeverInReadOnlyMode) {
  struct Case {
    std::string name;
    std::size_t appended;
    bool refresh_allowed;
    bool answers;
  };
  // With a limit of 4, four pending changes are still refreshed during the read and five are not.
  // If refreshing is not allowed, a single pending change is enough to get no answer, while an
  // up-to-date index answers anyway.
  for (const Case& c : {Case{"at_limit", 4, true, true}, Case{"above_limit", 5, true, false},
                        Case{"read_only", 1, false, false}, Case{"nothing_pending", 0, false, true}}) {
    EmbeddingStore store = three_slot_store();
    ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Euclidean, HnswParams{}, 1, 1));
    store.tracker().set_auto_refresh_limit(4);
    for (std::size_t i = 0; i < c.appended; ++i) store.set_embedding(100 + i, vec(static_cast<float>(i), 1));
    EXPECT_EQ(store.read_hnsw(c.refresh_allowed).has_value(), c.answers) << c.name;
    // Declining to answer must not discard the index; an explicit refresh can still bring it up to
    // date.
    EXPECT_EQ(store.has_index(), true) << c.name;
  }
  EmbeddingStore empty(2);
  EXPECT_FALSE(empty.read_hnsw(true));
  EXPECT_EQ(empty.validate(), std::nullopt);
}

TEST(EmbeddingStoreTest, RemovalMovesTheLastSlotIntoTheHoleAndDiscardsTheIndex) {
  EmbeddingStore store(2);
  for (std::uint64_t id = 0; id < 5; ++id) store.set_embedding(id, vec(static_cast<float>(id), 1));
  store.set_source_hash(2, 99);
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Cosine, HnswParams{}, 1, 1));
  store.tracker().set_auto_refresh_limit(7);
  // Removing an unknown id changes nothing, so the index stays.
  EXPECT_FALSE(store.remove_embedding(42));
  EXPECT_TRUE(store.has_index());
  const auto removed = store.remove_embedding(2).value();
  EXPECT_EQ(removed.slot, 2u);
  EXPECT_EQ(removed.source_hash, 99u);
  EXPECT_EQ(removed.vector, vec(2, 1));
  // Five ids fill slots 0 to 4. Removing slot 2 moves the last one, id 4, into the hole, so its
  // vector and norm must move with it: sqrt(4 * 4 + 1 * 1) = sqrt(17).
  EXPECT_EQ(store.slot_of(4), 2u);
  EXPECT_EQ(std::vector<float>(store.vector_of(4)->begin(), store.vector_of(4)->end()), vec(4, 1));
  EXPECT_EQ(store.vector_and_norm(4)->second, std::sqrt(17.0f));
  // Index lists name slots, and slot 2 now holds a different vector, so the old index cannot be
  // kept. Coverage falls back to 0, but the refresh limit is a setting and survives.
  EXPECT_FALSE(store.has_index());
  EXPECT_EQ(store.tracker().covered(), 0u);
  EXPECT_EQ(store.tracker().auto_refresh_limit(), 7u);
  EXPECT_EQ(store.validate(), std::nullopt);
}

TEST(EmbeddingStoreTest, UndoKeepsTheIndexOnlyWhenItNeverCoveredTheSlot) {
  EmbeddingStore store = three_slot_store();
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Cosine, HnswParams{}, 1, 1));
  store.set_embedding(20, vec(5, 5));
  // Id 20 took slot 3, beyond the three covered slots. Dropping it leaves no trace in the index,
  // which is online again with nothing pending.
  store.undo_set_embedding(20);
  EXPECT_EQ(store.slot_count(), 3u);
  EXPECT_TRUE(store.has_index());
  EXPECT_EQ(store.index_state(), IndexState::Online);
  store.undo_set_embedding(12);  // the last slot, covered by the index
  EXPECT_FALSE(store.has_index());
  EXPECT_EQ(store.tracker().covered(), 0u);
  // Ids 10 and 11 remain in slots 0 and 1. Taking out slot 0 moves id 11 into it.
  store.undo_set_embedding(10);  // not the last slot: the general removal
  EXPECT_EQ(store.slot_of(11), 0u);
  EXPECT_EQ(store.validate(), std::nullopt);
}

TEST(EmbeddingStoreTest, NormsRebuildToWhatSetStoredAndStopAtTheFirstNonFiniteCoordinate) {
  EmbeddingStore store = three_slot_store();
  const std::vector<float> before(store.norms().begin(), store.norms().end());
  store.refresh_norms();
  EXPECT_EQ(std::vector<float>(store.norms().begin(), store.norms().end()), before);
  auto loaded = EmbeddingStore::from_parts(4, {1, 2, 3, 4, 1, 2, 3, std::nanf("")}, {5, 6}, std::nullopt, std::nullopt);
  ASSERT_TRUE(loaded);
  const auto bad = loaded->recompute_norms();
  ASSERT_FALSE(bad);
  // The error gives the position in the flat data, not the slot: slot 1, coordinate 3 at dimension
  // 4 is 1 * 4 + 3 = 7. The value needs isnan because NaN does not compare equal to itself.
  EXPECT_EQ(bad.error().first, 7u);
  EXPECT_TRUE(std::isnan(bad.error().second));
}

// The two faults surface at different points. from_parts accepts three floats for one slot of
// dimension 2, and validate reports the mismatch; a repeated id is refused by from_parts itself,
// with the id as the error.
TEST(EmbeddingStoreTest, ValidateNamesTheFirstBrokenInvariant) {
  EXPECT_EQ(EmbeddingStore::from_parts(2, {1, 2, 3}, {1}, std::nullopt, std::nullopt)->validate(),
            "embedding data cardinality does not match its slot count");
  EXPECT_EQ(EmbeddingStore::from_parts(2, {1, 2, 3, 4}, {8, 8}, std::nullopt, std::nullopt).error(), 8u);
}

struct BuildRefusal {
  std::string name;
  VectorMetric metric;
  std::size_t dimension;
  HnswParams params;
  std::string message;
};
void PrintTo(const BuildRefusal& c, std::ostream* os) { *os << c.name; }

class BuildRefusalTest : public ::testing::TestWithParam<BuildRefusal> {};

TEST_P(BuildRefusalTest, RefusesBeforeTouchingTheStore) {
  const BuildRefusal& c = GetParam();
  EmbeddingStore store = EmbeddingStore::with_metric(c.dimension, "cosine");
  // The other cases have dimension 0, where a two-value vector would not fit.
  if (c.dimension == 2) store.set_embedding(1, vec(1, 2));
  const auto built = build_store_hnsw_index(store, c.metric, c.params, 5, 1);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), c.message);
  EXPECT_FALSE(store.has_index());
}

// The first case also has a zero dimension and bad parameters, so its message proves that the
// metric is checked first. In the last case 2^63 still fits a 64-bit size but twice that does not,
// so the degree bound must be tested before it is used.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BuildRefusalTest,
    ::testing::Values(
        BuildRefusal{"poincare_first", VectorMetric::Poincare, 0, HnswParams{1, 0, 0},
                     "HNSW does not support the Poincaré metric; it stays on the exact (brute-force) path."},
        BuildRefusal{"dimension_zero", VectorMetric::Cosine, 0, HnswParams{},
                     "HNSW index construction requires a non-zero embedding dimension"},
        BuildRefusal{"m_one", VectorMetric::Cosine, 2, HnswParams{1, 200, 64},
                     "HNSW tuning parameters are outside their valid range"},
        BuildRefusal{"ef_zero", VectorMetric::Euclidean, 2, HnswParams{16, 0, 64},
                     "HNSW tuning parameters are outside their valid range"},
        BuildRefusal{"degree_overflow", VectorMetric::DotProduct, 2, HnswParams{std::size_t{1} << 63, 1, 1},
                     "HNSW layer-zero degree bound overflows usize"}),
    [](const auto& info) { return info.param.name; });

TEST(EmbeddingStoreTest, SmallestParametersBuildAndShortNormListsAreRebuilt) {
  auto store = EmbeddingStore::from_parts(2, {1, 0, 0, 1, 1, 1}, {1, 2, 3}, std::string("euclidean"), std::nullopt);
  ASSERT_TRUE(store);
  // from_parts leaves the norms empty. The build has to fill them, one for each of the three
  // slots, before the index is of use.
  EXPECT_TRUE(store->norms().empty());
  ASSERT_TRUE(build_store_hnsw_index(*store, VectorMetric::Euclidean, HnswParams{2, 1, 1}, 5, 1));
  EXPECT_EQ(store->norms().size(), 3u);
  EXPECT_EQ(store->pending_count(), 0u);
  EXPECT_EQ(store->refresh_hnsw(), 0u);
}

TEST(EmbeddingStoreTest, CopiesAreIndependent) {
  EmbeddingStore store = three_slot_store();
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Cosine, HnswParams{}, 1, 1));
  EmbeddingStore copy = store;
  // The copy overwrites one slot and then loses its index through the removal. The original must
  // keep its index, its norm of 1 for id 10 and a tracker with nothing pending.
  copy.set_embedding(10, vec(9, 9));
  copy.remove_embedding(11);
  EXPECT_TRUE(store.has_index());
  EXPECT_EQ(store.vector_and_norm(10)->second, 1.0f);
  EXPECT_EQ(store.pending_count(), 0u);
}

TEST(SlotChangeTrackerTest, MarksOnlyCoveredSlotsAndTakeNeverLowersCovered) {
  SlotChangeTracker tracker(5, 1000);
  // Slot 7 lies beyond the five covered slots and is not marked, since it already counts as an
  // append. Slot 2 is marked twice but counted once, so with eight slots 1 + (8 - 5) = 4 are
  // pending.
  tracker.mark_dirty(7);
  tracker.mark_dirty(2);
  tracker.mark_dirty(2);
  EXPECT_EQ(tracker.dirty_count(), 1u);
  EXPECT_EQ(tracker.pending_count(8), 4u);
  tracker.mark_dirty(4);
  tracker.mark_dirty(0);
  EXPECT_EQ(tracker.snapshot().dirty, (std::vector<std::uint32_t>{0, 2, 4}));
  // Three slots are fewer than the five covered, yet coverage stays at 5. The batch hands over the
  // dirty slots and clears them, so the next take finds nothing.
  const auto batch = tracker.take(3);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->dirty.size(), 3u);
  EXPECT_EQ(batch->new_covered, 5u);
  EXPECT_EQ(tracker.covered(), 5u);
  EXPECT_FALSE(tracker.take(5));
  // From here on the tracker also records the slots it hands out: growing from 5 to 8 lists slots
  // 5, 6 and 7.
  tracker.enable_delta();
  const auto grown = tracker.take(8);
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->old_covered, 5u);
  EXPECT_EQ(grown->new_covered, 8u);
  EXPECT_EQ(tracker.delta_slots(), (std::vector<std::uint32_t>{5, 6, 7}));
  EXPECT_EQ(tracker.pending_count(8), 0u);
}

}  // namespace
}  // namespace tessel::graph::embeddings
