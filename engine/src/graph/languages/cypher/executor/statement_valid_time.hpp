#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_slice.hpp"

namespace tessel::graph::languages::cypher::pattern {
class RowFilter;
}

// What a statement run as of a valid-time instant keeps for its whole length: the row filter every scan,
// hop and count consults, and the instant itself. Both are installed once, before the first clause runs,
// and then only read, by as many worker threads as the statement uses; a second value offered for a cell
// that is already set is dropped, so every reader sees one value or none.
namespace tessel::graph::languages::cypher::executor {

class StatementValidTime {
 public:
  // The installed filter, or null when the statement runs unfiltered. Valid while this record lives.
  const pattern::RowFilter* filter() const noexcept { return filter_view_.load(std::memory_order_acquire); }
  // A shared handle on the installed filter, for callers that keep it past the statement's clauses.
  std::shared_ptr<const pattern::RowFilter> shared_filter() const;
  // The statement's instant, or none.
  std::optional<features::temporal::ValidInstant> instant() const;

  // Stores the filter when no filter is installed yet; false when the offer was dropped.
  bool install_filter(std::shared_ptr<const pattern::RowFilter> filter);
  // Stores the instant when none is installed yet; false when the offer was dropped.
  bool install_instant(const features::temporal::ValidInstant& instant);

  // The valid slice the statement's graph algorithms run on, once the first of them obtained it; else null.
  std::shared_ptr<const features::temporal::ValidSlice> slice() const;
  // Keeps the slice when none is kept yet, and answers the kept one.
  std::shared_ptr<const features::temporal::ValidSlice> offer_slice(
      std::shared_ptr<const features::temporal::ValidSlice> slice);

 private:
  mutable std::mutex install_;
  std::shared_ptr<const pattern::RowFilter> filter_;
  std::atomic<const pattern::RowFilter*> filter_view_{nullptr};
  std::optional<features::temporal::ValidInstant> instant_;
  std::atomic<bool> has_instant_{false};
  std::shared_ptr<const features::temporal::ValidSlice> slice_;
};

}  // namespace tessel::graph::languages::cypher::executor
