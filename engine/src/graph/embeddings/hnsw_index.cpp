#include "graph/embeddings/hnsw_index.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace tessel::graph::embeddings {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool nearer_last(const SlotDistance& a, const SlotDistance& b) { return a.second > b.second; }  // min-heap
bool farther_last(const SlotDistance& a, const SlotDistance& b) { return a.second < b.second; }  // max-heap

// Visited slots of one layer search of a query: a hash set, since a search touches a small part of the graph.
class HashVisited {
 public:
  bool insert(std::uint32_t slot) { return set_.insert(slot).second; }

 private:
  hashing::FlatHashSet<std::uint32_t> set_;
};

// A hash set of visited slots started afresh by each layer search, for the walks that own no stamp array.
class FreshVisited {
 public:
  void next_search() { set_ = HashVisited(); }
  bool insert(std::uint32_t slot) { return set_.insert(slot); }

 private:
  HashVisited set_;
};

// Visited slots of a query's layer-0 search: one bit per slot, cheaper to clear and probe than a hash set
// once the beam reaches thousands of slots.
class BitVisited {
 public:
  explicit BitVisited(std::size_t slots) : words_((slots + 63) / 64, 0) {}
  bool insert(std::uint32_t slot) {
    std::uint64_t& word = words_[slot / 64];
    const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
    const bool fresh = (word & bit) == 0;
    word |= bit;
    return fresh;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// Visited slots of the build's layer searches: one stamp per slot, reused by a worker across its searches.
class StampVisited {
 public:
  explicit StampVisited(std::size_t slots) : stamps_(slots, 0) {}
  void next_search() {
    if (++current_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      current_ = 1;
    }
  }
  bool insert(std::uint32_t slot) {
    if (stamps_[slot] == current_) return false;
    stamps_[slot] = current_;
    return true;
  }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t current_ = 0;
};

// The beam search within one layer: `dist(slot)` is the distance to the query, `neighbours(slot, layer, out)`
// copies a slot's list on the layer (empty when it has none). Results come in no particular order.
template <typename Dist, typename Neighbours, typename Visited>
std::vector<SlotDistance> search_layer(std::span<const std::uint32_t> entries, std::size_t ef, std::size_t layer,
                                       const Dist& dist, const Neighbours& neighbours, Visited& visited) {
  std::vector<SlotDistance> candidates;
  std::vector<SlotDistance> results;
  for (std::uint32_t entry : entries) {
    if (!visited.insert(entry)) continue;
    const SlotDistance item{entry, dist(entry)};
    candidates.push_back(item);
    std::push_heap(candidates.begin(), candidates.end(), nearer_last);
    results.push_back(item);
    std::push_heap(results.begin(), results.end(), farther_last);
    if (results.size() > ef) {
      std::pop_heap(results.begin(), results.end(), farther_last);
      results.pop_back();
    }
  }
  std::vector<std::uint32_t> list;
  while (!candidates.empty()) {
    std::pop_heap(candidates.begin(), candidates.end(), nearer_last);
    const SlotDistance nearest = candidates.back();
    candidates.pop_back();
    const float worst = results.empty() ? kInfinity : results.front().second;
    if (nearest.second > worst && results.size() >= ef) break;
    neighbours(nearest.first, layer, list);
    for (std::uint32_t next : list) {
      if (!visited.insert(next)) continue;
      const float d = dist(next);
      const float w = results.empty() ? kInfinity : results.front().second;
      if (d < w || results.size() < ef) {
        candidates.push_back({next, d});
        std::push_heap(candidates.begin(), candidates.end(), nearer_last);
        results.push_back({next, d});
        std::push_heap(results.begin(), results.end(), farther_last);
        if (results.size() > ef) {
          std::pop_heap(results.begin(), results.end(), farther_last);
          results.pop_back();
        }
      }
    }
  }
  return results;
}

// The beam of every layer a walk passes through on its way down to the layers it works on. A beam of one
// (plain greedy descent) stalls on clustered data: on the upper layers most links join clusters, and a slot
// whose links all lead to clusters no nearer the query than its own ends the walk there, so layer 0 starts in
// a cluster its own links barely leave and the query's cluster is never seen. With 100 clusters of 1,000
// points a tenth of the queries came down in the wrong cluster and some lost all ten neighbours; a beam of 8
// brought every one down in its own cluster for under a tenth more distance computations.
constexpr std::size_t kDescentBeam = 8;

// Walks from `starts` down through the layers `top` to `above` + 1 with the descent beam; gives the slots of
// the last layer's beam, nearest first, or `starts` unchanged when no layer is walked or a layer's search finds
// nothing.
template <typename Dist, typename Neighbours, typename Visited>
std::vector<std::uint32_t> descend_layers(std::vector<std::uint32_t> starts, std::size_t top, std::size_t above,
                                          const Dist& dist, const Neighbours& neighbours, Visited& visited) {
  for (std::size_t layer = top; layer > above; --layer) {
    visited.next_search();
    std::vector<SlotDistance> found = search_layer(starts, kDescentBeam, layer, dist, neighbours, visited);
    if (found.empty()) continue;
    std::stable_sort(found.begin(), found.end(), farther_last);
    starts.clear();
    for (const auto& [slot, d] : found) starts.push_back(slot);
  }
  return starts;
}

// Links slot q into the layers at and below `level`, starting from `entry` whose top layer is `top`. The access
// policy reads lists, writes q's own list and appends q to a neighbour's list; the build's policy locks per
// slot, the incremental one does not.
template <typename Access, typename Visited>
void link_slot(std::uint32_t q, std::size_t level, std::uint32_t entry, std::size_t top, const HnswParams& params,
               const VectorView& view, Access& access, Visited& visited) {
  const std::span<const float> query = view.vector(q);
  const float query_norm = view.norms[q];
  const auto dist = [&](std::uint32_t slot) { return view.distance(query, query_norm, view.vector(slot), view.norms[slot]); };
  const auto neighbours = [&](std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) {
    access.read(slot, layer, out);
  };
  std::vector<std::uint32_t> starts = descend_layers({entry}, top, level, dist, neighbours, visited);
  const auto between = [&](std::uint32_t a, std::uint32_t b) { return view.distance_between(a, b); };
  for (std::size_t layer = std::min(level, top) + 1; layer-- > 0;) {
    visited.next_search();
    std::vector<SlotDistance> found = search_layer(starts, params.ef_construction, layer, dist, neighbours, visited);
    const std::size_t bound = layer == 0 ? 2 * params.m : params.m;
    const std::vector<std::uint32_t> selected = select_neighbours(q, found, params.m, between);
    access.write_own(q, layer, selected, bound, between);
    for (std::uint32_t neighbour : selected) access.add_link(neighbour, layer, q, bound, between);
    starts.clear();
    for (const auto& [slot, d] : found) starts.push_back(slot);
    if (starts.empty()) starts.push_back(entry);
  }
}

using Lists = std::vector<std::vector<std::vector<std::uint32_t>>>;

// Copies a slot's list on a layer into `out` (empty when the slot has no list there).
void read_list(const Lists& layers, std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) {
  const auto& own = layers[slot];
  if (layer < own.size()) {
    out.assign(own[layer].begin(), own[layer].end());
  } else {
    out.clear();
  }
}

// Appends `slot` to `list` unless present, then prunes the list to `bound` by the neighbour choice around `base`.
template <typename BetweenFn>
void append_and_prune(std::vector<std::uint32_t>& list, std::uint32_t base, std::uint32_t slot, std::size_t bound,
                      const BetweenFn& between) {
  if (std::find(list.begin(), list.end(), slot) == list.end()) list.push_back(slot);
  if (list.size() <= bound) return;
  std::vector<SlotDistance> pairs;
  pairs.reserve(list.size());
  for (std::uint32_t member : list) pairs.push_back({member, between(base, member)});
  list = select_neighbours(base, std::move(pairs), bound, between);
}

// Incremental access: the caller holds the index exclusively. q's own list is replaced by the selection. On
// layer 0 it records what the pruning of q's new neighbours took away, for `keep_reachable`.
struct SerialAccess {
  Lists& layers;
  std::vector<std::uint32_t> dropped;  // members other than q pruned off a layer-0 list that took q
  std::vector<std::uint32_t> refused;  // layer-0 neighbours whose pruning dropped q itself
  void read(std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) const {
    read_list(layers, slot, layer, out);
  }
  template <typename BetweenFn>
  void write_own(std::uint32_t q, std::size_t layer, const std::vector<std::uint32_t>& selected, std::size_t,
                 const BetweenFn&) {
    layers[q][layer] = selected;
  }
  template <typename BetweenFn>
  void add_link(std::uint32_t n, std::size_t layer, std::uint32_t q, std::size_t bound, const BetweenFn& between) {
    if (layer >= layers[n].size()) return;
    auto& list = layers[n][layer];
    if (layer != 0 || list.size() < bound) {
      append_and_prune(list, n, q, bound, between);
      return;
    }
    const std::vector<std::uint32_t> before = list;
    append_and_prune(list, n, q, bound, between);
    if (std::find(list.begin(), list.end(), q) == list.end()) {
      refused.push_back(n);
      return;
    }
    for (std::uint32_t member : before) {
      if (std::find(list.begin(), list.end(), member) == list.end()) dropped.push_back(member);
    }
  }
};

// Build access: each slot's lists behind a reader-writer lock of their own; a worker holds at most one at a
// time. Other workers may already have linked themselves to q, so q's selection is appended, then pruned.
struct LockedAccess {
  Lists& layers;
  std::vector<std::shared_mutex>& locks;
  void read(std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) const {
    std::shared_lock lock(locks[slot]);
    read_list(layers, slot, layer, out);
  }
  template <typename BetweenFn>
  void write_own(std::uint32_t q, std::size_t layer, const std::vector<std::uint32_t>& selected, std::size_t bound,
                 const BetweenFn& between) {
    std::unique_lock lock(locks[q]);
    auto& list = layers[q][layer];
    for (std::uint32_t slot : selected) {
      if (std::find(list.begin(), list.end(), slot) == list.end()) list.push_back(slot);
    }
    if (list.size() > bound) {
      std::vector<SlotDistance> pairs;
      for (std::uint32_t member : list) pairs.push_back({member, between(q, member)});
      list = select_neighbours(q, std::move(pairs), bound, between);
    }
  }
  template <typename BetweenFn>
  void add_link(std::uint32_t n, std::size_t layer, std::uint32_t q, std::size_t bound, const BetweenFn& between) {
    std::unique_lock lock(locks[n]);
    if (layer >= layers[n].size()) return;
    append_and_prune(layers[n][layer], n, q, bound, between);
  }
};

// Pruning a full list drops the member the neighbour choice values least, which can take away a slot's last
// in-link on layer 0; such a slot, and whatever only it links to, is then out of reach of every search. Under
// the dot product this is common: every slot's nearest are the few long vectors, so the short ones lose their
// in-links as the long ones fill up. After the workers are done this links each unreached slot from a reached
// one, nearest first: appended while the host's list has room, else in place of the host's farthest member that
// keeps another in-link. A replaced member can lose its only reached in-link, so the walk from the entry point
// is redone until it reaches every slot, a pass links nothing new or the passes run out.
void connect_unreached(Lists& layers, std::uint32_t entry, std::size_t bound, std::size_t ef,
                       const VectorView& view) {
  const std::size_t n = layers.size();
  std::vector<std::uint32_t> in_degree(n, 0);
  for (const auto& own : layers) {
    for (std::uint32_t slot : own[0]) ++in_degree[slot];
  }
  std::vector<bool> reached(n, false);
  std::vector<std::uint32_t> frontier;
  const auto spread = [&](std::uint32_t from) {
    if (reached[from]) return;
    reached[from] = true;
    frontier.push_back(from);
    while (!frontier.empty()) {
      const std::uint32_t slot = frontier.back();
      frontier.pop_back();
      for (std::uint32_t next : layers[slot][0]) {
        if (!reached[next]) {
          reached[next] = true;
          frontier.push_back(next);
        }
      }
    }
  };
  const auto between = [&](std::uint32_t a, std::uint32_t b) { return view.distance_between(a, b); };
  // Links `orphan` from the nearest host with room, else in place of the nearest full host's farthest member
  // that keeps another in-link; false when no host can take it. A host with room is preferred because a
  // replaced member is usually one of the links searches travel by.
  const auto host = [&](std::uint32_t orphan, const std::vector<SlotDistance>& hosts) {
    for (const auto& [r, d] : hosts) {
      if (layers[r][0].size() < bound) {
        layers[r][0].push_back(orphan);
        ++in_degree[orphan];
        return true;
      }
    }
    for (const auto& [r, d] : hosts) {
      auto& list = layers[r][0];
      std::optional<std::size_t> victim;
      float farthest = -kInfinity;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (in_degree[list[i]] < 2) continue;
        const float to_host = between(r, list[i]);
        if (!victim || to_host > farthest) {
          victim = i;
          farthest = to_host;
        }
      }
      if (!victim) continue;
      --in_degree[list[*victim]];
      list[*victim] = orphan;
      ++in_degree[orphan];
      return true;
    }
    return false;
  };
  StampVisited visited(n);
  constexpr int kPasses = 8;
  bool linked = true;
  for (int pass = 0; linked && pass < kPasses; ++pass) {
    linked = false;
    std::fill(reached.begin(), reached.end(), false);
    spread(entry);
    for (std::uint32_t orphan = 0; orphan < n; ++orphan) {
      if (reached[orphan]) continue;
      const auto dist = [&](std::uint32_t slot) { return between(orphan, slot); };
      // The hosts: the reached slots among the orphan's own list and theirs.
      visited.next_search();
      visited.insert(orphan);
      std::vector<SlotDistance> hosts;
      for (std::uint32_t member : layers[orphan][0]) {
        if (!reached[member]) continue;
        if (visited.insert(member)) hosts.push_back({member, dist(member)});
        for (std::uint32_t next : layers[member][0]) {
          if (reached[next] && visited.insert(next)) hosts.push_back({next, dist(next)});
        }
      }
      if (hosts.empty()) {
        // Every slot a walk from the entry point meets is reached.
        visited.next_search();
        const std::uint32_t start[] = {entry};
        const auto neighbours = [&](std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) {
          read_list(layers, slot, layer, out);
        };
        hosts = search_layer(start, ef, 0, dist, neighbours, visited);
      }
      sort_by_distance(hosts);
      if (!host(orphan, hosts)) continue;
      linked = true;
      spread(orphan);
    }
  }
}

// Makes `slot` a member of `list`, the layer-0 list of `base`, unless it is already one or is `base`; false when
// it is neither and the list is full.
bool join_list(std::vector<std::uint32_t>& list, std::uint32_t base, std::uint32_t slot, std::size_t bound) {
  if (slot == base || std::find(list.begin(), list.end(), slot) != list.end()) return true;
  if (list.size() >= bound) return false;
  list.push_back(slot);
  return true;
}

// Linking q into a graph whose every slot the entry point reached can cut slots off on layer 0 in two ways: a
// full neighbour list n that took q dropped a member d (the link n -> d is gone), and full lists that refused q
// leave q without in-links. Both are mended at the slots the link touched, not by a walk of the whole graph:
// each lost link n -> d is replaced by the detour n -> q -> d (d joins q's own list, which the selection filled
// to at most m of its 2m places, and each neighbour taking q drops at most one member), so every path of
// before still exists. When every neighbour refused q, q takes the place of the farthest member v of its
// nearest neighbour's list and v joins q's list, the same detour. A slot rising above the old top becomes the
// entry point and links the old one, which keeps in reach all that the old one reached. The whole graph's
// repair runs only when q's list cannot take all of these (every neighbour full and dropping a member, and q
// the new entry point).
void keep_reachable(Lists& layers, const HnswParams& params, std::uint32_t q, std::uint32_t entry, bool new_top,
                    const std::vector<std::uint32_t>& dropped, const std::vector<std::uint32_t>& refused,
                    const VectorView& v) {
  const std::size_t bound = 2 * params.m;
  auto& own = layers[q][0];
  const auto join_own = [&](std::uint32_t slot) { return join_list(own, q, slot, bound); };
  bool fits = true;
  if (!own.empty() && refused.size() == own.size()) {
    // own still holds just the selection here: nothing was dropped, since every selected neighbour refused q.
    const std::uint32_t host = own.front();
    auto& list = layers[host][0];
    const auto farthest = std::max_element(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
      return v.distance_between(host, a) < v.distance_between(host, b);
    });
    if (farthest != list.end()) {
      const std::uint32_t displaced = *farthest;
      *farthest = q;
      fits = join_own(displaced);
    }
  }
  if (new_top) fits = join_own(entry) && fits;
  for (std::uint32_t slot : dropped) fits = join_own(slot) && fits;
  if (!fits) {
    connect_unreached(layers, new_top ? q : entry, bound, params.ef_construction, v);
  }
}

