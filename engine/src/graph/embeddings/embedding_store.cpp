/*
 * Keeps float vectors packed in one array, a slot for each, with the id of every slot, the reverse
 * map, the norms and an optional HNSW index over slot numbers. Writes update the arrays at once
 * and leave the index behind; the tracker remembers which slots changed until refresh_hnsw works
 * them in. Removal moves the last slot into the gap, which changes slot numbers and so costs the
 * index. The lock guards the index, not the vectors or maps, so callers must keep writers apart
 * from other users of the store.
 */
#include "graph/embeddings/embedding_store.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace tessel::graph::embeddings {

std::string_view index_state_name(IndexState state) {
  switch (state) {
    case IndexState::None: return "none";
    case IndexState::Online: return "online";
    case IndexState::Stale: return "stale";
  }
  // Answers for a value outside the listed states.
  return "none";
}

EmbeddingStore EmbeddingStore::with_metric(std::size_t dimension, std::optional<std::string> metric) {
  EmbeddingStore store(dimension);
  store.metric_ = std::move(metric);
  return store;
}

EmbeddingStore::EmbeddingStore(const EmbeddingStore& other)
    : dimension_(other.dimension_),
      data_(other.data_),
      slot_ids_(other.slot_ids_),
      norms_(other.norms_),
      metric_(other.metric_),
      model_(other.model_),
      id_to_slot_(other.id_to_slot_),
      source_hashes_(other.source_hashes_),
      tracker_(other.tracker_) {
  // The index is copied in the body because the source's lock must be held first; a refresh could
  // otherwise change it during the copy. The lock itself is not copied.
  std::shared_lock lock(*other.index_lock_);
  index_ = other.index_;
}

EmbeddingStore& EmbeddingStore::operator=(const EmbeddingStore& other) {
  // The copy is made in full before this store is touched, so a failed allocation leaves the old
  // content in place.
  if (this != &other) *this = EmbeddingStore(other);
  return *this;
}

EmbeddingStore::EmbeddingStore(EmbeddingStore&& other) noexcept
    : dimension_(other.dimension_),
      data_(std::move(other.data_)),
      slot_ids_(std::move(other.slot_ids_)),
      norms_(std::move(other.norms_)),
      metric_(std::move(other.metric_)),
      model_(std::move(other.model_)),
      id_to_slot_(std::move(other.id_to_slot_)),
      source_hashes_(std::move(other.source_hashes_)),
      index_lock_(std::move(other.index_lock_)),
      index_(std::move(other.index_)),
      tracker_(other.tracker_) {
  // The index methods dereference the lock without a null test, so the emptied store needs a new
  // one to stay usable.
  other.index_lock_ = std::make_unique<std::shared_mutex>();
  // A moved-from optional still counts as holding a value; without the reset has_index would go on
  // answering true.
  other.index_.reset();
}

EmbeddingStore& EmbeddingStore::operator=(EmbeddingStore&& other) noexcept {
  if (this == &other) return *this;
  dimension_ = other.dimension_;
  data_ = std::move(other.data_);
  slot_ids_ = std::move(other.slot_ids_);
  norms_ = std::move(other.norms_);
  metric_ = std::move(other.metric_);
  model_ = std::move(other.model_);
  id_to_slot_ = std::move(other.id_to_slot_);
  source_hashes_ = std::move(other.source_hashes_);
  // The target's old lock is destroyed here, so nobody may hold it, for instance through a live
  // HnswRead, during the assignment.
  index_lock_ = std::move(other.index_lock_);
  index_ = std::move(other.index_);
  tracker_ = other.tracker_;
  other.index_lock_ = std::make_unique<std::shared_mutex>();
  other.index_.reset();
  return *this;
}

EmbeddingStore::~EmbeddingStore() = default;

// Overwrites the vector of a known id in its slot, or appends a slot for a new id. A vector of the
// wrong length is refused before anything changes.
std::expected<std::size_t, std::string> EmbeddingStore::set_embedding(std::uint64_t id, std::span<const float> vector) {
  if (vector.size() != dimension_) {
    return std::unexpected("a vector of " + std::to_string(vector.size()) + " values does not fit a store of dimension " +
                           std::to_string(dimension_));
  }
  const float norm = l2_norm(vector);
  if (auto found = id_to_slot_.find(id); found != id_to_slot_.end()) {
    const std::size_t slot = found->second;
    // Slot s starts at s * dimension: with dimension 3, slot 2 fills floats 6 to 8.
    std::copy_n(vector.begin(), dimension_, data_.begin() + static_cast<std::ptrdiff_t>(slot * dimension_));
    norms_[slot] = norm;
    tracker_.mark_dirty(static_cast<std::uint32_t>(slot));
    return slot;
  }
  const std::size_t slot = slot_ids_.size();
  id_to_slot_.emplace(id, slot);
  slot_ids_.push_back(id);
  data_.insert(data_.end(), vector.begin(), vector.begin() + static_cast<std::ptrdiff_t>(dimension_));
  norms_.push_back(norm);
  // A slot past the covered range needs no mark, since refresh_hnsw finds it by its number; only
  // one inside the range has to be marked.
  if (slot < tracker_.covered()) tracker_.mark_dirty(static_cast<std::uint32_t>(slot));
  return slot;
}

