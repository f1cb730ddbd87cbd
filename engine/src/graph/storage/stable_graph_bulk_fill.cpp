#include "graph/storage/stable_graph_bulk_fill.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "datatypes/hashers.hpp"
#include "datatypes/value_hash.hpp"
#include "error/internal_fault.hpp"
#include "graph/storage/compact_edges_linking.hpp"
#include "graph/storage/pages/huge_pages.hpp"

namespace tessel::graph::storage {

namespace {

std::atomic<std::uint64_t> next_fill_id{1};

// A run of slots mostly has one record: each thread remembers the last shared one it found, and for which
// fill.
struct FoundShared {
  std::uint64_t fill = 0;
  std::uint8_t kind = 0;
};
thread_local FoundShared last_found;

// Entries of the shared records' hash index: a power of two, four times the records there can be, so that
// a probe ends after a few entries.
constexpr std::size_t kSharedIndexSize = 1024;
constexpr std::size_t kSightingSlots = std::size_t{1} << 16;
// Times a record with properties is met before it is shared.
constexpr std::uint16_t kSharedAfterSightings = 8;
// A longer list is a record of its own, never compared entry by entry with the shared ones.
constexpr std::size_t kMostSharedProperties = 16;
// Shared records with properties of one type at most, so that the type whose edges come first (calls, whose
// records repeat for the callers of a popular function) leaves room for the record each later type's edges
// all hold.
constexpr std::size_t kMostSharedPerType = 16;

// Records are shared only where equal values are the same value: numbers of other kinds, texts of time and
// the like are equal across forms a reader tells apart (0.0 and -0.0, one instant in two zones).
bool shareable(const EdgeRecord& record) noexcept {
  if (record.properties.size() > kMostSharedProperties) return false;
  for (const auto& [key, value] : record.properties) {
    switch (value.kind()) {
      case datatypes::ValueKind::Int64:
      case datatypes::ValueKind::String:
      case datatypes::ValueKind::Boolean:
      case datatypes::ValueKind::Null: break;
      default: return false;
    }
  }
  return true;
}

// The same type and the same entries in the same order, each of the same kind and value.
bool alike(const EdgeRecord& a, const EdgeRecord& b) noexcept {
  if (a.connection_type != b.connection_type || a.properties.size() != b.properties.size()) return false;
  for (std::size_t p = 0; p < a.properties.size(); ++p) {
    const auto& [a_key, a_value] = a.properties[p];
    const auto& [b_key, b_value] = b.properties[p];
    if (a_key != b_key || a_value.kind() != b_value.kind() || !(a_value == b_value)) return false;
  }
  return true;
}

std::uint64_t record_hash(const EdgeRecord& record) noexcept {
  datatypes::FxHasher hasher;
  hasher.write_u64(record.connection_type.value);
  datatypes::ValueHashFeed<datatypes::FxHasher> feed(hasher);
  for (const auto& [key, value] : record.properties) {
    hasher.write_u64(key.value);
    feed.value(value);
  }
  std::uint64_t hash = hasher.finish();
  hash ^= hash >> 31;
  hash *= 0x9E3779B97F4A7C15ULL;
  return hash ^ (hash >> 29);
}

}  // namespace

// Fixed chunks, so that a list of millions of own records never moves them to grow.
struct StableGraphBulkFill::OwnRecords {
  static constexpr std::size_t kChunk = 8192;
  std::vector<std::unique_ptr<CompactEdges::OwnRecord[]>> chunks;
  std::size_t in_last = kChunk;

