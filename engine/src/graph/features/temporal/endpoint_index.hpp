#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// The endpoint index of one valid-time declaration: every covered row's interval in microseconds since the
// epoch, as the from bounds ascending and the to bounds ascending, each with its row ids, plus the rows whose
// interval is empty. The rows valid at an instant then number (starts at or before it) minus (ends before
// it), two binary searches; the rows hidden are three disjoint runs of ids. A date bound stands for its whole
// UTC day: a from date is the day's first microsecond, a to date its last under the closed convention and its
// first under the half-open one, so the counts agree with the row-by-row validity test exactly.
namespace tessel::graph::features::temporal {

inline constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

// Why no index is available for a declaration.
enum class IndexDeclineReason : std::uint8_t { DiskMode = 0, UnreadableBound = 1, SubMicrosecond = 2, OverBudget = 3 };

struct EndpointIndex {
  std::vector<std::int64_t> starts;
  std::vector<std::uint32_t> start_ids;
  std::vector<std::int64_t> ends;
  std::vector<std::uint32_t> end_ids;
  std::vector<std::uint32_t> empty_ids;
  bool half_open = false;
  // One past the largest row id held, 0 for no row: the slots a mask of this index's rows must reach.
  std::uint64_t id_bound = 0;

  // Rows with an interval plus rows whose interval is empty.
  std::uint64_t covered_rows() const noexcept { return starts.size() + empty_ids.size(); }
  std::uint64_t byte_size() const noexcept {
    return 8 * (starts.size() + ends.size()) + 4 * (start_ids.size() + end_ids.size() + empty_ids.size());
  }
};

// A request's answer: the build's counters always, the index only when not declined.
struct EndpointIndexLookup {
  std::uint64_t rows_seen = 0;
  std::uint64_t empty_rows = 0;
  std::uint64_t unreadable_rows = 0;
  std::optional<IndexDeclineReason> declined;
  std::shared_ptr<const EndpointIndex> index;
};

// Starts at or before the instant and ends before it; started - ended rows are valid there.
struct EndpointCounts {
  std::uint64_t started = 0;
  std::uint64_t ended = 0;
  std::uint64_t valid() const noexcept { return started - ended; }
};

// A date-time's microseconds since the epoch; none when its fraction is not a whole number of microseconds.
std::optional<std::int64_t> datetime_to_epoch_micros(const datatypes::LocalDateTime& at);

// A date bound on the index's scale: its day's first microsecond, or for a closed to bound its last.
std::int64_t date_bound_micros(std::int32_t days, BoundEnd end, ValidityConvention convention);

// The counts at an instant; none for a date-time instant below microsecond precision.
std::optional<EndpointCounts> valid_time_endpoint_counts(const EndpointIndex& index, const ValidInstant& instant);

// One side of an index: the (bound, row) pairs sorted by bound, ties by row, split into two parallel lists.
struct SplitEndpoints {
  std::vector<std::int64_t> bounds;
  std::vector<std::uint32_t> rows;
};
SplitEndpoints sort_and_split_endpoints(std::vector<std::pair<std::int64_t, std::uint32_t>> endpoints);

enum class PushStatus : std::uint8_t { Pushed = 255, OverBudget = 3 };

// Collects the rows of one declaration within a byte budget on reserved capacity: a (start, end) pair slot
// costs 48 bytes and an empty-row slot 8, so an index past the budget is refused as it grows instead of after
// a whole build. A declined build drops its lists and keeps counting.
class EndpointIndexBuilder {
 public:
  EndpointIndexBuilder(ValidityConvention convention, std::uint64_t budget);

  // Appends a row with an interval (start and end in microseconds) or, without one, to the empty rows.
  PushStatus push(std::uint32_t row, std::optional<std::pair<std::int64_t, std::int64_t>> interval);
  // One row's bounds as stored: counted, converted, and filed as an interval, an empty row or a decline.
  void add_row(std::uint32_t row, const datatypes::Value& from, const datatypes::Value& to);
  // One row whose bounds are already on the index's scale (`date_bound_micros`, or a date-time's
  // microseconds); none is an open end. Counted and filed as `add_row` files the same bounds.
  void add_micros_row(std::uint32_t row, std::optional<std::int64_t> from, std::optional<std::int64_t> to);
  // Stops collecting; the counters go on.
  void decline(IndexDeclineReason reason);

  // The sorted index, or the decline, with the counters.
  EndpointIndexLookup finish() &&;

  std::uint64_t reserved_bytes() const noexcept;
  std::uint64_t budget() const noexcept { return budget_; }

 private:
  std::vector<std::pair<std::int64_t, std::uint32_t>> starts_;
  std::vector<std::pair<std::int64_t, std::uint32_t>> ends_;
  std::vector<std::uint32_t> empty_;
  std::uint64_t budget_ = 0;
  ValidityConvention convention_ = ValidityConvention::Closed;
  std::uint64_t rows_seen_ = 0;
  std::uint64_t empty_rows_ = 0;
  std::uint64_t unreadable_rows_ = 0;
  std::optional<IndexDeclineReason> declined_;
};

}  // namespace tessel::graph::features::temporal