std::optional<std::size_t> EmbeddingStore::slot_of(std::uint64_t id) const {
  const auto found = id_to_slot_.find(id);
  if (found == id_to_slot_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::span<const float>> EmbeddingStore::vector_of(std::uint64_t id) const {
  const auto slot = slot_of(id);
  if (!slot) return std::nullopt;
  // The span points into the store's array, so an append or a removal can leave it dangling or
  // showing other values.
  return std::span<const float>(data_).subspan(*slot * dimension_, dimension_);
}

std::optional<std::pair<std::span<const float>, float>> EmbeddingStore::vector_and_norm(std::uint64_t id) const {
  const auto slot = slot_of(id);
  if (!slot) return std::nullopt;
  return std::pair{std::span<const float>(data_).subspan(*slot * dimension_, dimension_), norms_[*slot]};
}

// Takes the id's entry away altogether; it does not bring back a vector that was overwritten. An
// entry in the last slot is simply popped, any other goes through remove_embedding.
void EmbeddingStore::undo_set_embedding(std::uint64_t id) {
  const auto slot = slot_of(id);
  if (slot_ids_.empty() || !slot) return;
  if (*slot + 1 != slot_ids_.size()) {
    remove_embedding(id);
    return;
  }
  id_to_slot_.erase(id);
  source_hashes_.erase(id);
  slot_ids_.pop_back();
  norms_.pop_back();
  data_.resize(*slot * dimension_);
  // An index that never covered the slot remains valid. With 5 slots covered, undoing slot 5 keeps
  // the index, while undoing slot 4 drops it.
  if (*slot >= tracker_.covered()) return;
  discard_index();
}

// Fills the gap with the last slot, so the cost does not grow with the slots behind it: removing 7
// from [7, 3, 9] leaves [9, 3]. Slot numbers held elsewhere may then name another id, which is why
// the index is discarded.
std::optional<EmbeddingEntry> EmbeddingStore::remove_embedding(std::uint64_t id) {
  const auto found = id_to_slot_.find(id);
  if (found == id_to_slot_.end()) return std::nullopt;
  const std::size_t slot = found->second;
  id_to_slot_.erase(found);
  discard_index();
  EmbeddingEntry entry;
  entry.slot = slot;
  if (auto hash = source_hashes_.find(id); hash != source_hashes_.end()) {
    entry.source_hash = hash->second;
    source_hashes_.erase(hash);
  }
  const auto begin = data_.begin() + static_cast<std::ptrdiff_t>(slot * dimension_);
  // The vector is copied out before the last slot is written over it.
  entry.vector.assign(begin, begin + static_cast<std::ptrdiff_t>(dimension_));
  const std::size_t last = slot_ids_.size() - 1;
  if (slot != last) {
    const std::uint64_t moved = slot_ids_[last];
    slot_ids_[slot] = moved;
    id_to_slot_[moved] = slot;
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(last * dimension_), dimension_, begin);
    norms_[slot] = norms_[last];
  }
  slot_ids_.pop_back();
  data_.resize(last * dimension_);
  norms_.pop_back();
  return entry;
}

std::expected<void, std::string> EmbeddingStore::renumber_ids(
    const std::function<std::optional<std::uint64_t>(std::uint64_t)>& renumber) {
  // This first loop only reads and collects, so its error returns leave the store as it was.
  std::vector<std::uint64_t> gone;
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> new_of;
  new_of.reserve(slot_ids_.size());
  hashing::FlatHashSet<std::uint64_t> taken;
  for (std::size_t slot = 0; slot < slot_ids_.size(); ++slot) {
    const std::uint64_t id = slot_ids_[slot];
    const auto found = id_to_slot_.find(id);
    if (found == id_to_slot_.end() || found->second != slot) {
      return std::unexpected(std::string("internal error: slot_to_node and node_to_slot remain a bijection"));
    }
    if (const std::optional<std::uint64_t> renumbered = renumber(id)) {
      // Two ids given the same new number would share one map entry and leave a slot without its
      // own.
      if (!taken.insert(*renumbered).second) {
        return std::unexpected("internal error: two embedded ids renumbered to " + std::to_string(*renumbered));
      }
      new_of.emplace(id, *renumbered);
    } else {
      gone.push_back(id);
    }
  }
  // The loop proved that each slot has its map entry; equal sizes rule out map entries that have
  // no slot.
  if (id_to_slot_.size() != slot_ids_.size()) {
    return std::unexpected(std::string("internal error: slot_to_node and node_to_slot remain a bijection"));
  }
  // Only removals cost the index. If every id survives, it stays, because it refers to slots and
  // not to ids.
  for (const std::uint64_t id : gone) (void)remove_embedding(id);
  // The hashes go into a new map because old and new ids can overlap: with 1 becoming 2 and 2
  // becoming 3, renaming in place could overwrite an entry not yet moved. Hashes of ids without a
  // vector are dropped.
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> hashes;
  hashes.reserve(source_hashes_.size());
  for (const auto& [id, hash] : source_hashes_) {
    if (const auto renumbered = new_of.find(id); renumbered != new_of.end()) hashes.emplace(renumbered->second, hash);
  }
  id_to_slot_.clear();
  for (std::size_t slot = 0; slot < slot_ids_.size(); ++slot) {
    // Removal may have reordered the slots, but each id left has an entry in new_of, so the lookup
    // succeeds.
    slot_ids_[slot] = new_of.at(slot_ids_[slot]);
    id_to_slot_.emplace(slot_ids_[slot], slot);
  }
  source_hashes_ = std::move(hashes);
  return {};
}

void EmbeddingStore::refresh_norms() {
  norms_.clear();
  norms_.reserve(slot_ids_.size());
  for (std::size_t s = 0; s < slot_ids_.size(); ++s) {
    norms_.push_back(l2_norm(std::span<const float>(data_).subspan(s * dimension_, dimension_)));
  }
}

// Rebuilds the norms and stops at the first value that is not finite, answering its position in
// the whole array and the value: the second value of slot 2 at dimension 4 is position 9. After
// such a failure the norms cover only the slots before the bad one.
std::expected<void, std::pair<std::size_t, float>> EmbeddingStore::recompute_norms() {
  norms_.clear();
  norms_.reserve(slot_ids_.size());
  for (std::size_t s = 0; s < slot_ids_.size(); ++s) {
    const auto vector = std::span<const float>(data_).subspan(s * dimension_, dimension_);
    const float sum = sum_of_squares(vector);
    if (!std::isfinite(sum)) {
      if (auto bad = first_non_finite(vector)) return std::unexpected(std::pair{s * dimension_ + bad->first, bad->second});
      // Finite values can still overflow when squared: 1e20 squared is beyond the float range.
      // Such a vector is accepted with an infinite norm.
      norms_.push_back(std::numeric_limits<float>::infinity());
      continue;
    }
    norms_.push_back(std::sqrt(sum));
  }
  return {};
}

std::optional<std::string> EmbeddingStore::validate() const {
  const std::size_t slots = slot_ids_.size();
  // Dividing first ensures that slots * dimension_ below cannot wrap around.
  if (dimension_ != 0 && slots > std::numeric_limits<std::size_t>::max() / dimension_) {
    return "embedding data cardinality overflows usize";
  }
  if (data_.size() != slots * dimension_) return "embedding data cardinality does not match its slot count";
  if (id_to_slot_.size() != slots) return "embedding node/slot maps have different cardinalities";
  // With equal sizes, each slot finding itself through its id proves that the two maps mirror each
  // other.
  for (std::size_t s = 0; s < slots; ++s) {
    const auto found = id_to_slot_.find(slot_ids_[s]);
    if (found == id_to_slot_.end() || found->second != s) return "embedding node/slot maps are not a bijection";
  }
  return std::nullopt;
}

bool EmbeddingStore::has_index() const {
  std::shared_lock lock(*index_lock_);
  return index_.has_value();
}

IndexState EmbeddingStore::index_state() const {
  if (!has_index()) return IndexState::None;
  return pending_count() == 0 ? IndexState::Online : IndexState::Stale;
}

// Gives access to an index with no pending changes, or nothing. Up to the tracker's limit it may
// refresh first: with a limit of 100, 50 pending slots are worked in and 150 give nothing.
std::optional<HnswRead> EmbeddingStore::read_hnsw(bool refresh_allowed) {
  if (const std::uint64_t pending = pending_count(); pending != 0) {
    if (!refresh_allowed || pending > tracker_.auto_refresh_limit()) return std::nullopt;
    // The refresh takes the lock exclusively, so it must run before the shared lock below; holding
    // both on one thread would deadlock.
    refresh_hnsw();
    if (pending_count() != 0) return std::nullopt;
  }
  std::shared_lock lock(*index_lock_);
  // The refresh may have dropped the index, so its presence is tested again under the lock.
  if (!index_) return std::nullopt;
  // The lock travels with the result and keeps the index from being replaced while it is read. A
  // thread must let go of it before it refreshes or installs an index.
  return HnswRead(std::move(lock), *index_);
}

std::optional<HnswRead> EmbeddingStore::read_current_hnsw() const {
  std::shared_lock lock(*index_lock_);
  if (!index_ || pending_count() != 0) return std::nullopt;
  return HnswRead(std::move(lock), *index_);
}

std::size_t EmbeddingStore::refresh_hnsw() {
  std::unique_lock lock(*index_lock_);
  if (!index_) return 0;
  // Taking the batch clears it from the tracker, so the slots must be worked in now or the index
  // given up.
  auto batch = tracker_.take(static_cast<std::uint32_t>(slot_count()));
  if (!batch) return 0;
  std::vector<std::uint32_t> changed(batch->dirty.begin(), batch->dirty.end());
  for (std::uint32_t s = batch->old_covered; s < batch->new_covered; ++s) changed.push_back(s);
  // New slots have to go in by ascending number, each one extending the index by a node. With slot
  // 2 dirty and coverage growing from 5 to 8, the order is 2, 5, 6, 7.
  std::sort(changed.begin(), changed.end());
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const std::uint32_t slot = changed[i];
    const auto step = slot < index_->node_count() ? index_->relink(slot, data_, norms_, dimension_)
                                                  : index_->incremental_insert(slot, data_, norms_, dimension_);
    if (!step) {
      // A failed step leaves the index only partly updated, so it is dropped. The count returned
      // includes the failed slot.
      index_.reset();
      return i + 1;
    }
  }
  return changed.size();
}

