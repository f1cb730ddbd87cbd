/*
 * Answers lookups of derived valid-time data for one graph stamp and decides what may stay in
 * memory. A finder whose stamp differs from the held one misses; an inserter first restamps, which
 * empties the caches on a mismatch, then looks again for an equal key, since another thread may
 * have filled it between the caller's miss and this insertion. Methods ending in `_locked` take no
 * lock and rely on the caller holding `mutex_`, exclusively where they change anything. Endpoint
 * indexes, duplicate-id tables and peer histograms share one byte budget with the queued masks,
 * and the masks are what gives way.
 */
#include "graph/features/temporal/temporal_caches.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tessel::graph::features::temporal {

std::uint64_t unsigned_environment_setting(std::string_view name, std::uint64_t default_value) {
  // The name is copied into a string because getenv needs a terminating null, which a string_view
  // does not promise.
  const char* raw = std::getenv(std::string(name).c_str());
  if (raw == nullptr) return default_value;
  std::string_view text(raw);
  // One sign is taken off: "+5" reads as 5, while "+" alone is left empty and "++5" fails at the
  // digit test, so both give the default. A minus sign or a space fails there too.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return default_value;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return default_value;
    // Both steps are checked, so the largest 64-bit value is still accepted: before its last digit
    // the product is 18446744073709551610, to which 5 can be added, but 6 overflows and gives the
    // default.
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
      return default_value;
  }
  return value;
}

std::uint64_t temporal_index_cap() {
  return unsigned_environment_setting(kTemporalIndexMaxBytesVariable, kTemporalIndexMaxBytesDefault);
}

std::optional<EndpointIndexLookup> TemporalCaches::find_endpoint_index(std::uint64_t stamp,
                                                                       const DeclarationTarget& target,
                                                                       const TemporalConfig& config) const {
  const std::shared_lock lock(mutex_);
  // `stamp_` is empty until the first insertion, and an empty optional equals no number, so fresh
  // caches miss at every stamp, 0 included.
  if (stamp_ != stamp) return std::nullopt;
  for (const Entry& entry : entries_)
    if (entry.target == target && entry.config == config) return entry.lookup;
  return std::nullopt;
}

// Entries that record a decline hold a null index or table and weigh nothing.
std::uint64_t TemporalCaches::held_bytes_locked() const {
  std::uint64_t held = 0;
  for (const Entry& entry : entries_)
    if (entry.lookup.index) held += entry.lookup.index->byte_size();
  for (const DuplicateIdsEntry& entry : duplicate_ids_)
    if (entry.table) held += entry.table->byte_size();
  // This part can grow without `mutex_`, because a slot installs its histogram under its own lock;
  // the sum is therefore taken anew at each admission and not kept as a running total.
  held += peer_histograms_->bytes();
  return held;
}

std::uint64_t TemporalCaches::build_budget(std::uint64_t stamp, std::uint64_t cap) const {
  const std::shared_lock lock(mutex_);
  // Data of another stamp is emptied by the insertion that follows, so it does not reduce the
  // budget.
  if (stamp_ != stamp) return cap;
  const std::uint64_t held = held_bytes_locked();
  // With a cap of 100, 70 held leaves 30 and 120 held leaves 0 where the subtraction would wrap.
  // The answer is a snapshot: insertion checks the size again through admit_locked.
  return held >= cap ? 0 : cap - held;
}

void TemporalCaches::drop_all_locked() {
  entries_.clear();
  masks_.clear();
  // The weak list carries no stamp of its own. Left in place, a mask that a running statement
  // still holds could answer validity_mask for the changed graph.
  weak_masks_.clear();
  endpoint_invalid_.clear();
  duplicate_ids_.clear();
  slices_.clear();
  bm25_statistics_.clear();
  full_guard_.reset();
  retrieval_guards_.clear();
  plain_route_.clear();
  disk_masks_.clear();
  statement_resolutions_.clear();
  peer_histograms_ = std::make_shared<PeerHistogramStore>();
}

void TemporalCaches::restamp_locked(std::uint64_t stamp) {
  // Any difference empties the caches, not only a higher stamp. With an equal stamp this does
  // nothing, so inserters can call it unconditionally.
  if (stamp_ == stamp) return;
  stamp_ = stamp;
  drop_all_locked();
}