  void add(EdgeIndex edge, EdgeRecord&& record) {
    if (in_last == kChunk) {
      chunks.push_back(std::make_unique<CompactEdges::OwnRecord[]>(kChunk));
      in_last = 0;
    }
    chunks.back()[in_last++] = CompactEdges::OwnRecord{edge, std::move(record)};
  }
};

StableGraphBulkFill::~StableGraphBulkFill() = default;

StableGraphBulkFill::StableGraphBulkFill(StableGraph& graph)
    : graph_(graph), fill_id_(next_fill_id.fetch_add(1, std::memory_order_relaxed)) {
  if (graph.node_slot_count() != 0 || graph.edge_slot_count() != 0)
    error::raise_internal_fault("a bulk fill needs an empty graph");
}

std::vector<std::span<std::byte>> StableGraphBulkFill::reserve_nodes(std::size_t count) {
  const std::size_t from = graph_.nodes_.size();
  graph_.nodes_.reserve(from + count);
  live_.reserve(from + count);
  if (from + count > node_room_) {
    auto room = std::make_unique_for_overwrite<std::uint8_t[]>(from + count);
    if (placed_live_) std::copy_n(placed_live_.get(), node_room_, room.get());
    placed_live_ = std::move(room);
    node_room_ = from + count;
  }
  return graph_.nodes_.storage_of(from, from + count);
}

std::vector<std::span<std::byte>> StableGraphBulkFill::reserve_edges(std::size_t count) {
  start_edges();
  const std::size_t from = edge_slots();
  if (compact_) {
    const std::span<std::byte> links = compact_->reserve(from + count, from);
    if (count == 0) return {};
    // The links are followed at random, as slots are: on huge pages, as slots are.
    prefer_huge_pages(links.data(), links.size());
    return {links};
  }
  graph_.edges_.reserve(from + count);
  return graph_.edges_.storage_of(from, from + count);
}

void StableGraphBulkFill::keep_edges_in_slots() {
  if (edges_started_) error::raise_internal_fault("edges were kept in slots after the first edge slot");
  edges_in_slots_ = true;
}

inline std::uint8_t StableGraphBulkFill::record_kind(const EdgeRecord& record) {
  if (last_found.fill == fill_id_ && alike(shared_[last_found.kind], record)) [[likely]] return last_found.kind;
  return find_record_kind(record);
}

[[gnu::noinline]] std::uint8_t StableGraphBulkFill::find_record_kind(const EdgeRecord& record) {
  if (!shareable(record)) return CompactEdges::kOwnRecord;
  // The type whose share of the room this thread found taken last.
  struct Full {
    std::uint64_t fill = 0;
    InternedKey type;
  };
  thread_local Full full;
  const bool counted = !record.properties.empty();
  if (counted && full.fill == fill_id_ && full.type == record.connection_type) return CompactEdges::kOwnRecord;
  const std::uint64_t hash = record_hash(record);
  const std::uint64_t tag = (hash & ~std::uint64_t{0xFF}) | 0x100;
  const auto find = [&]() -> std::optional<std::uint8_t> {
    for (std::size_t at = (hash >> 40) % kSharedIndexSize;; at = (at + 1) % kSharedIndexSize) {
      const std::uint64_t entry = shared_index_[at].load(std::memory_order_acquire);
      if (entry == 0) return std::nullopt;
      const auto kind = static_cast<std::uint8_t>(entry & 0xFF);
      if ((entry & ~std::uint64_t{0xFF}) == tag && alike(shared_[kind], record)) return kind;
    }
  };
  const auto found = [&](std::uint8_t kind) {
    last_found = FoundShared{fill_id_, kind};
    return kind;
  };
  if (const auto kind = find()) return found(*kind);
  if (shared_count_.load(std::memory_order_acquire) >= CompactEdges::kOwnRecord) return CompactEdges::kOwnRecord;
  if (counted &&
      sightings_[hash % kSightingSlots].fetch_add(1, std::memory_order_relaxed) + 1 < kSharedAfterSightings) {
    return CompactEdges::kOwnRecord;
  }
  const std::lock_guard lock(records_lock_);
  if (const auto kind = find()) return found(*kind);
  const std::uint32_t kind = shared_count_.load(std::memory_order_relaxed);
  if (kind >= CompactEdges::kOwnRecord) return CompactEdges::kOwnRecord;
  if (counted) {
    std::size_t of_type = 0;
    for (std::uint32_t k = 0; k < kind; ++k) {
      of_type += shared_[k].connection_type == record.connection_type && !shared_[k].properties.empty();
    }
    if (of_type >= kMostSharedPerType) {
      full = Full{fill_id_, record.connection_type};
      return CompactEdges::kOwnRecord;
    }
  }
  shared_[kind] = record;
  std::size_t at = (hash >> 40) % kSharedIndexSize;
  while (shared_index_[at].load(std::memory_order_relaxed) != 0) at = (at + 1) % kSharedIndexSize;
  shared_index_[at].store(tag | kind, std::memory_order_release);
  shared_count_.store(kind + 1, std::memory_order_release);
  return found(static_cast<std::uint8_t>(kind));
}

StableGraphBulkFill::OwnRecords& StableGraphBulkFill::own_records_of_this_thread() {
  struct Mine {
    std::uint64_t fill = 0;
    OwnRecords* records = nullptr;
  };
  thread_local Mine mine;
  if (mine.fill != fill_id_) {
    const std::lock_guard lock(records_lock_);
    own_records_.push_back(std::make_unique<OwnRecords>());
    mine = Mine{fill_id_, own_records_.back().get()};
  }
  return *mine.records;
}

[[gnu::noinline]] void StableGraphBulkFill::keep_own_record(EdgeIndex index, EdgeRecord&& record) {
  own_records_of_this_thread().add(index, std::move(record));
}

void StableGraphBulkFill::set_compact_edge(EdgeIndex index, NodeIndex source, NodeIndex target, EdgeRecord&& record) {
  const std::uint8_t kind = record_kind(record);
  if (kind == CompactEdges::kOwnRecord) [[unlikely]] keep_own_record(index, std::move(record));
  compact_->set(index, source, target, kind);
}

void StableGraphBulkFill::hand_over_records() {
  const std::uint32_t shared_count = shared_count_.load(std::memory_order_acquire);
  std::vector<EdgeRecord>& shared = compact_->shared_records();
  shared.reserve(shared_count);
  for (std::uint32_t kind = 0; kind < shared_count; ++kind) shared.push_back(std::move(shared_[kind]));
  shared_.reset();
  shared_index_.reset();
  sightings_.reset();
  // A slot is marked as holding its own record only beside the record's adding: with no record added, none
  // is marked, and the slots need no bits to find them.
  if (own_records_.empty()) return;
  const std::size_t own = compact_->count_own_records();
  // Each thread's list is in slot order, as the runs it decoded were handed out in slot order: the lists
  // are merged a stretch at a time, each chunk going as soon as its records have moved, so that the records
  // are never held twice.
  struct Cursor {
    OwnRecords* list;
    std::size_t chunk = 0;
    std::size_t at = 0;

    std::size_t filled() const noexcept {
      return chunk + 1 == list->chunks.size() ? list->in_last : OwnRecords::kChunk;
    }
    bool done() const noexcept { return chunk >= list->chunks.size(); }
    CompactEdges::OwnRecord& head() const noexcept { return list->chunks[chunk][at]; }
    void advance() noexcept {
      if (++at < filled()) return;
      list->chunks[chunk++].reset();
      at = 0;
    }
  };
  std::vector<Cursor> cursors;
  for (const std::unique_ptr<OwnRecords>& list : own_records_) {
    if (!list->chunks.empty() && list->in_last > 0) cursors.push_back(Cursor{list.get()});
  }
  std::size_t taken = 0;
  for (;;) {
    Cursor* first = nullptr;
    EdgeIndex next_other = kNoIndex;
    for (Cursor& cursor : cursors) {
      if (cursor.done()) continue;
      if (first == nullptr || cursor.head().edge < first->head().edge) {
        if (first != nullptr) next_other = std::min(next_other, first->head().edge);
        first = &cursor;
      } else {
        next_other = std::min(next_other, cursor.head().edge);
      }
    }
    if (first == nullptr) break;
    do {
      if (!compact_->append_own_record(first->head().edge, std::move(first->head().record)))
        error::raise_internal_fault("edge records of their own are not those of the slots that hold one");
      first->advance();
      ++taken;
    } while (!first->done() && first->head().edge < next_other);
  }
  own_records_.clear();
  if (taken != own) error::raise_internal_fault("an edge slot holds no record of its own");
}

void StableGraphBulkFill::push_node(NodeRecord record) {
  if (edges_started_) error::raise_internal_fault("a node slot was pushed after the first edge slot");
  if (live_.size() >= kNoIndex) error::raise_internal_fault("node index space exhausted");
  if (record.properties.is_vacancy()) error::raise_internal_fault("a node was pushed with the vacancy for its properties");
  graph_.nodes_.emplace_back(StableGraph::NodeSlot{std::move(record), {kNoIndex, kNoIndex}});
  live_.push_back(1);
  ++graph_.node_count_;
}

void StableGraphBulkFill::push_vacant_node() {
  if (edges_started_) error::raise_internal_fault("a node slot was pushed after the first edge slot");
  if (live_.size() >= kNoIndex) error::raise_internal_fault("node index space exhausted");
  graph_.nodes_.emplace_back();
  live_.push_back(0);
}

void StableGraphBulkFill::place_node(NodeIndex index, NodeRecord record) {
  std::construct_at(graph_.nodes_.raw_place(index), StableGraph::NodeSlot{std::move(record), {kNoIndex, kNoIndex}});
  placed_live_[index] = 1;
}

void StableGraphBulkFill::place_vacant_node(NodeIndex index) {
  std::construct_at(graph_.nodes_.raw_place(index));
  placed_live_[index] = 0;
}

void StableGraphBulkFill::adopt_placed_nodes(std::size_t end) {
  if (edges_started_) error::raise_internal_fault("node slots were placed after the first edge slot");
  if (end > graph_.nodes_.capacity() || end > node_room_)
    error::raise_internal_fault("node slots were placed beyond their reserved room");
  const std::size_t from = live_.size();
  if (end <= from) return;
  live_.insert(live_.end(), placed_live_.get() + from, placed_live_.get() + end);
  graph_.nodes_.adopt_constructed(end);
  graph_.node_count_ += static_cast<std::size_t>(std::count(live_.begin() + static_cast<std::ptrdiff_t>(from), live_.end(), 1));
}

void StableGraphBulkFill::spread_nodes_around(std::span<const std::uint32_t> holes) {
  if (edges_started_) error::raise_internal_fault("node slots were spread after the first edge slot");
  if (holes.empty()) return;
  const std::size_t live = live_.size();
  std::size_t kept_holes = holes.size();
  std::size_t end = live + holes.size();
  while (kept_holes > 0 && holes[kept_holes - 1] == end - 1) {
    --kept_holes;
    --end;
  }
  SlotArray<StableGraph::NodeSlot> spread;
  std::vector<std::uint8_t> flags;
  flags.reserve(end);
  std::size_t next_hole = 0;
  std::size_t next_live = 0;
  for (std::size_t n = 0; n < end; ++n) {
    if (next_hole < kept_holes && holes[next_hole] == n) {
      ++next_hole;
      spread.emplace_back();
      flags.push_back(0);
      continue;
    }
    if (next_live >= live || live_[next_live] == 0) error::raise_internal_fault("node slots do not match their holes");
    spread.emplace_back(std::move(graph_.nodes_[next_live++]));
    flags.push_back(1);
  }
  if (next_live != live) error::raise_internal_fault("node slots do not match their holes");
  graph_.nodes_ = std::move(spread);
  live_ = std::move(flags);
}

void StableGraphBulkFill::start_edges() {
  if (edges_started_) return;
  edges_started_ = true;
  if (!edges_in_slots_) {
    // No node slot is added once edges have started: every end lies below the slots there are now.
    compact_ = std::make_shared<CompactEdges>(live_.size());
    graph_.compact_ = compact_;
    shared_ = std::make_unique<EdgeRecord[]>(CompactEdges::kOwnRecord);
    shared_index_ = std::make_unique<std::atomic<std::uint64_t>[]>(kSharedIndexSize);
    sightings_ = std::make_unique<std::atomic<std::uint16_t>[]>(kSightingSlots);
  }
  live_bits_.assign((live_.size() + 63) / 64, 0);
  for (std::size_t n = 0; n < live_.size(); ++n) {
    live_bits_[n / 64] |= std::uint64_t{live_[n] != 0} << (n % 64);
  }
}

void StableGraphBulkFill::endpoint_fault(NodeIndex source, NodeIndex target) const {
  const NodeIndex endpoint = node_live(source) ? target : source;
  error::raise_internal_fault("edge endpoint " + std::to_string(endpoint) + " is not a live node");
}

void StableGraphBulkFill::materialize_pending_vacant_edges() {
  if (compact_) {
    for (; pending_vacant_edges_ > 0; --pending_vacant_edges_) compact_->push(kNoIndex, kNoIndex, 0);
    return;
  }
  auto& edges = graph_.edges_;
  for (; pending_vacant_edges_ > 0; --pending_vacant_edges_) edges.emplace_back();
}

void StableGraphBulkFill::push_edge(NodeIndex source, NodeIndex target, EdgeRecord record) {
  start_edges();
  check_endpoints(source, target);
  if (edge_slots() >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  materialize_pending_vacant_edges();
  if (compact_) {
    const std::size_t index = compact_->size();
    compact_->push(kNoIndex, kNoIndex, 0);
    set_compact_edge(static_cast<EdgeIndex>(index), source, target, std::move(record));
    return;
  }
  StableGraph::EdgeSlot& slot = graph_.edges_.emplace_back();
  slot.record = std::move(record);
  slot.endpoints = {source, target};
}

void StableGraphBulkFill::push_vacant_edge() {
  start_edges();
  if (edge_slots() >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  ++pending_vacant_edges_;
}

void StableGraphBulkFill::place_edge(EdgeIndex index, NodeIndex source, NodeIndex target, EdgeRecord&& record) {
  check_endpoints(source, target);
  if (compact_) {
    set_compact_edge(index, source, target, std::move(record));
    return;
  }
  std::construct_at(graph_.edges_.raw_place(index),
                    StableGraph::EdgeSlot{std::move(record), {source, target}, {kNoIndex, kNoIndex}});
}

void StableGraphBulkFill::place_vacant_edge(EdgeIndex index) {
  if (compact_) {
    compact_->set(index, kNoIndex, kNoIndex, 0);
    return;
  }
  std::construct_at(graph_.edges_.raw_place(index));
}

void StableGraphBulkFill::adopt_placed_edges(std::size_t end) {
  if (pending_vacant_edges_ != 0) error::raise_internal_fault("edge slots were placed after pending vacant slots");
  start_edges();
  if (end > (compact_ ? compact_->capacity() : graph_.edges_.capacity()))
    error::raise_internal_fault("edge slots were placed beyond their reserved room");
  if (compact_) {
    compact_->adopt(end);
    return;
  }
  graph_.edges_.adopt_constructed(end);
}

namespace {

// Both chain directions of every edge slot, in ascending slot order: each live edge takes the heads its
// endpoints had and becomes their new head; each vacant slot takes the vacant slot before it as its first
// link. One pass over the slots themselves: compact endpoint arrays beside them made the linking reach less
// memory, but took two more arrays of fresh pages for every open, which cost more than they saved. Indices
// are held plus one, as compact links hold them (0 is kNoIndex), so that compact slots are linked without
// taking their fields apart: a node's heads are at its held index, and the heads hold held edge indices.
struct ChainHeads {
  std::vector<EdgeIndex> outgoing;
  std::vector<EdgeIndex> incoming;
  EdgeIndex last_vacant = 0;
  std::size_t live = 0;

  EdgeIndex outgoing_of(std::size_t node) const noexcept { return outgoing[node + 1] - 1u; }
  EdgeIndex incoming_of(std::size_t node) const noexcept { return incoming[node + 1] - 1u; }
};

// The two roads to the slots the linking reads and writes, each reading a slot once (`read`), its ends
// (held plus one) from what it read, and writing its chain links (held plus one) beside what it read:
// writable slots (the tests' road, on the graph's slot array) and compact links.
template <class Slots>
struct SlotLinking {
  Slots& edges;

  std::array<NodeIndex, 2> read(std::size_t e) const noexcept { return edges[e].endpoints; }
  static std::array<NodeIndex, 2> held_ends(std::array<NodeIndex, 2> read) noexcept {
    return {read[0] + 1u, read[1] + 1u};
  }
  void link(std::size_t e, std::array<NodeIndex, 2>, EdgeIndex held_out, EdgeIndex held_in) const noexcept {
    edges[e].next = {held_out - 1u, held_in - 1u};
  }
};

template <class Slots>
SlotLinking<Slots> linking_of(Slots& edges) noexcept {
  return {edges};
}
CompactEdges::Linking linking_of(CompactEdges& edges) noexcept { return edges.linking(); }

template <class Linking>
ChainHeads link_chains(const Linking& edges, std::size_t slots, std::size_t nodes) {
  ChainHeads links;
  for (std::vector<EdgeIndex>* heads : {&links.outgoing, &links.incoming}) {
    reserve_on_huge_pages(*heads, nodes + 1);
    heads->assign(nodes + 1, 0);
  }
  EdgeIndex* out = links.outgoing.data();
  EdgeIndex* in = links.incoming.data();
  const auto link = [&](std::size_t e) {
    const auto read = edges.read(e);
    const auto [source, target] = edges.held_ends(read);
    const auto held = static_cast<EdgeIndex>(e + 1);
    if (source == 0) {
      edges.link(e, read, links.last_vacant, 0);
      links.last_vacant = held;
      return;
    }
    edges.link(e, read, out[source], in[target]);
    out[source] = held;
    in[target] = held;
    ++links.live;
  };
  // The heads are reached at random; fetching a few dozen slots ahead overlaps their misses.
  constexpr std::size_t kAhead = 32;
  std::size_t e = 0;
  for (; e + kAhead < slots; ++e) {
    const auto ahead = edges.held_ends(edges.read(e + kAhead));
    if (ahead[0] != 0) {
      __builtin_prefetch(&out[ahead[0]], 1);
      __builtin_prefetch(&in[ahead[1]], 1);
    }
    link(e);
  }
  for (; e < slots; ++e) link(e);
  return links;
}

// Vacant edge slots after the last live one are dropped before the chains are linked.
template <class EdgeSlots>
ChainHeads link_trimmed_chains(EdgeSlots& edges, std::size_t nodes) {
  const auto linking = linking_of(edges);
  std::size_t slots = edges.size();
  while (slots > 0 && linking.held_ends(linking.read(slots - 1))[0] == 0) --slots;
  edges.truncate(slots);
  return link_chains(linking, slots, nodes);
}

}  // namespace

void StableGraphBulkFill::finish() {
  // Vacant edge slots after the last live edge are dropped.
  pending_vacant_edges_ = 0;
  ChainHeads chains;
  if (compact_) {
    chains = link_trimmed_chains(*compact_, live_.size());
    hand_over_records();
    // A graph with no edge slot has nothing to keep compact.
    if (compact_->size() == 0) graph_.compact_.reset();
    compact_.reset();
  } else {
    chains = link_trimmed_chains(graph_.edges_, live_.size());
  }
  graph_.free_edge_ = chains.last_vacant - 1u;
  graph_.edge_count_ = chains.live;

  // Node slots: live ones take their chain heads; vacant ones form the free list, highest first, each
  // linking the next lower (links[0]) and the next higher (links[1]) vacant slot.
  NodeIndex free_node = kNoIndex;
  for (std::size_t n = 0; n < live_.size(); ++n) {
    auto& links = graph_.nodes_[n].links;
    if (live_[n] != 0) {
      links = {chains.outgoing_of(n), chains.incoming_of(n)};
      continue;
    }
    links = {free_node, kNoIndex};
    if (free_node != kNoIndex) graph_.nodes_[free_node].links[1] = static_cast<NodeIndex>(n);
    free_node = static_cast<NodeIndex>(n);
  }
  graph_.free_node_ = free_node;
  ++graph_.node_changes_;
}

}  // namespace tessel::graph::storage