// A relink of q keeps q's in-links but replaces its layer-0 list outright, so each member x of the old list that
// the new one lacks has lost the link q -> x, and may have lost its only way in. q itself stays in reach: a path
// from the entry point to q never leaves q, and a link on it that a neighbour's pruning dropped, n -> d, is
// bypassed by the new link n -> q. So whatever q links to, directly or through one member of its list, is in
// reach too, and each lost link is mended there: x is left alone when a member of q's list already links to it,
// else joins q's list while it has room, else the list of the member nearest x that has room. The members that a
// neighbour's pruning dropped are mended the same way first, as an insert's are. The whole graph's repair runs
// only when one of them finds no place.
void keep_relinked_reachable(Lists& layers, const HnswParams& params, std::uint32_t q, std::uint32_t entry,
                             const std::vector<std::uint32_t>& old_list, const std::vector<std::uint32_t>& dropped,
                             const VectorView& v) {
  const std::size_t bound = 2 * params.m;
  auto& own = layers[q][0];
  const auto mend = [&](std::uint32_t x) {
    if (x == q || std::find(own.begin(), own.end(), x) != own.end()) return true;
    for (std::uint32_t member : own) {
      const auto& list = layers[member][0];
      if (std::find(list.begin(), list.end(), x) != list.end()) return true;
    }
    if (join_list(own, q, x, bound)) return true;
    std::optional<std::uint32_t> host;
    float nearest = kInfinity;
    for (std::uint32_t member : own) {
      if (member == x || layers[member][0].size() >= bound) continue;
      const float d = v.distance_between(member, x);
      if (!host || d < nearest) {
        host = member;
        nearest = d;
      }
    }
    if (!host) return false;
    layers[*host][0].push_back(x);
    return true;
  };
  bool fits = true;
  for (std::uint32_t slot : dropped) fits = mend(slot) && fits;
  for (std::uint32_t slot : old_list) fits = mend(slot) && fits;
  if (!fits) connect_unreached(layers, entry, bound, params.ef_construction, v);
}

