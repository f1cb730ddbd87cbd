#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "embedding_test_support.hpp"
#include "graph/embeddings/hnsw_index.hpp"

namespace tessel::graph::embeddings {
namespace {

using testing::clustered_vectors;
using testing::norms_of;

const HnswParams kDefaults{};

// Every list of a slot holds at most its layer's bound, never the slot itself and no slot twice.
void expect_lists_well_formed(const HnswIndex& index, std::uint32_t s) {
  for (std::size_t layer = 0; layer <= index.level_of(s); ++layer) {
    const auto list = index.neighbours(s, layer);
    EXPECT_LE(list.size(), layer == 0 ? 2 * kDefaults.m : kDefaults.m) << s;
    EXPECT_EQ(std::find(list.begin(), list.end(), s), list.end()) << s;
    std::vector<std::uint32_t> sorted(list.begin(), list.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << s;
  }
}

TEST(HnswIndexTest, EmptyBuildsAcceptAFirstInsertAsEntryPoint) {
  struct Case {
    std::vector<float> data;
    std::size_t dimension;
  };
  for (const Case& c : {Case{{}, 2}, Case{{1.0f, 2.0f}, 0}, Case{{1.0f}, 2}}) {
    HnswIndex index = HnswIndex::build(c.data, {}, c.dimension, VectorMetric::Cosine, kDefaults, 7);
    EXPECT_EQ(index.node_count(), 0u);
    EXPECT_FALSE(index.entry_point());
    EXPECT_TRUE(index.search(std::vector<float>{1, 2}, 1, 3, std::nullopt, c.data, {}).empty());
  }
  HnswIndex index = HnswIndex::build({}, {}, 2, VectorMetric::Cosine, kDefaults, 7);
  const std::vector<float> data{3.0f, 4.0f};
  const std::vector<float> norms{5.0f};
  ASSERT_TRUE(index.incremental_insert(0, data, norms, 2));
  EXPECT_EQ(index.entry_point(), 0u);
  EXPECT_EQ(index.max_level(), HnswIndex::draw_level(7, 0, kDefaults.m));
}

TEST(HnswIndexTest, OneWorkerBuildsAreIdenticalAndIncrementalInsertsDrawTheBuildsLevels) {
  const std::vector<float> data = clustered_vectors(300, 8, 5, 11);
  const std::vector<float> norms = norms_of(data, 8);
  const HnswIndex a = HnswIndex::build(data, norms, 8, VectorMetric::Euclidean, kDefaults, 42, 1);
  const HnswIndex b = HnswIndex::build(data, norms, 8, VectorMetric::Euclidean, kDefaults, 42, 1);
  EXPECT_EQ(a.topology().levels, b.topology().levels);
  EXPECT_EQ(a.topology().layers, b.topology().layers);
  EXPECT_EQ(a.entry_point(), b.entry_point());

  const std::size_t head = 200;
  HnswIndex grown = HnswIndex::build(std::span(data).first(head * 8), std::span(norms).first(head), 8,
                                     VectorMetric::Euclidean, kDefaults, 42, 1);
  for (std::uint32_t s = head; s < 300; ++s) {
    ASSERT_TRUE(grown.incremental_insert(s, data, norms, 8)) << s;
    EXPECT_EQ(grown.level_of(s), a.level_of(s));
  }
  for (std::uint32_t s = 0; s < 300; ++s) expect_lists_well_formed(grown, s);
}

// The slots a walk along layer-0 links from the entry point does not reach.
std::size_t unreached_on_layer_zero(const HnswIndex& index) {
  if (!index.entry_point()) return index.node_count();
  std::vector<bool> reached(index.node_count(), false);
  std::vector<std::uint32_t> frontier{*index.entry_point()};
  reached[*index.entry_point()] = true;
  while (!frontier.empty()) {
    const std::uint32_t s = frontier.back();
    frontier.pop_back();
    for (std::uint32_t n : index.neighbours(s, 0)) {
      if (!reached[n]) {
        reached[n] = true;
        frontier.push_back(n);
      }
    }
  }
  return static_cast<std::size_t>(std::count(reached.begin(), reached.end(), false));
}

// The slots that a filtered search for a slot's own vector, admitting only that slot, does not find (a search
// that gives up on its budget counts as a miss).
std::size_t missed_by_a_filter_admitting_only_it(const HnswIndex& index, std::span<const float> data,
                                                 std::span<const float> norms, std::size_t dimension) {
  std::size_t missed = 0;
  for (std::uint32_t s = 0; s < index.node_count(); ++s) {
    const auto only = [s](std::uint32_t slot, float) { return slot == s; };
    const auto found = index.search_filtered(data.subspan(s * dimension, dimension), norms[s], 1, std::nullopt, data,
                                             norms, only, index.node_count());
    missed += !found || found->size() != 1 || found->front().first != s;
  }
  return missed;
}

struct ReachCase {
  std::string name;
  VectorMetric metric;
  unsigned threads;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class ReachabilityTest : public ::testing::TestWithParam<ReachCase> {};

// Whatever the metric and however the workers interleave, every slot stays reachable from the entry point on
// layer 0, so a filtered search that admits a single slot finds it. Under the dot product the short vectors
// lose their in-links to the long ones as lists are pruned, and a third of them used to be left out.
TEST_P(ReachabilityTest, EverySlotIsReachableOnLayerZeroAndFoundByAFilterAdmittingOnlyIt) {
  const ReachCase& c = GetParam();
  constexpr std::size_t kCount = 2000, kDim = 8;
  const std::vector<float> data = clustered_vectors(kCount, kDim, 10, 23);
  const std::vector<float> norms = norms_of(data, kDim);
  const HnswIndex index = HnswIndex::build(data, norms, kDim, c.metric, kDefaults, 5, c.threads);
  ASSERT_EQ(index.node_count(), kCount);
  ASSERT_TRUE(index.entry_point());
  EXPECT_EQ(index.level_of(*index.entry_point()), index.max_level());
  for (std::uint32_t s = 0; s < kCount; ++s) {
    EXPECT_EQ(index.level_of(s), HnswIndex::draw_level(5, s, kDefaults.m));
    expect_lists_well_formed(index, s);
  }
  EXPECT_EQ(unreached_on_layer_zero(index), 0u);
  EXPECT_EQ(missed_by_a_filter_admitting_only_it(index, data, norms, kDim), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ReachabilityTest,
    ::testing::Values(ReachCase{"cosine_one_worker", VectorMetric::Cosine, 1},
                      ReachCase{"cosine_four_workers", VectorMetric::Cosine, 4},
                      ReachCase{"dot_one_worker", VectorMetric::DotProduct, 1},
                      ReachCase{"dot_four_workers", VectorMetric::DotProduct, 4},
                      ReachCase{"euclidean_one_worker", VectorMetric::Euclidean, 1},
                      ReachCase{"euclidean_four_workers", VectorMetric::Euclidean, 4}),
    [](const auto& info) { return info.param.name; });

// Twenty clusters far apart, each spread along four directions of 32. On the upper layers nearly every link
// joins two clusters; a walk that moved only to a nearer slot stopped in a cluster whose links all led to
// clusters no nearer the query, and layer 0, whose links seldom leave a cluster, then never saw the query's
// own: 18 of 200 queries came back without their nearest slot, plain and filtered alike.
class SeparatedClustersTest : public ::testing::TestWithParam<VectorMetric> {};

TEST_P(SeparatedClustersTest, EveryQueryFindsItsNearestSlot) {
  constexpr std::size_t kCount = 5000, kDim = 32, kClusters = 20, kSpan = 4, kQueries = 200;
  const std::vector<float> data = testing::spanned_clusters(kCount, kDim, kClusters, kSpan, 0.15f, 7, 1);
  const std::vector<float> queries = testing::spanned_clusters(kQueries, kDim, kClusters, kSpan, 0.15f, 7, 2);
  const std::vector<float> norms = norms_of(data, kDim);
  HnswParams params;
  params.m = 4;
  const HnswIndex index = HnswIndex::build(data, norms, kDim, GetParam(), params, 3, 1);
  const VectorView view{data, norms, kDim, GetParam()};
  const auto any = [](std::uint32_t, float) { return true; };
  std::size_t missed = 0, missed_filtered = 0;
  for (std::size_t q = 0; q < kQueries; ++q) {
    const auto query = std::span(queries).subspan(q * kDim, kDim);
    const float qn = l2_norm(query);
    std::uint32_t nearest = 0;
    for (std::uint32_t s = 1; s < kCount; ++s) {
      if (view.distance(query, qn, view.vector(s), norms[s]) < view.distance(query, qn, view.vector(nearest), norms[nearest])) {
        nearest = s;
      }
    }
    const auto plain = index.search(query, qn, 1, std::nullopt, data, norms);
    missed += plain.size() != 1 || plain[0].first != nearest;
    const auto filtered = index.search_filtered(query, qn, 1, std::nullopt, data, norms, any, kCount);
    missed_filtered += !filtered || filtered->size() != 1 || filtered->front().first != nearest;
  }
  EXPECT_EQ(missed, 0u);
  EXPECT_EQ(missed_filtered, 0u);
}

INSTANTIATE_TEST_SUITE_P(Metrics, SeparatedClustersTest,
                         ::testing::Values(VectorMetric::Cosine, VectorMetric::DotProduct, VectorMetric::Euclidean),
                         [](const auto& info) { return std::string(vector_metric_name(info.param)); });

// Inserted one at a time after a small build, every slot stays reachable on layer 0 after every insert.
// Pruning a full list drops one member, which may be its last in-link; under the dot product the short vectors
// lost theirs to the long ones and were left out of every search from then on.
class InsertReachabilityTest : public ::testing::TestWithParam<VectorMetric> {};

TEST_P(InsertReachabilityTest, EveryInsertLeavesEverySlotReachable) {
  constexpr std::size_t kCount = 1500, kHead = 100, kDim = 8;
  const std::vector<float> data = clustered_vectors(kCount, kDim, 10, 23);
  const std::vector<float> norms = norms_of(data, kDim);
  HnswIndex index = HnswIndex::build(std::span(data).first(kHead * kDim), std::span(norms).first(kHead), kDim,
                                     GetParam(), kDefaults, 5, 1);
  ASSERT_EQ(unreached_on_layer_zero(index), 0u);
  std::size_t first_bad = kCount;
  for (std::uint32_t s = kHead; s < kCount; ++s) {
    ASSERT_TRUE(index.incremental_insert(s, std::span(data).first((s + 1) * kDim), std::span(norms).first(s + 1), kDim));
    if (first_bad == kCount && unreached_on_layer_zero(index) != 0) first_bad = s;
  }
  EXPECT_EQ(first_bad, kCount) << "first insert leaving a slot unreached: " << first_bad;
  EXPECT_EQ(unreached_on_layer_zero(index), 0u);
  for (std::uint32_t s = 0; s < kCount; ++s) expect_lists_well_formed(index, s);
}

INSTANTIATE_TEST_SUITE_P(Metrics, InsertReachabilityTest,
                         ::testing::Values(VectorMetric::Cosine, VectorMetric::DotProduct, VectorMetric::Euclidean),
                         [](const auto& info) { return std::string(vector_metric_name(info.param)); });

// Random slots given new vectors one after another and relinked, every slot reachable on layer 0 after each.
// A relink replaces the slot's old list outright, so a member that only it linked to is cut off unless the
// relink links it again; the new vectors come from other clusters, so the old members are seldom among the new
// neighbours.
class RelinkReachabilityTest : public ::testing::TestWithParam<VectorMetric> {};

TEST_P(RelinkReachabilityTest, EveryRelinkLeavesEverySlotReachable) {
  constexpr std::size_t kCount = 1000, kDim = 8, kRelinks = 1500;
  std::vector<float> data = clustered_vectors(kCount, kDim, 10, 23);
  const std::vector<float> fresh = clustered_vectors(kRelinks, kDim, 10, 31);
  std::vector<float> norms = norms_of(data, kDim);
  const std::vector<float> fresh_norms = norms_of(fresh, kDim);
  HnswIndex index = HnswIndex::build(data, norms, kDim, GetParam(), kDefaults, 5, 1);
  ASSERT_EQ(unreached_on_layer_zero(index), 0u);
  std::mt19937_64 pick(17);
  std::size_t first_bad = kRelinks;
  for (std::size_t i = 0; i < kRelinks; ++i) {
    const auto s = static_cast<std::uint32_t>(pick() % kCount);
    std::copy_n(fresh.begin() + static_cast<std::ptrdiff_t>(i * kDim), kDim,
                data.begin() + static_cast<std::ptrdiff_t>(s * kDim));
    norms[s] = fresh_norms[i];
    ASSERT_TRUE(index.relink(s, data, norms, kDim)) << i;
    if (first_bad == kRelinks && unreached_on_layer_zero(index) != 0) first_bad = i;
  }
  EXPECT_EQ(first_bad, kRelinks) << "first relink leaving a slot unreached: " << first_bad;
  EXPECT_EQ(unreached_on_layer_zero(index), 0u);
  for (std::uint32_t s = 0; s < kCount; ++s) expect_lists_well_formed(index, s);
  EXPECT_EQ(missed_by_a_filter_admitting_only_it(index, data, norms, kDim), 0u);
}

INSTANTIATE_TEST_SUITE_P(Metrics, RelinkReachabilityTest,
                         ::testing::Values(VectorMetric::Cosine, VectorMetric::DotProduct, VectorMetric::Euclidean),
                         [](const auto& info) { return std::string(vector_metric_name(info.param)); });

TEST(HnswIndexTest, SearchOrdersByDistanceAndHonoursKAndEf) {
  const std::vector<float> data{1, 0, 0, 1, 1, 1, 0, 0};
  const std::vector<float> norms = norms_of(data, 2);
  // One worker: equal distances (slots 1 and 3 are both at distance 1) keep the order the search met them in,
  // which a parallel build leaves to the workers' timing.
  const HnswIndex cosine = HnswIndex::build(data, norms, 2, VectorMetric::Cosine, kDefaults, 3, 1);
  const std::vector<float> q{1, 0};
  const auto all = cosine.search(q, 1.0f, 10, 1, data, norms);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].first, 0u);
  EXPECT_NEAR(all[0].second, 0.0f, 1e-6f);
  EXPECT_EQ(all[3].first, 3u);
  EXPECT_EQ(all[3].second, 1.0f);  // the stored zero vector is at distance 1 from every query
  EXPECT_TRUE(cosine.search(q, 1.0f, 0, std::nullopt, data, norms).empty());

  const HnswIndex dot = HnswIndex::build(data, norms, 2, VectorMetric::DotProduct, kDefaults, 3, 1);
  const auto by_product = dot.search(std::vector<float>{1, 1}, 1.4142f, 1, std::nullopt, data, norms);
  ASSERT_EQ(by_product.size(), 1u);
  EXPECT_EQ(by_product[0].first, 2u);
  EXPECT_EQ(by_product[0].second, -2.0f);
}

TEST(HnswIndexTest, FilteredSearchKeepsAcceptedSlotsAndGivesUpPastItsBudget) {
  const std::vector<float> data = clustered_vectors(500, 8, 4, 5);
  const std::vector<float> norms = norms_of(data, 8);
  const HnswIndex index = HnswIndex::build(data, norms, 8, VectorMetric::Euclidean, kDefaults, 9, 1);
  const auto q = std::span(data).first(8);
  const auto even = index.search_filtered(q, norms[0], 5, std::nullopt, data, norms,
                                          [](std::uint32_t s, float) { return s % 2 == 0; }, 100000);
  ASSERT_TRUE(even);
  ASSERT_EQ(even->size(), 5u);
  for (const auto& [slot, d] : *even) EXPECT_EQ(slot % 2, 0u);
  EXPECT_TRUE(std::is_sorted(even->begin(), even->end(), [](auto& a, auto& b) { return a.second < b.second; }));
  const auto none = [](std::uint32_t, float) { return false; };
  const auto rejected = index.search_filtered(q, norms[0], 5, std::nullopt, data, norms, none, 100000);
  ASSERT_TRUE(rejected);
  EXPECT_TRUE(rejected->empty());
  EXPECT_FALSE(index.search_filtered(q, norms[0], 5, std::nullopt, data, norms, none, 10));
}

struct StepCase {
  std::string name;
  bool insert;
  std::uint32_t slot;
  std::size_t floats;  // of a dimension-2 buffer
  std::size_t norms;
  std::size_t dimension;
  std::string message;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class IncrementalStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(IncrementalStepTest, RefusesWithItsMessageAndChangesNothing) {
  const StepCase& c = GetParam();
  const std::vector<float> base = clustered_vectors(4, 2, 2, 1);
  HnswIndex index = HnswIndex::build(base, norms_of(base, 2), 2, VectorMetric::Cosine, kDefaults, 1, 1);
  const HnswTopology before = index.topology();
  const std::vector<float> data(c.floats, 0.5f);
  const std::vector<float> norms(c.norms, 0.7f);
  const auto result = c.insert ? index.incremental_insert(c.slot, data, norms, c.dimension)
                               : index.relink(c.slot, data, norms, c.dimension);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), c.message);
  EXPECT_EQ(index.topology().layers, before.layers);
  EXPECT_EQ(index.node_count(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, IncrementalStepTest,
    ::testing::Values(
        StepCase{"insert_dimension", true, 4, 10, 5, 3, "dimension mismatch on incremental insert"},
        StepCase{"insert_gap", true, 5, 12, 6, 2, "incremental insert slot must be the next contiguous slot"},
        StepCase{"insert_partial", true, 4, 11, 5, 2, "incremental insert vector buffer has a partial vector"},
        StepCase{"insert_norms", true, 4, 10, 4, 2, "incremental insert vector and norm cardinalities differ"},
        StepCase{"insert_uncovered", true, 4, 8, 4, 2, "incremental insert buffers do not contain the new slot"},
        StepCase{"relink_dimension", false, 1, 8, 4, 3, "dimension mismatch on relink"},
        StepCase{"relink_outside", false, 4, 10, 5, 2, "relink slot is outside the topology"},
        StepCase{"relink_partial", false, 1, 9, 4, 2, "relink vector buffer has a partial vector"},
        StepCase{"relink_norms", false, 1, 8, 3, 2, "relink vector and norm cardinalities differ"},
        StepCase{"relink_uncovered", false, 1, 6, 3, 2, "relink buffers do not cover the topology"}),
    [](const auto& info) { return info.param.name; });

TEST(HnswIndexTest, InconsistentTopologiesRefuseEveryIncrementalStep) {
  const std::vector<float> base = clustered_vectors(4, 2, 2, 1);
  const std::vector<float> norms = norms_of(base, 2);
  HnswTopology t = HnswIndex::build(base, norms, 2, VectorMetric::Cosine, kDefaults, 1, 1).topology();
  HnswTopology draws = t;
  draws.level_draws = 3;
  HnswIndex bad = HnswIndex::from_topology(draws);
  EXPECT_EQ(bad.relink(0, base, norms, 2).error(), "HNSW incremental topology cardinalities are inconsistent");
  HnswTopology params = t;
  params.params.m = 1;
  EXPECT_EQ(HnswIndex::from_topology(params).relink(0, base, norms, 2).error(),
            "HNSW tuning parameters are outside their valid range");
  HnswTopology entry = t;
  entry.entry_point = 9;
  EXPECT_EQ(HnswIndex::from_topology(entry).relink(0, base, norms, 2).error(),
            "HNSW incremental entry-point state is inconsistent");
  HnswTopology top = t;
  top.max_level = t.max_level + 1;
  EXPECT_EQ(HnswIndex::from_topology(top).relink(0, base, norms, 2).error(),
            "HNSW entry point does not participate in the maximum layer");
}

// Recall of the top 10 against an exact scan on clustered data, with the default settings, one worker and a
// fixed seed so the figure is the same on every machine.
class RecallTest : public ::testing::TestWithParam<VectorMetric> {};

TEST_P(RecallTest, TopTenRecallStaysAboveTheFloor) {
  constexpr std::size_t kCount = 3000, kDim = 32, kQueries = 100, kTop = 10;
  const std::vector<float> data = clustered_vectors(kCount, kDim, 30, 2024);
  const std::vector<float> norms = norms_of(data, kDim);
  const HnswIndex index = HnswIndex::build(data, norms, kDim, GetParam(), kDefaults, 77, 1);
  const std::vector<float> queries = clustered_vectors(kQueries, kDim, 30, 2024 + 1);
  const VectorView view{data, norms, kDim, GetParam()};
  std::size_t found = 0;
  for (std::size_t q = 0; q < kQueries; ++q) {
    const auto query = std::span(queries).subspan(q * kDim, kDim);
    float qn = 0;
    for (float x : query) qn += x * x;
    qn = std::sqrt(qn);
    std::vector<SlotDistance> exact;
    for (std::uint32_t s = 0; s < kCount; ++s) exact.push_back({s, view.distance(query, qn, view.vector(s), norms[s])});
    std::partial_sort(exact.begin(), exact.begin() + kTop, exact.end(),
                      [](auto& a, auto& b) { return a.second < b.second; });
    const auto approx = index.search(query, qn, kTop, std::nullopt, data, norms);
    for (std::size_t i = 0; i < kTop; ++i) {
      found += std::any_of(approx.begin(), approx.end(), [&](auto& hit) { return hit.first == exact[i].first; });
    }
  }
  EXPECT_GE(static_cast<double>(found) / (kQueries * kTop), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Metrics, RecallTest,
                         ::testing::Values(VectorMetric::Cosine, VectorMetric::DotProduct, VectorMetric::Euclidean),
                         [](const auto& info) { return std::string(vector_metric_name(info.param)); });

}  // namespace
}  // namespace tessel::graph::embeddings
