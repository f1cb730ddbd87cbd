/*
 * Keeps the numbered ring of change events behind one mutex. Public operations take the lock and
 * then use the `_locked` helpers, which must not lock again because the mutex is not recursive.
 * Appending numbers events at the back, eviction drops them from the front, and reads turn a
 * sequence number into a ring position by subtraction.
 */
#include "graph/cdc/cdc_log.hpp"

#include <algorithm>
#include <atomic>
#include <random>
#include <utility>

namespace tessel::graph::cdc {

namespace {

// Epochs tell logs apart for cursors, so two logs of one process never share one.
std::atomic<std::uint64_t> g_next_epoch{1};

// Never 0, so that no log's identity reads as "none".
std::uint64_t draw_log_id() {
  std::random_device source;
  std::uint64_t id = 0;
  while (id == 0) id = (static_cast<std::uint64_t>(source()) << 32) ^ static_cast<std::uint64_t>(source());
  return id;
}

}  // namespace

std::string_view cdc_enrichment_name(CdcEnrichment enrichment) noexcept {
  return enrichment == CdcEnrichment::Full ? "full" : "off";
}

CdcLog::CdcLog(std::uint64_t epoch, std::uint64_t log_id, std::uint64_t capacity, CdcEnrichment enrichment)
    : epoch_(epoch), log_id_(log_id), capacity_(capacity), enrichment_(enrichment) {}

std::shared_ptr<CdcLog> CdcLog::create(std::uint64_t capacity, CdcEnrichment enrichment) {
  // Relaxed order is enough: the atomic increment alone makes the numbers distinct, and no other
  // data is published through it.
  const std::uint64_t epoch = g_next_epoch.fetch_add(1, std::memory_order_relaxed);
  // The constructor is private, so `std::make_shared` could not reach it.
  return std::shared_ptr<CdcLog>(new CdcLog(epoch, draw_log_id(), std::max<std::uint64_t>(capacity, 1), enrichment));
}

std::shared_ptr<CdcLog> CdcLog::private_copy() const {
  const std::lock_guard lock(mutex_);
  // The copy keeps epoch and identity, so both logs count as the same one to a cursor. Only the
  // source needs locking, as nobody else can see the copy yet.
  std::shared_ptr<CdcLog> copy(new CdcLog(epoch_, log_id_, capacity_, enrichment_));
  copy->ring_ = ring_;
  copy->next_seq_ = next_seq_;
  return copy;
}

CdcStatus CdcLog::status_locked() const {
  CdcStatus status;
  status.epoch = epoch_;
  status.capacity = capacity_;
  status.buffered = ring_.size();
  // With capacity 3 and five events appended, the ring holds 3 to 5: earliest 3, current 5,
  // buffered 3. For a new log earliest is 1 and current 0.
  status.earliest = ring_.empty() ? next_seq_ : ring_.front().seq;
  status.current = next_seq_ - 1;
  status.enrichment = enrichment_;
  status.log_id = log_id_;
  return status;
}

void CdcLog::evict_to_capacity_locked() {
  while (ring_.size() > capacity_) ring_.pop_front();
}

CdcStatus CdcLog::status() const {
  const std::lock_guard lock(mutex_);
  return status_locked();
}

CdcRetention CdcLog::retention() const {
  const std::lock_guard lock(mutex_);
  return CdcRetention{ring_.empty() ? next_seq_ : ring_.front().seq, capacity_, enrichment_};
}

CdcStatus CdcLog::reconfigure(std::uint64_t capacity, CdcEnrichment enrichment) {
  const std::lock_guard lock(mutex_);
  capacity_ = std::max<std::uint64_t>(capacity, 1);
  enrichment_ = enrichment;
  evict_to_capacity_locked();
  return status_locked();
}

void CdcLog::adopt_retention(const CdcRetention& retention) {
  const std::lock_guard lock(mutex_);
  while (!ring_.empty() && ring_.front().seq < retention.earliest) ring_.pop_front();
  capacity_ = std::max<std::uint64_t>(retention.capacity, 1);
  enrichment_ = retention.enrichment;
  evict_to_capacity_locked();
}

void CdcLog::append(std::vector<CdcEvent> events) {
  if (events.empty()) return;
  const std::lock_guard lock(mutex_);
  for (CdcEvent& event : events) {
    ring_.push_back(CdcEntry{std::move(event), next_seq_});
    ++next_seq_;
    // Evicting after each event keeps the ring at most one over capacity even for a huge batch.
    // Events evicted at once still use up their numbers.
    evict_to_capacity_locked();
  }
}

std::vector<CdcEntry> CdcLog::read(std::uint64_t from, std::optional<std::uint64_t> limit,
                                   const std::function<bool(const CdcEntry&)>& admits) const {
  std::vector<CdcEntry> out;
  // Zero must be handled here, since the loop tests the limit only after adding an entry.
  if (limit && *limit == 0) return out;
  const std::lock_guard lock(mutex_);
  // Sequence numbers are consecutive, so the first entry above `from` is found by its distance.
  std::size_t start = ring_.size();
  // A position older than the ring starts at the oldest retained entry; the evicted ones are
  // skipped silently.
  if (ring_.empty() || from < ring_.front().seq) {
    start = 0;
  } else if (from - ring_.front().seq + 1 < ring_.size()) {
    // With entries 10 to 14 and `from` 11, start is 2, which is entry 12. With `from` 14 the
    // distance is 5, not below the size, so nothing is read.
    start = static_cast<std::size_t>(from - ring_.front().seq + 1);
  }
  for (std::size_t i = start; i < ring_.size(); ++i) {
    // `admits` runs under the mutex, so it must not call back into this log. Rejected entries do
    // not count towards the limit, and an empty function admits everything.
    if (admits && !admits(ring_[i])) continue;
    out.push_back(ring_[i]);
    if (limit && out.size() >= *limit) break;
  }
  return out;
}

}  // namespace tessel::graph::cdc
