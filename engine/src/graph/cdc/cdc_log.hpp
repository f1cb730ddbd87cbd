#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/cdc/cdc_event.hpp"

// The change-data-capture log of one graph: a bounded ring of change events, oldest first, each with its
// sequence number. It lives only in this process; a saved graph carries at most a hand-off record.
namespace tessel::graph::cdc {

enum class CdcEnrichment : std::uint8_t { Off = 0, Full = 1 };

std::string_view cdc_enrichment_name(CdcEnrichment enrichment) noexcept;

inline constexpr std::uint64_t kCdcDefaultCapacity = 65'536;
inline constexpr std::uint64_t kCdcMaxCapacity = 10'000'000;

struct CdcStatus {
  std::uint64_t epoch = 0;
  std::uint64_t capacity = 0;
  std::uint64_t buffered = 0;
  // The sequence number of the oldest retained event, or the next one when none is retained.
  std::uint64_t earliest = 0;
  // The sequence number of the newest event ever appended; 0 before the first.
  std::uint64_t current = 0;
  CdcEnrichment enrichment = CdcEnrichment::Off;
  // The log's identity (see `CdcLog`).
  std::uint64_t log_id = 0;

  friend bool operator==(const CdcStatus&, const CdcStatus&) = default;
};

// What a reconfiguration carries from one log into another: where the ring starts and its two settings.
struct CdcRetention {
  std::uint64_t earliest = 0;
  std::uint64_t capacity = 0;
  CdcEnrichment enrichment = CdcEnrichment::Off;
};

// Shared by reference count between the graph, its copies and the readers on other threads. Every operation
// holds the one mutex for its whole duration, so a reader sees all of a statement's events or none.
// Invariants: sequence numbers in the ring increase by one from front to back; after every operation the ring
// holds at most `capacity` entries; the next sequence number never goes down.
// Epochs number the logs of one process only, so a process started anew hands out epoch 1 again: each log also
// draws a random identity, which its cursors carry, so that a cursor of another process's log is told apart.
class CdcLog {
 public:
  // A new log with an empty ring, next sequence number 1 and the next epoch of the process-wide counter.
  // `capacity` is at least 1 (the caller checked it).
  static std::shared_ptr<CdcLog> create(std::uint64_t capacity, CdcEnrichment enrichment);

  // A copy of the ring, numbering, epoch and settings, for a statement that may reconfigure the log.
  std::shared_ptr<CdcLog> private_copy() const;

  CdcStatus status() const;
  CdcRetention retention() const;

  // Sets both settings and drops the oldest entries that no longer fit; the epoch and numbering stay.
  CdcStatus reconfigure(std::uint64_t capacity, CdcEnrichment enrichment);

  // Drops the entries older than `retention.earliest`, then takes over its settings (capacity at least 1) and
  // drops the oldest entries that no longer fit.
  void adopt_retention(const CdcRetention& retention);

  // Numbers and appends the events in order as one batch, evicting from the front past the capacity.
  void append(std::vector<CdcEvent> events);

  // Copies of the entries numbered above `from` that `admits` accepts, oldest first, at most `limit` of them.
  std::vector<CdcEntry> read(std::uint64_t from, std::optional<std::uint64_t> limit,
                             const std::function<bool(const CdcEntry&)>& admits) const;

 private:
  CdcLog(std::uint64_t epoch, std::uint64_t log_id, std::uint64_t capacity, CdcEnrichment enrichment);
  CdcStatus status_locked() const;
  void evict_to_capacity_locked();

  mutable std::mutex mutex_;
  std::deque<CdcEntry> ring_;
  std::uint64_t epoch_ = 0;
  std::uint64_t log_id_ = 0;
  std::uint64_t next_seq_ = 1;
  std::uint64_t capacity_ = kCdcDefaultCapacity;
  CdcEnrichment enrichment_ = CdcEnrichment::Off;
};

}  // namespace tessel::graph::cdc