// The incremental steps' checks of the buffers handed in, in order; `insert` picks the insert messages.
std::optional<std::string> check_buffers(bool insert, std::uint32_t slot, std::size_t index_dimension,
                                         std::size_t node_count, std::size_t floats, std::size_t norm_count,
                                         std::size_t dimension) {
  const char* step = insert ? "incremental insert" : "relink";
  if (dimension != index_dimension) return std::string("dimension mismatch on ") + step;
  if (dimension == 0) return std::string(step) + " requires a non-zero dimension";
  if (insert ? slot != node_count : slot >= node_count) {
    return insert ? "incremental insert slot must be the next contiguous slot" : "relink slot is outside the topology";
  }
  if (floats % dimension != 0) return std::string(step) + " vector buffer has a partial vector";
  if (norm_count != floats / dimension) return std::string(step) + " vector and norm cardinalities differ";
  if (insert ? norm_count <= node_count : norm_count < node_count) {
    return insert ? "incremental insert buffers do not contain the new slot" : "relink buffers do not cover the topology";
  }
  return std::nullopt;
}

}  // namespace

float VectorView::distance(std::span<const float> a, float a_norm, std::span<const float> b, float b_norm) const {
  switch (metric) {
    case VectorMetric::DotProduct: return -dot_product(a, b);
    case VectorMetric::Euclidean: return std::sqrt(squared_distance(a, b));
    case VectorMetric::Cosine:
    case VectorMetric::Poincare: break;
  }
  const float p = a_norm * b_norm;
  if (!(p > 0.0f)) return 1.0f;
  return 1.0f - dot_product(a, b) / p;
}