void EmbeddingStore::install_index(HnswIndex index) {
  {
    std::unique_lock lock(*index_lock_);
    index_ = std::move(index);
  }
  // Declares all present slots covered, so the index passed in must have been built from the
  // store's current content.
  tracker_.reset_covering(static_cast<std::uint32_t>(slot_count()));
}

void EmbeddingStore::discard_index() {
  {
    std::unique_lock lock(*index_lock_);
    index_.reset();
  }
  tracker_.reset();
}

// Unlike install_index, keeps the tracker it is given, so changes pending at the time of the
// snapshot stay pending.
void EmbeddingStore::restore_index(HnswIndex index, SlotChangeTracker tracker) {
  std::unique_lock lock(*index_lock_);
  index_ = std::move(index);
  tracker_ = tracker;
}

std::optional<HnswTopology> EmbeddingStore::index_topology() const {
  std::shared_lock lock(*index_lock_);
  if (!index_) return std::nullopt;
  return index_->topology();
}

// Builds a store from its arrays, answering the first repeated id as the error: [4, 4] gives 4.
// Norms stay empty and the data size is not compared with the slot count; validate checks the
// size, and the norms need a separate pass.
std::expected<EmbeddingStore, std::uint64_t> EmbeddingStore::from_parts(std::size_t dimension, std::vector<float> data,
                                                                        std::vector<std::uint64_t> slot_ids,
                                                                        std::optional<std::string> metric,
                                                                        std::optional<std::string> model) {
  EmbeddingStore store(dimension);
  store.id_to_slot_.reserve(slot_ids.size());
  for (std::size_t s = 0; s < slot_ids.size(); ++s) {
    if (!store.id_to_slot_.emplace(slot_ids[s], s).second) return std::unexpected(slot_ids[s]);
  }
  store.data_ = std::move(data);
  store.slot_ids_ = std::move(slot_ids);
  store.metric_ = std::move(metric);
  store.model_ = std::move(model);
  return store;
}