void TemporalCaches::evict_oldest_mask_locked() {
  // `oldest` keeps the mask alive to the end of this function. After that the weak entry is dead
  // unless someone else still holds the mask.
  MaskEntry oldest = std::move(masks_.front());
  masks_.pop_front();
  // Pruned here too, so the list holds at most the masks still alive and the one just dropped.
  std::erase_if(weak_masks_, [](const auto& entry) { return entry.second.expired(); });
  weak_masks_.emplace_back(std::move(oldest.covered), oldest.mask);
  // A resolution kept here could hold the dropped mask alive, and its bytes would then still count
  // in admit_locked.
  statement_resolutions_.clear();
}

// Weighs the fixed bytes first, then drops queued masks until the rest fits. With cap 100, 40
// fixed and 30 asked, the room for masks is 30; three masks of 12 make 36, so the oldest goes and
// 24 fit. If a statement still holds that one, the sum stays 36 and the next is dropped as well. A
// refusal from inside the loop leaves the mask queue empty.
bool TemporalCaches::admit_locked(std::uint64_t bytes, std::uint64_t cap) {
  const std::uint64_t fixed = held_bytes_locked();
  // Testing `fixed > cap` first keeps `cap - fixed` from wrapping, and comparing against the
  // difference avoids a sum that could overflow. A request refused here costs no mask.
  if (fixed > cap || bytes > cap - fixed) return false;
  const std::uint64_t room = cap - fixed - bytes;
  for (;;) {
    std::uint64_t masks = 0;
    for (const MaskEntry& entry : masks_) masks += entry.mask->byte_size();
    // A dropped mask a statement still holds takes its memory all the same; the queue cannot hold it.
    for (const auto& [covered, weak] : weak_masks_) {
      const auto alive = weak.lock();
      if (!alive) continue;
      // A mask found in both lists is counted once.
      const bool queued = std::any_of(masks_.begin(), masks_.end(),
                                      [&](const MaskEntry& entry) { return entry.mask == alive; });
      if (!queued) masks += alive->byte_size();
    }
    if (masks <= room) return true;
    if (masks_.empty()) return false;
    evict_oldest_mask_locked();
  }
}

EndpointIndexLookup TemporalCaches::insert_endpoint_index(std::uint64_t stamp, const DeclarationTarget& target,
                                                          const TemporalConfig& config, EndpointIndexLookup built,
                                                          std::uint64_t cap) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (const Entry& entry : entries_)
    if (entry.target == target && entry.config == config) return entry.lookup;
  // Admission comes before the entry is stored, so the new index is not weighed twice. A refused
  // one is stored as a decline, and later lookups at this stamp get that answer without another
  // build.
  if (built.index && !admit_locked(built.index->byte_size(), cap)) {
    built.index.reset();
    built.declined = IndexDeclineReason::OverBudget;
  }
  entries_.push_back(Entry{target, config, built});
  return built;
}

// Looks in three steps: the queue, then masks dropped from it but still alive, then a build. The
// lock is exclusive from the start because even a hit reorders the queue.
std::shared_ptr<const ValidityMask> TemporalCaches::validity_mask(std::uint64_t stamp,
                                                                  const std::vector<CoveredTarget>& covered,
                                                                  const std::vector<MaskPart>& parts,
                                                                  std::uint64_t cap) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (auto it = masks_.begin(); it != masks_.end(); ++it) {
    if (it->covered != covered) continue;
    // Moved out and appended again to become the newest. The erase invalidates the iterator, which
    // is harmless only because the function returns without continuing the loop.
    MaskEntry hit = std::move(*it);
    masks_.erase(it);
    masks_.push_back(std::move(hit));
    return masks_.back().mask;
  }
  std::erase_if(weak_masks_, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [held, weak] : weak_masks_) {
    if (held != covered) continue;
    // The revived mask is not queued again; it can be found here for as long as somebody holds it.
    if (auto alive = weak.lock()) return alive;
  }
  // The size is worked out from the parts, so room is made before the mask is allocated.
  if (!admit_locked(validity_mask_bytes(parts), cap)) return nullptr;
  // The byte cap may be met by many small masks, so the number is bounded as well: with 8 queued,
  // the oldest goes before the new one is added.
  if (masks_.size() >= kMaskQueueLength) evict_oldest_mask_locked();
  auto mask = std::make_shared<const ValidityMask>(validity_mask_build(parts));
  masks_.push_back(MaskEntry{covered, mask});
  return mask;
}