std::uint8_t HnswIndex::draw_level(std::uint64_t seed, std::uint64_t draw, std::size_t m) {
  std::uint64_t z = (seed ^ (draw * 0x2545F4914F6CDD1DULL)) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z = z ^ (z >> 31);
  const double u = static_cast<double>(z >> 11) * 0x1.0p-53;
  const double neg_ln = u == 0.0 ? 708.3964185322641 : -std::log(u);
  const double level = std::floor(neg_ln / std::log(static_cast<double>(std::max<std::size_t>(m, 2))));
  // Only a draw of exactly 0 can pass what a byte holds; it keeps the highest level a byte can say.
  if (!(level > 0.0)) return 0;
  return static_cast<std::uint8_t>(std::min(level, 255.0));
}

std::optional<std::string> HnswIndex::check_params(const HnswParams& params) {
  if (params.m < 2 || params.ef_construction == 0 || params.ef_search == 0) {
    return "HNSW tuning parameters are outside their valid range";
  }
  if (params.m > std::numeric_limits<std::size_t>::max() / 2) return "HNSW layer-zero degree bound overflows usize";
  return std::nullopt;
}

HnswIndex HnswIndex::build(std::span<const float> data, std::span<const float> norms, std::size_t dimension,
                           VectorMetric metric, HnswParams params, std::uint64_t seed, unsigned threads) {
  HnswTopology t;
  t.params = params;
  t.dimension = dimension;
  t.seed = seed;
  t.metric = metric;
  const std::size_t n = dimension == 0 ? 0 : data.size() / dimension;
  if (n == 0) return HnswIndex(std::move(t));
  t.levels.resize(n);
  t.layers.resize(n);
  for (std::size_t slot = 0; slot < n; ++slot) {
    t.levels[slot] = draw_level(seed, slot, params.m);
    t.layers[slot].resize(static_cast<std::size_t>(t.levels[slot]) + 1);
  }
  const VectorView view{data.first(n * dimension), norms, dimension, metric};
  std::vector<std::shared_mutex> locks(n);
  std::shared_mutex entry_lock;
  std::uint32_t entry = 0;
  std::size_t top = t.levels[0];
  std::atomic<std::size_t> next{1};
  LockedAccess access{t.layers, locks};
  const unsigned workers = std::max(1u, threads == 0 ? parallel::available_parallelism() : threads);
  parallel::for_each_index_parallel(workers, workers, [&](std::size_t) {
    StampVisited visited(n);
    for (std::size_t q = next.fetch_add(1); q < n; q = next.fetch_add(1)) {
      std::uint32_t e = 0;
      std::size_t m_top = 0;
      {
        std::shared_lock lock(entry_lock);
        e = entry;
        m_top = top;
      }
      const std::size_t level = t.levels[q];
      link_slot(static_cast<std::uint32_t>(q), level, e, m_top, params, view, access, visited);
      if (level > m_top) {
        std::unique_lock lock(entry_lock);
        if (top < level) {
          entry = static_cast<std::uint32_t>(q);
          top = level;
        }
      }
    }
  });
  connect_unreached(t.layers, entry, 2 * params.m, params.ef_construction, view);
  t.entry_point = entry;
  t.max_level = top;
  t.node_count = n;
  t.level_draws = n;
  return HnswIndex(std::move(t));
}