std::uint64_t store_index_seed(const EmbeddingStore& store) {
  // Depends on the slot count alone, so stores with equally many slots get the same seed.
  return static_cast<std::uint64_t>(store.slot_count()) ^ 0x9E3779B97F4A7C15ULL;
}

// Builds an index over all slots and installs it in place of an earlier one. The checks come
// first, so a refused call leaves the present index alone.
std::expected<void, std::string> build_store_hnsw_index(EmbeddingStore& store, VectorMetric metric, HnswParams params,
                                                        std::uint64_t seed, unsigned threads) {
  if (metric == VectorMetric::Poincare) {
    return std::unexpected("HNSW does not support the Poincaré metric; it stays on the exact (brute-force) path.");
  }
  if (store.dimension() == 0) return std::unexpected("HNSW index construction requires a non-zero embedding dimension");
  if (auto bad = HnswIndex::check_params(params)) return std::unexpected(*bad);
  if (auto bad = store.validate()) return std::unexpected(*bad);
  // A store fresh from from_parts has no norms yet, and the build needs one for each slot.
  if (store.norms().size() != store.slot_count()) store.refresh_norms();
  store.install_index(HnswIndex::build(store.data(), store.norms(), store.dimension(), metric, params, seed, threads));
  return {};
}

}  // namespace tessel::graph::embeddings
