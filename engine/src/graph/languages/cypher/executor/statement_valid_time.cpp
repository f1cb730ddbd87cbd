/*
 * Holds a statement's filter, instant and slice as cells that accept one value each. Writers
 * serialize on one mutex; the filter and instant are also published through atomics, so their
 * readers need no lock.
 */
#include "graph/languages/cypher/executor/statement_valid_time.hpp"

namespace tessel::graph::languages::cypher::executor {

std::shared_ptr<const pattern::RowFilter> StatementValidTime::shared_filter() const {
  // An unfiltered statement returns here without touching the mutex.
  if (filter() == nullptr) return nullptr;
  const std::lock_guard lock(install_);
  return filter_;
}

std::optional<features::temporal::ValidInstant> StatementValidTime::instant() const {
  // The instant is written before the flag is raised and never again, so a raised flag makes it readable.
  if (!has_instant_.load(std::memory_order_acquire)) return std::nullopt;
  return instant_;
}

bool StatementValidTime::install_filter(std::shared_ptr<const pattern::RowFilter> filter) {
  if (!filter) return false;
  const std::lock_guard lock(install_);
  if (filter_) return false;
  filter_ = std::move(filter);
  // Published after the owning pointer is set, so a reader that sees the raw pointer sees a
  // complete filter.
  filter_view_.store(filter_.get(), std::memory_order_release);
  return true;
}

bool StatementValidTime::install_instant(const features::temporal::ValidInstant& instant) {
  const std::lock_guard lock(install_);
  if (has_instant_.load(std::memory_order_relaxed)) return false;
  instant_ = instant;
  has_instant_.store(true, std::memory_order_release);
  return true;
}

std::shared_ptr<const features::temporal::ValidSlice> StatementValidTime::slice() const {
  const std::lock_guard lock(install_);
  return slice_;
}

std::shared_ptr<const features::temporal::ValidSlice> StatementValidTime::offer_slice(
    std::shared_ptr<const features::temporal::ValidSlice> slice) {
  const std::lock_guard lock(install_);
  // When two threads each build a slice, the later offer gets the earlier one back; a null offer
  // leaves the cell open.
  if (!slice_) slice_ = std::move(slice);
  return slice_;
}

}  // namespace tessel::graph::languages::cypher::executor