std::vector<std::uint32_t> HnswIndex::descend(std::span<const float> query, float query_norm,
                                              const VectorView& view) const {
  const auto dist = [&](std::uint32_t slot) { return view.distance(query, query_norm, view.vector(slot), view.norms[slot]); };
  const auto neighbours = [&](std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) {
    read_list(t_.layers, slot, layer, out);
  };
  FreshVisited visited;
  return descend_layers({*t_.entry_point}, t_.max_level, 0, dist, neighbours, visited);
}

std::vector<SlotDistance> HnswIndex::search(std::span<const float> query, float query_norm, std::size_t k,
                                            std::optional<std::size_t> ef, std::span<const float> data,
                                            std::span<const float> norms) const {
  if (k == 0 || t_.node_count == 0 || !t_.entry_point) return {};
  const VectorView v = view(data, norms);
  const std::size_t beam = std::max(ef.value_or(t_.params.ef_search), k);
  const std::vector<std::uint32_t> starts = descend(query, query_norm, v);
  const auto dist = [&](std::uint32_t slot) { return v.distance(query, query_norm, v.vector(slot), v.norms[slot]); };
  const auto neighbours = [&](std::uint32_t slot, std::size_t layer, std::vector<std::uint32_t>& out) {
    read_list(t_.layers, slot, layer, out);
  };
  BitVisited visited(t_.node_count);
  std::vector<SlotDistance> found = search_layer(starts, beam, 0, dist, neighbours, visited);
  sort_by_distance(found);
  if (found.size() > k) found.resize(k);
  return found;
}