std::optional<std::uint64_t> TemporalCaches::find_endpoint_invalid(std::uint64_t stamp,
                                                                   const std::vector<CoveredTarget>& covered) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return std::nullopt;
  for (const auto& [held, count] : endpoint_invalid_)
    if (held == covered) return count;
  return std::nullopt;
}

void TemporalCaches::insert_endpoint_invalid(std::uint64_t stamp, const std::vector<CoveredTarget>& covered,
                                             std::uint64_t count) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (const auto& entry : endpoint_invalid_)
    if (entry.first == covered) return;
  // Reached only for a list not yet held, so a repeated insertion never pushes out another entry.
  if (endpoint_invalid_.size() >= kEndpointInvalidLength) endpoint_invalid_.pop_front();
  endpoint_invalid_.emplace_back(covered, count);
}

std::size_t TemporalCaches::endpoint_invalid_count() const {
  const std::shared_lock lock(mutex_);
  return endpoint_invalid_.size();
}

std::optional<std::shared_ptr<const DuplicateIdTable>> TemporalCaches::find_duplicate_ids(
    std::uint64_t stamp, std::string_view type) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return std::nullopt;
  for (const DuplicateIdsEntry& entry : duplicate_ids_)
    if (entry.type == type) return entry.table;
  return std::nullopt;
}

std::shared_ptr<const DuplicateIdTable> TemporalCaches::insert_duplicate_ids(std::uint64_t stamp,
                                                                             std::string_view type,
                                                                             std::optional<DuplicateIdTable> built,
                                                                             std::uint64_t cap) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (const DuplicateIdsEntry& entry : duplicate_ids_)
    if (entry.type == type) return entry.table;
  std::shared_ptr<const DuplicateIdTable> table;
  // No table built and a table refused by the cap end alike, as an entry with a null pointer.
  // find_duplicate_ids then returns a filled optional holding null, which differs from the empty
  // optional of a type not yet tried.
  if (built && admit_locked(built->byte_size(), cap))
    table = std::make_shared<const DuplicateIdTable>(std::move(*built));
  duplicate_ids_.push_back(DuplicateIdsEntry{std::string(type), table});
  return table;
}

std::size_t TemporalCaches::duplicate_id_entry_count() const {
  const std::shared_lock lock(mutex_);
  return duplicate_ids_.size();
}

std::shared_ptr<const ValidSlice> TemporalCaches::find_slice(std::uint64_t stamp, const ValidSetKey& key) {
  // Exclusive although this is a lookup, because a hit moves the entry to the back of the queue.
  const std::unique_lock lock(mutex_);
  if (stamp_ != stamp) return nullptr;
  for (auto it = slices_.begin(); it != slices_.end(); ++it) {
    if (!(it->key == key)) continue;
    SliceEntry hit = std::move(*it);
    slices_.erase(it);
    slices_.push_back(std::move(hit));
    return slices_.back().slice;
  }
  return nullptr;
}

void TemporalCaches::insert_slice(std::uint64_t stamp, const ValidSetKey& key, std::shared_ptr<const ValidSlice> slice,
                                  std::uint64_t cap) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  // Tested before any eviction; otherwise a slice that can never fit would push out all the others
  // first.
  if (slice->slice_bytes > cap) return;
  for (const SliceEntry& entry : slices_)
    if (entry.key == key) return;
  std::uint64_t held = 0;
  for (const SliceEntry& entry : slices_) held += entry.slice->slice_bytes;
  // With cap 100 and slices of 40, 30 and 20 held, a new one of 35 makes 125; dropping the 40
  // brings it to 85 and the loop stops. As the new slice alone is within the cap, an empty queue
  // has room for it. Slices are weighed only against each other here and are not part of
  // held_bytes_locked.
  while (!slices_.empty() && held + slice->slice_bytes > cap) {
    held -= slices_.front().slice->slice_bytes;
    slices_.pop_front();
  }
  slices_.push_back(SliceEntry{key, std::move(slice)});
}

std::vector<std::shared_ptr<const ValidSlice>> TemporalCaches::slices() const {
  const std::shared_lock lock(mutex_);
  std::vector<std::shared_ptr<const ValidSlice>> out;
  for (const SliceEntry& entry : slices_) out.push_back(entry.slice);
  return out;
}

std::optional<FullGuard> TemporalCaches::find_full_guard(std::uint64_t stamp) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return std::nullopt;
  return full_guard_;
}

