// HNSW top-10 recall against an exact scan on clustered synthetic vectors of 384 dimensions (100,000 by
// default; VANTREL_BENCH_VECTORS sets the count), one benchmark per indexed metric at the default settings
// (m 16, ef_construction 200, ef_search 64). Each run times the parallel build (VANTREL_BENCH_THREADS threads,
// default 3) and reports recall@10, the queries that found none of their ten, the build time, the median query
// time and the bytes held per vector (the vector, its norm, its ids and its share of the graph). The exact scan
// of the same queries is the baseline.
//
// By default each point's offset from its centre is isotropic Gaussian noise over all 384 coordinates: within a
// cluster the points are then as hard to search as random data, and recall at a fixed beam falls as a cluster
// grows (about 0.71 at ef 64 for one cluster of 10,000 such points, whatever the build). Text embeddings vary
// along far fewer directions; VANTREL_BENCH_SPAN=<k> draws each offset inside k random directions of its
// cluster (with the same spread, plus a little isotropic noise) to measure that shape.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "graph/embeddings/embedding_store.hpp"
#include "graph/embeddings/hnsw_index.hpp"

namespace {

using namespace tessel::graph::embeddings;

constexpr std::size_t kDim = 384;
constexpr std::size_t kClusters = 100;
constexpr std::size_t kQueries = 200;
constexpr std::size_t kTop = 10;
// Per vector beside its floats, norm and graph share: its entry in the slot id list and in the id map.
constexpr double kIdBytes = sizeof(std::uint64_t) + 2 * sizeof(std::uint64_t);

std::size_t env_size(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

// Centres in [-1, 1)^384, points at Gaussian distance 0.3 per coordinate, or, with `span` directions per
// cluster (`directions`, span x 384 per cluster), the same spread along those directions plus noise of 0.02 per
// coordinate; queries drawn the same way. Each point goes to `take` as it is drawn, so that a million vectors
// are held once, in the store, not twice.
template <typename Take>
void clustered(std::size_t count, std::uint64_t seed, const std::vector<float>& centres, std::size_t span,
               const std::vector<float>& directions, Take take) {
  std::mt19937_64 random(seed);
  std::normal_distribution<float> noise(0.0f, span == 0 ? 0.3f : 0.02f);
  std::normal_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> point(kDim);
  std::vector<float> weights(span);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t c = random() % kClusters;
    for (float& w : weights) w = unit(random);
    for (std::size_t d = 0; d < kDim; ++d) {
      float offset = noise(random);
      for (std::size_t k = 0; k < span; ++k) offset += weights[k] * directions[(c * span + k) * kDim + d];
      point[d] = centres[c * kDim + d] + offset;
    }
    take(i, std::span<const float>(point));
  }
}

struct Fixture {
  EmbeddingStore store{kDim};
  std::vector<float> queries;
  bool refused = false;
};

Fixture& fixture() {
  static Fixture f;
  static const bool filled = [] {
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> centres(kClusters * kDim);
    for (float& c : centres) c = uniform(random);
    // Entries of variance 0.09 / span keep the offsets' spread that of the isotropic noise.
    const std::size_t span = env_size("VANTREL_BENCH_SPAN", 0);
    const float spread = 0.3f / std::sqrt(static_cast<float>(std::max<std::size_t>(span, 1)));
    std::normal_distribution<float> entry(0.0f, spread);
    std::vector<float> directions(kClusters * span * kDim);
    for (float& d : directions) d = entry(random);
    clustered(env_size("VANTREL_BENCH_VECTORS", 100'000), 1, centres, span, directions,
              [](std::size_t i, std::span<const float> v) {
                if (!f.store.set_embedding(i, v)) f.refused = true;
              });
    f.queries.resize(kQueries * kDim);
    clustered(kQueries, 2, centres, span, directions, [](std::size_t i, std::span<const float> v) {
      std::copy(v.begin(), v.end(), f.queries.begin() + static_cast<std::ptrdiff_t>(i * kDim));
    });
    return true;
  }();
  (void)filled;
  return f;
}

void BM_HnswRecall(benchmark::State& state) {
  const auto metric = static_cast<VectorMetric>(state.range(0));
  Fixture& f = fixture();
  EmbeddingStore& store = f.store;
  const std::size_t n = store.data().size() / kDim;
  const unsigned threads = static_cast<unsigned>(env_size("VANTREL_BENCH_THREADS", 3));
  if (f.refused) state.SkipWithError("vector refused");
  double build_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto built = build_store_hnsw_index(store, metric, HnswParams{}, store_index_seed(store), threads);
    build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!built) state.SkipWithError(built.error().c_str());
  }
  const auto read = store.read_hnsw(false);
  const HnswIndex& index = read->index();
  const VectorView view{store.data(), store.norms(), kDim, metric};
  std::vector<double> query_us;
  std::vector<double> exact_us;
  std::size_t found = 0;
  std::size_t lost = 0;  // queries none of whose ten neighbours came back
  for (std::size_t q = 0; q < kQueries; ++q) {
    const auto query = std::span(f.queries).subspan(q * kDim, kDim);
    const float qn = l2_norm(query);
    auto start = std::chrono::steady_clock::now();
    const auto approx = index.search(query, qn, kTop, std::nullopt, store.data(), store.norms());
    query_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    start = std::chrono::steady_clock::now();
    std::vector<SlotDistance> exact(n);
    for (std::uint32_t s = 0; s < n; ++s) exact[s] = {s, view.distance(query, qn, view.vector(s), store.norms()[s])};
    std::partial_sort(exact.begin(), exact.begin() + kTop, exact.end(), [](auto& a, auto& b) { return a.second < b.second; });
    exact_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    std::size_t hits = 0;
    for (std::size_t i = 0; i < kTop; ++i) {
      hits += std::any_of(approx.begin(), approx.end(), [&](auto& hit) { return hit.first == exact[i].first; });
    }
    found += hits;
    lost += hits == 0;
  }
  std::nth_element(query_us.begin(), query_us.begin() + kQueries / 2, query_us.end());
  std::nth_element(exact_us.begin(), exact_us.begin() + kQueries / 2, exact_us.end());
  state.counters["recall_at_10"] = static_cast<double>(found) / (kQueries * kTop);
  state.counters["lost_queries"] = static_cast<double>(lost);
  state.counters["build_s"] = build_seconds;
  state.counters["query_p50_us"] = query_us[kQueries / 2];
  state.counters["exact_p50_us"] = exact_us[kQueries / 2];
  state.counters["bytes_per_vector"] =
      static_cast<double>(index.memory_bytes()) / static_cast<double>(n) + kDim * sizeof(float) + sizeof(float) +
      kIdBytes;
  state.counters["vectors"] = static_cast<double>(n);
  state.SetLabel(std::string(vector_metric_name(metric)));
}

BENCHMARK(BM_HnswRecall)
    ->Arg(static_cast<int>(VectorMetric::Cosine))
    ->Arg(static_cast<int>(VectorMetric::DotProduct))
    ->Arg(static_cast<int>(VectorMetric::Euclidean))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