std::optional<std::vector<SlotDistance>> HnswIndex::search_filtered(
    std::span<const float> query, float query_norm, std::size_t k, std::optional<std::size_t> ef,
    std::span<const float> data, std::span<const float> norms, const Filter& filter, std::size_t visit_budget) const {
  if (k == 0 || t_.node_count == 0 || !t_.entry_point) return std::vector<SlotDistance>{};
  const VectorView v = view(data, norms);
  const std::size_t beam = std::max(ef.value_or(t_.params.ef_search), k);
  const auto dist = [&](std::uint32_t slot) { return v.distance(query, query_norm, v.vector(slot), v.norms[slot]); };
  BitVisited visited(t_.node_count);
  const auto mark = [&](std::uint32_t slot) { return visited.insert(slot); };
  std::vector<SlotDistance> candidates;
  std::vector<SlotDistance> results;
  const auto keep = [&](const SlotDistance& item) {
    results.push_back(item);
    std::push_heap(results.begin(), results.end(), farther_last);
    if (results.size() > beam) {
      std::pop_heap(results.begin(), results.end(), farther_last);
      results.pop_back();
    }
  };
  std::size_t visits = 0;
  for (std::uint32_t entry : descend(query, query_norm, v)) {
    if (!mark(entry)) continue;
    ++visits;
    const float entry_distance = dist(entry);
    candidates.push_back({entry, entry_distance});
    std::push_heap(candidates.begin(), candidates.end(), nearer_last);
    if (filter(entry, entry_distance)) keep({entry, entry_distance});
  }
  const auto worst = [&] { return results.size() < beam ? kInfinity : results.front().second; };
  while (!candidates.empty()) {
    std::pop_heap(candidates.begin(), candidates.end(), nearer_last);
    const SlotDistance nearest = candidates.back();
    candidates.pop_back();
    if (nearest.second > worst()) break;
    for (std::uint32_t next : neighbours(nearest.first, 0)) {
      if (!mark(next)) continue;
      if (++visits > visit_budget) return std::nullopt;
      const float d = dist(next);
      if (!(d < worst())) continue;
      candidates.push_back({next, d});
      std::push_heap(candidates.begin(), candidates.end(), nearer_last);
      if (filter(next, d)) keep({next, d});
    }
  }
  sort_by_distance(results);
  if (results.size() > k) results.resize(k);
  return results;
}