FullGuard TemporalCaches::insert_full_guard(std::uint64_t stamp, FullGuard built) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  // A refusal text is kept just like a guard, so declarations that cannot be read as one guard are
  // not examined again at this stamp.
  if (!full_guard_) full_guard_ = std::move(built);
  return *full_guard_;
}

std::shared_ptr<const RetrievalGuard> TemporalCaches::find_retrieval_guard(
    std::uint64_t stamp, std::optional<std::string_view> relationship_type) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return nullptr;
  // Two empty optionals compare equal, which is how the guard of nodes alone is found. It is
  // distinct from a type whose name is an empty string.
  for (const auto& [type, guard] : retrieval_guards_)
    if (type == relationship_type) return guard;
  return nullptr;
}

std::shared_ptr<const RetrievalGuard> TemporalCaches::insert_retrieval_guard(
    std::uint64_t stamp, std::optional<std::string_view> relationship_type, RetrievalGuard built) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (const auto& [type, guard] : retrieval_guards_)
    if (type == relationship_type) return guard;
  if (retrieval_guards_.size() >= kRetrievalGuardLength) retrieval_guards_.pop_front();
  auto kept = std::make_shared<const RetrievalGuard>(std::move(built));
  // The caller's view may not outlive the call, so the entry owns a copy of the type name.
  retrieval_guards_.emplace_back(relationship_type ? std::optional<std::string>(*relationship_type) : std::nullopt,
                                 kept);
  return kept;
}

std::size_t TemporalCaches::retrieval_guard_count() const {
  const std::shared_lock lock(mutex_);
  return retrieval_guards_.size();
}

std::optional<bool> TemporalCaches::find_plain_route(std::uint64_t stamp, const ValidInstant& instant) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return std::nullopt;
  for (const auto& [held, nothing_hidden] : plain_route_)
    if (valid_instants_equal(held, instant)) return nothing_hidden;
  return std::nullopt;
}

void TemporalCaches::insert_plain_route(std::uint64_t stamp, const ValidInstant& instant, bool nothing_hidden) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  // No equal instant is searched for, so a repeated answer takes a place of its own among the 8.
  if (plain_route_.size() >= kPlainRouteLength) plain_route_.pop_front();
  plain_route_.emplace_back(instant, nothing_hidden);
}

std::size_t TemporalCaches::plain_route_count() const {
  const std::shared_lock lock(mutex_);
  return plain_route_.size();
}

std::shared_ptr<const ValidityMask> TemporalCaches::find_disk_mask(std::uint64_t stamp,
                                                                   const ValidInstant& instant) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return nullptr;
  for (const auto& [held, mask] : disk_masks_)
    if (valid_instants_equal(held, instant)) return mask;
  return nullptr;
}

void TemporalCaches::insert_disk_mask(std::uint64_t stamp, const ValidInstant& instant,
                                      std::shared_ptr<const ValidityMask> mask) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (const auto& [held, kept] : disk_masks_)
    if (valid_instants_equal(held, instant)) return;
  // These masks are bounded by number alone; admit_locked neither counts nor drops them.
  if (disk_masks_.size() >= kDiskMaskLength) disk_masks_.pop_front();
  disk_masks_.emplace_back(instant, std::move(mask));
}

std::size_t TemporalCaches::disk_mask_count() const {
  const std::shared_lock lock(mutex_);
  return disk_masks_.size();
}

void TemporalCaches::declarations_changed() {
  // The stamp is left as it is, so the endpoint indexes, masks, slices and other entries that
  // remain can still be found.
  const std::unique_lock lock(mutex_);
  full_guard_.reset();
  retrieval_guards_.clear();
  plain_route_.clear();
  statement_resolutions_.clear();
}

bool operator==(const StatementResolutionKey& a, const StatementResolutionKey& b) {
  // The target lists are compared in order: the same targets listed differently make another key.
  return a.kind == b.kind && valid_instants_equal(a.instant, b.instant) && a.targets == b.targets;
}

std::shared_ptr<const StatementResolution> TemporalCaches::find_statement_resolution(
    std::uint64_t stamp, const StatementResolutionKey& key) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return nullptr;
  for (const auto& [held, resolved] : statement_resolutions_)
    if (held == key) return resolved;
  return nullptr;
}

