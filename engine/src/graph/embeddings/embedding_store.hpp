#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/embeddings/hnsw_index.hpp"
#include "graph/embeddings/slot_change_tracker.hpp"
#include "graph/embeddings/vector_metric.hpp"

namespace tessel::graph::embeddings {

// A vector taken out of a store, with what is needed to put it back.
struct EmbeddingEntry {
  std::optional<std::uint64_t> source_hash;
  std::vector<float> vector;
  std::size_t slot = 0;
};

class EmbeddingStore;

// A read-locked view of a store's index; the lock is held as long as the view lives.
class HnswRead {
 public:
  HnswRead(std::shared_lock<std::shared_mutex> lock, const HnswIndex& index) : lock_(std::move(lock)), index_(&index) {}
  const HnswIndex& index() const { return *index_; }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  const HnswIndex* index_;
};

// The index states the store listings report.
enum class IndexState : std::uint8_t { None, Online, Stale };
std::string_view index_state_name(IndexState state);

// The vectors of one text column of one entity type: slot s holds one entity's vector at
// data[s * dimension, (s + 1) * dimension), with its L2 norm, and the entity id maps to s and back.
// Invariants (validate): slot count * dimension fits, equals data's length, and the two id maps are inverse
// bijections; slots are dense, so removal moves the last slot into the hole. The optional HNSW index covers the
// first tracker.covered() slots; later changes are listed by the tracker and folded in by refresh_hnsw.
class EmbeddingStore {
 public:
  explicit EmbeddingStore(std::size_t dimension = 0) : dimension_(dimension) {}
  static EmbeddingStore with_metric(std::size_t dimension, std::optional<std::string> metric);

  EmbeddingStore(const EmbeddingStore& other);
  EmbeddingStore& operator=(const EmbeddingStore& other);
  EmbeddingStore(EmbeddingStore&& other) noexcept;
  EmbeddingStore& operator=(EmbeddingStore&& other) noexcept;
  ~EmbeddingStore();

  std::size_t dimension() const { return dimension_; }
  std::size_t slot_count() const { return slot_ids_.size(); }
  std::span<const float> data() const { return data_; }
  std::span<const float> norms() const { return norms_; }
  std::span<const std::uint64_t> slot_ids() const { return slot_ids_; }
  const std::optional<std::string>& metric() const { return metric_; }
  const std::optional<std::string>& model() const { return model_; }
  void set_metric(std::optional<std::string> metric) { metric_ = std::move(metric); }
  void set_model(std::optional<std::string> model) { model_ = std::move(model); }
  const hashing::FlatHashMap<std::uint64_t, std::uint64_t>& source_hashes() const { return source_hashes_; }
  void set_source_hash(std::uint64_t id, std::uint64_t hash) { source_hashes_[id] = hash; }
  void erase_source_hash(std::uint64_t id) { source_hashes_.erase(id); }
  SlotChangeTracker& tracker() { return tracker_; }
  const SlotChangeTracker& tracker() const { return tracker_; }

  // Writes the vector of `id` and returns its slot: the existing one, overwritten and marked for the index, or
  // the next one, appended. A vector of another length is refused and nothing changes (callers that take
  // vectors from users check them first and report their own messages).
  std::expected<std::size_t, std::string> set_embedding(std::uint64_t id, std::span<const float> vector);
  std::optional<std::size_t> slot_of(std::uint64_t id) const;
  std::optional<std::span<const float>> vector_of(std::uint64_t id) const;
  std::optional<std::pair<std::span<const float>, float>> vector_and_norm(std::uint64_t id) const;

  // Statement rollback of a vector the statement added: pops the last slot (the index survives when it never
  // covered it) or falls back to the general removal.
  void undo_set_embedding(std::uint64_t id);
  // Takes the vector of `id` out (the last slot moves into the hole) and discards the index; nothing and no
  // change when `id` has no slot.
  std::optional<EmbeddingEntry> remove_embedding(std::uint64_t id);

  // Gives every vector the new id `renumber` answers for its id, in place: the slots, the index and the
  // tracker stay as they are. An id it answers none for loses its vector (and the store its index). Fails,
  // changing nothing, with "internal error: ..." when the slot list and the id map are not a bijection or
  // two ids get the same new one.
  std::expected<void, std::string> renumber_ids(const std::function<std::optional<std::uint64_t>(std::uint64_t)>& renumber);

  void refresh_norms();
  // Rebuilds the norms; stops at the first NaN or infinite coordinate with its flat position and value.
  std::expected<void, std::pair<std::size_t, float>> recompute_norms();
  // The first broken invariant, or nothing.
  std::optional<std::string> validate() const;

  // dirty slots + slots appended since the index was built.
  std::uint64_t pending_count() const { return tracker_.pending_count(slot_count()); }
  bool has_index() const;
  IndexState index_state() const;
  // The index, caught up first when at most auto_refresh_limit changes are pending and refreshing is allowed;
  // nothing when there is no index or it stays stale (the caller scans exactly).
  std::optional<HnswRead> read_hnsw(bool refresh_allowed);
  // The index only when it covers every slot as it stands: a reader that may not write (a read statement over
  // a shared graph) never folds changes in and never reads an index that lags its vectors.
  std::optional<HnswRead> read_current_hnsw() const;
  // Folds the tracker's changes into a present index; the number of slots folded in (or the position of the
  // failing slot, the index then discarded).
  std::size_t refresh_hnsw();

  // Installs a built index covering every slot, resetting the tracker (its auto-refresh limit kept).
  void install_index(HnswIndex index);
  void discard_index();
  // The saved-graph road: restores a saved index with its tracker as they were.
  void restore_index(HnswIndex index, SlotChangeTracker tracker);
  std::optional<HnswTopology> index_topology() const;

  // Builds a store from decoded parts (maps rebuilt, norms left empty); fails with the repeated id.
  static std::expected<EmbeddingStore, std::uint64_t> from_parts(std::size_t dimension, std::vector<float> data,
                                                                 std::vector<std::uint64_t> slot_ids,
                                                                 std::optional<std::string> metric,
                                                                 std::optional<std::string> model);

 private:
  std::size_t dimension_ = 0;
  std::vector<float> data_;
  std::vector<std::uint64_t> slot_ids_;
  std::vector<float> norms_;
  std::optional<std::string> metric_;
  std::optional<std::string> model_;
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> id_to_slot_;
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> source_hashes_;
  // The index behind its own lock; the lock sits on the heap so a store stays movable.
  std::unique_ptr<std::shared_mutex> index_lock_ = std::make_unique<std::shared_mutex>();
  std::optional<HnswIndex> index_;
  SlotChangeTracker tracker_;
};

// The seed of a store's level draw: its slot count XOR 0x9E3779B97F4A7C15.
std::uint64_t store_index_seed(const EmbeddingStore& store);

// Builds and installs the HNSW index of a store after its refusals, in order: the Poincare metric, dimension 0,
// the tuning parameters, the structural check. Nothing changes on a refusal. `threads` 0 uses every thread.
std::expected<void, std::string> build_store_hnsw_index(EmbeddingStore& store, VectorMetric metric, HnswParams params,
                                                        std::uint64_t seed, unsigned threads = 0);

}  // namespace tessel::graph::embeddings