std::span<const std::uint32_t> HnswIndex::neighbours(std::uint32_t slot, std::size_t layer) const {
  if (slot >= t_.layers.size() || layer >= t_.layers[slot].size()) return {};
  return t_.layers[slot][layer];
}

std::size_t HnswIndex::memory_bytes() const {
  std::size_t bytes = t_.levels.capacity() + t_.layers.capacity() * sizeof(t_.layers[0]);
  for (const auto& slot : t_.layers) {
    bytes += slot.capacity() * sizeof(slot[0]);
    for (const auto& list : slot) bytes += list.capacity() * sizeof(std::uint32_t);
  }
  return bytes;
}

std::optional<std::string> HnswIndex::check_topology() const {
  if (auto bad = check_params(t_.params)) return bad;
  if (t_.node_count >= (std::size_t{1} << 32) || t_.levels.size() != t_.node_count ||
      t_.layers.size() != t_.node_count || t_.level_draws != t_.node_count) {
    return "HNSW incremental topology cardinalities are inconsistent";
  }
  if (t_.entry_point) {
    if (t_.node_count == 0 || *t_.entry_point >= t_.node_count) return "HNSW incremental entry-point state is inconsistent";
    if (t_.levels[*t_.entry_point] != t_.max_level) return "HNSW entry point does not participate in the maximum layer";
  } else if (t_.node_count != 0 || t_.max_level != 0) {
    return "HNSW incremental entry-point state is inconsistent";
  }
  return std::nullopt;
}