std::shared_ptr<const StatementResolution> TemporalCaches::insert_statement_resolution(
    std::uint64_t stamp, StatementResolutionKey key, std::shared_ptr<const StatementResolution> resolved) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  // One pass both looks for the key and counts the entries of its kind, which share the queue with
  // the other kind.
  std::size_t same_kind = 0;
  for (const auto& [held, kept] : statement_resolutions_) {
    if (held == key) return kept;
    if (held.kind == key.kind) ++same_kind;
  }
  if (same_kind >= kStatementResolutionLength) {
    // With 8 row filters and 3 summaries held, a new row filter drops the oldest row filter and
    // leaves the summaries alone. The search cannot reach the end, since at least 8 entries of the
    // kind were just counted.
    const auto oldest = std::find_if(statement_resolutions_.begin(), statement_resolutions_.end(),
                                     [&](const auto& entry) { return entry.first.kind == key.kind; });
    statement_resolutions_.erase(oldest);
  }
  statement_resolutions_.emplace_back(std::move(key), resolved);
  return resolved;
}

std::size_t TemporalCaches::statement_resolution_count() const {
  const std::shared_lock lock(mutex_);
  return statement_resolutions_.size();
}

std::shared_ptr<PeerHistogramStore> TemporalCaches::peer_histograms(std::uint64_t stamp) {
  {
    // Current caches are served under the shared lock. It cannot be upgraded, so it is released
    // before the exclusive one is taken; if another thread restamps in between, restamp_locked
    // finds the stamps equal and keeps that thread's store.
    const std::shared_lock lock(mutex_);
    if (stamp_ == stamp) return peer_histograms_;
  }
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  return peer_histograms_;
}

std::uint64_t TemporalCaches::peer_histogram_build_after_ns(std::uint64_t relationships) const {
  {
    const std::shared_lock lock(mutex_);
    // A fixed 0 is a setting of its own, distinct from none. The environment is read only when
    // nothing is fixed, and after the lock is released.
    if (peer_histogram_build_after_ns_) return *peer_histogram_build_after_ns_;
  }
  return peer_histogram_threshold_ns(relationships);
}

void TemporalCaches::set_peer_histogram_build_after_ns(std::optional<std::uint64_t> ns) {
  const std::unique_lock lock(mutex_);
  peer_histogram_build_after_ns_ = ns;
}

bool TemporalCaches::admit_peer_histogram(std::uint64_t stamp, std::uint64_t bytes, std::uint64_t cap) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  // A yes reserves nothing: the bytes start to count once the histogram is installed in a slot of
  // the current store.
  return admit_locked(bytes, cap);
}

void TemporalCaches::clear() {
  const std::unique_lock lock(mutex_);
  // With no stamp, lookups miss until the next insertion or peer_histograms call sets one. A fixed
  // histogram build time survives the clearing.
  stamp_.reset();
  drop_all_locked();
}

bool operator==(const Bm25StatisticsKey& a, const Bm25StatisticsKey& b) {
  // The flag and the number come ahead of the strings, so keys that differ there cost no string
  // comparison.
  return a.relationship == b.relationship && a.generation == b.generation && a.type == b.type &&
         a.column == b.column && valid_instants_equal(a.instant, b.instant);
}

std::optional<algorithms::text_index::AdmittedDocuments> TemporalCaches::find_bm25_statistics(
    std::uint64_t stamp, const Bm25StatisticsKey& key) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return std::nullopt;
  for (const auto& [held, counted] : bm25_statistics_)
    if (held == key) return counted;
  return std::nullopt;
}

algorithms::text_index::AdmittedDocuments TemporalCaches::insert_bm25_statistics(
    std::uint64_t stamp, const Bm25StatisticsKey& key, algorithms::text_index::AdmittedDocuments counted) {
  const std::unique_lock lock(mutex_);
  restamp_locked(stamp);
  for (const auto& [held, kept] : bm25_statistics_)
    if (held == key) return kept;
  // Equality is enough: entries are added one at a time under the exclusive lock, so the size
  // cannot pass the limit.
  if (bm25_statistics_.size() == kBm25StatisticsLength) bm25_statistics_.pop_front();
  bm25_statistics_.emplace_back(key, counted);
  return counted;
}

// Counts queued masks only, not dropped ones that a statement keeps alive.
std::size_t TemporalCaches::mask_count() const {
  const std::shared_lock lock(mutex_);
  return masks_.size();
}

// Counts endpoint index entries, declines included; the other caches are not part of it.
std::size_t TemporalCaches::entry_count() const {
  const std::shared_lock lock(mutex_);
  return entries_.size();
}

}  // namespace tessel::graph::features::temporal