void HnswIndex::link_node(std::uint32_t slot, std::size_t level, std::uint32_t entry, const VectorView& v) {
  SerialAccess access{t_.layers, {}, {}};
  FreshVisited visited;
  link_slot(slot, level, entry, t_.max_level, t_.params, v, access, visited);
  keep_reachable(t_.layers, t_.params, slot, entry, level > t_.max_level, access.dropped, access.refused, v);
}

std::expected<void, std::string> HnswIndex::incremental_insert(std::uint32_t slot, std::span<const float> data,
                                                               std::span<const float> norms, std::size_t dimension) {
  if (auto bad = check_topology()) return std::unexpected(*bad);
  if (auto bad = check_buffers(true, slot, t_.dimension, t_.node_count, data.size(), norms.size(), dimension)) {
    return std::unexpected(*bad);
  }
  const std::uint8_t level = draw_level(t_.seed, t_.level_draws, t_.params.m);
  ++t_.level_draws;
  if (slot >= t_.levels.size()) {
    t_.levels.resize(static_cast<std::size_t>(slot) + 1, 0);
    t_.layers.resize(static_cast<std::size_t>(slot) + 1);
  }
  t_.levels[slot] = level;
  t_.layers[slot].assign(static_cast<std::size_t>(level) + 1, {});
  ++t_.node_count;
  if (t_.entry_point) {
    link_node(slot, level, *t_.entry_point, view(data, norms));
    if (level > t_.max_level) {
      t_.entry_point = slot;
      t_.max_level = level;
    }
  } else {
    t_.entry_point = slot;
    t_.max_level = level;
  }
  return {};
}

std::expected<void, std::string> HnswIndex::relink(std::uint32_t slot, std::span<const float> data,
                                                   std::span<const float> norms, std::size_t dimension) {
  if (auto bad = check_topology()) return std::unexpected(*bad);
  if (auto bad = check_buffers(false, slot, t_.dimension, t_.node_count, data.size(), norms.size(), dimension)) {
    return std::unexpected(*bad);
  }
  const VectorView v = view(data, norms);
  const std::vector<std::uint32_t> old_list = t_.layers[slot][0];
  SerialAccess access{t_.layers, {}, {}};
  FreshVisited visited;
  link_slot(slot, t_.levels[slot], *t_.entry_point, t_.max_level, t_.params, v, access, visited);
  keep_relinked_reachable(t_.layers, t_.params, slot, *t_.entry_point, old_list, access.dropped, v);
  return {};
}

}  // namespace tessel::graph::embeddings
