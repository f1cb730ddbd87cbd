/*
 * Turns rows' valid-time bounds into sorted lists of microsecond endpoints, then answers counts
 * and hidden-row masks from them. The builder takes rows one by one, judges each as unreadable,
 * empty or an interval, and files it within a byte budget; finish consumes the builder and sorts
 * the lists. Once it has declined, rows still update the counters but nothing more is stored. The
 * endpoint counts come from binary searches on the finished index, and the mask builder uses those
 * counts as positions in the id lists, so counts and index must belong together.
 */
#include "graph/features/temporal/endpoint_index.hpp"

#include <algorithm>
#include <limits>

#include "datatypes/local_datetime.hpp"
#include "graph/features/temporal/validity_mask.hpp"

namespace tessel::graph::features::temporal {

using datatypes::Value;

namespace {

// An open start sorts before the real starts and counts as started at every instant; an open end
// sorts last and is not reached by an instant. Both kinds of row therefore need no special case in
// the searches.
constexpr std::int64_t kOpenStart = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kPairSlotBytes = 48;
constexpr std::uint64_t kRowSlotBytes = 8;
// Nanoseconds need 128 bits here: a 32-bit day count times 86,400,000,000,000 can reach about
// 1.8e23, far beyond the 64-bit limit of about 9.2e18.
constexpr __int128 kNanosPerDay = static_cast<__int128>(86'400) * 1'000'000'000;

// An overflowing product becomes the largest value, so a huge cost compares as too large instead
// of wrapping to a small one.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

__int128 midnight_nanos(datatypes::Date day) { return static_cast<__int128>(day.days) * kNanosPerDay; }

// A bound at full precision, so that an interval is judged empty exactly as the row-by-row test judges it,
// whatever the index can or cannot hold of it afterwards.
__int128 bound_nanos(const ValidInstant& bound, BoundEnd end, ValidityConvention convention) {
  if (!bound.is_date) {
    return midnight_nanos(bound.at.date) + static_cast<__int128>(bound.at.secs) * 1'000'000'000 + bound.at.frac;
  }
  const __int128 first = midnight_nanos(bound.at.date);
  // A closed to date covers its whole day, so it stands at the day's last nanosecond.
  if (end == BoundEnd::To && convention == ValidityConvention::Closed) return first + kNanosPerDay - 1;
  return first;
}

// Dates always convert; none comes back only for a date-time that datetime_to_epoch_micros
// refuses.
std::optional<std::int64_t> bound_micros(const ValidInstant& bound, BoundEnd end, ValidityConvention convention) {
  if (!bound.is_date) return datetime_to_epoch_micros(bound.at);
  return date_bound_micros(bound.at.date.days, end, convention);
}

template <class T>
void reserve_exactly(std::vector<T>& list, std::size_t capacity) {
  if (list.capacity() < capacity) list.reserve(capacity);
}

}  // namespace

std::int64_t date_bound_micros(std::int32_t days, BoundEnd end, ValidityConvention convention) {
  // Day 1 gives 86,400,000,000 as a from bound and 172,799,999,999 as a closed to bound. Widening
  // before the multiplication keeps it from overflowing 32 bits.
  const std::int64_t first = static_cast<std::int64_t>(days) * kMicrosPerDay;
  if (end == BoundEnd::To && convention == ValidityConvention::Closed) return first + kMicrosPerDay - 1;
  return first;
}

std::optional<std::int64_t> datetime_to_epoch_micros(const datatypes::LocalDateTime& at) {
  // A fraction of 2,000 ns is 2 microseconds, while 1,500 ns is refused rather than rounded, since
  // rounding would move the bound. A fraction of a full second or more is refused too.
  if (at.frac % 1'000 != 0 || at.frac >= 1'000'000'000) return std::nullopt;
  // The representable dates span under 300,000 years either side of 1970, well inside 64-bit microseconds.
  return datatypes::epoch_seconds(at) * 1'000'000 + static_cast<std::int64_t>(at.frac / 1'000);
}

std::optional<EndpointCounts> valid_time_endpoint_counts(const EndpointIndex& index, const ValidInstant& instant) {
  std::int64_t low = 0;
  std::int64_t high = 0;
  // A date asks about its whole day: a row counts if it has started by the day's last microsecond
  // and has not ended before its first. A date-time makes both limits the same.
  if (instant.is_date) {
    low = static_cast<std::int64_t>(instant.at.date.days) * kMicrosPerDay;
    high = low + kMicrosPerDay - 1;
  } else {
    const auto micros = datetime_to_epoch_micros(instant.at);
    if (!micros) return std::nullopt;
    low = high = *micros;
  }
  // With starts {0, 10} and ends {5, 20}, the instant 5 finds one row started. Closed counts no
  // end, leaving one valid row; half-open counts the end at 5, leaving none. Empty rows are kept
  // out of both lists, so each ended row has also started and the difference cannot go below zero.
  EndpointCounts counts;
  counts.started = static_cast<std::uint64_t>(std::upper_bound(index.starts.begin(), index.starts.end(), high) -
                                              index.starts.begin());
  // Closed: an interval ending before the instant's first microsecond is over; half open, one ending on it.
  const auto ended = index.half_open ? std::upper_bound(index.ends.begin(), index.ends.end(), low)
                                     : std::lower_bound(index.ends.begin(), index.ends.end(), low);
  counts.ended = static_cast<std::uint64_t>(ended - index.ends.begin());
  return counts;
}

EndpointIndexBuilder::EndpointIndexBuilder(ValidityConvention convention, std::uint64_t budget)
    : budget_(budget), convention_(convention) {}

std::uint64_t EndpointIndexBuilder::reserved_bytes() const noexcept {
  // Both lists grow together and a slot pays for one entry in each, so the larger capacity is
  // charged.
  const std::uint64_t pairs = std::max(starts_.capacity(), ends_.capacity());
  return saturating_add(saturating_mul(kPairSlotBytes, pairs), saturating_mul(kRowSlotBytes, empty_.capacity()));
}

// Grows a list only when it is full, and only by what the budget still allows after the other kind
// of row is paid for. On OverBudget the row has not been added, and both callers here then decline
// the whole index.
PushStatus EndpointIndexBuilder::push(std::uint32_t row, std::optional<std::pair<std::int64_t, std::int64_t>> interval) {
  if (interval) {
    if (starts_.size() >= std::max(starts_.capacity(), ends_.capacity())) {
      const std::uint64_t rows_cost = saturating_mul(kRowSlotBytes, empty_.capacity());
      if (budget_ < rows_cost) return PushStatus::OverBudget;
      const std::uint64_t affordable = (budget_ - rows_cost) / kPairSlotBytes;
      if (affordable <= starts_.size()) return PushStatus::OverBudget;
      // With a budget of 1,000 bytes and no empty rows, 20 pairs are affordable: room goes to 16,
      // then to min(20, 32) = 20, and the 21st pair is refused.
      const std::uint64_t capacity = std::min<std::uint64_t>(affordable, std::max<std::uint64_t>(16, 2 * starts_.size()));
      reserve_exactly(starts_, capacity);
      reserve_exactly(ends_, capacity);
      // A vector may reserve more than it was asked for, so the cost is checked again on the
      // actual capacities.
      if (reserved_bytes() > budget_) return PushStatus::OverBudget;
    }
    starts_.emplace_back(interval->first, row);
    ends_.emplace_back(interval->second, row);
    return PushStatus::Pushed;
  }
  if (empty_.size() >= empty_.capacity()) {
    // The pairs' room is charged first; the empty rows may grow into whatever is left.
    const std::uint64_t pairs_cost = saturating_mul(kPairSlotBytes, std::max(starts_.capacity(), ends_.capacity()));
    if (budget_ < pairs_cost) return PushStatus::OverBudget;
    const std::uint64_t affordable = (budget_ - pairs_cost) / kRowSlotBytes;
    if (affordable <= empty_.size()) return PushStatus::OverBudget;
    reserve_exactly(empty_, std::min<std::uint64_t>(affordable, std::max<std::uint64_t>(16, 2 * empty_.size())));
    if (reserved_bytes() > budget_) return PushStatus::OverBudget;
  }
  empty_.push_back(row);
  return PushStatus::Pushed;
}

void EndpointIndexBuilder::decline(IndexDeclineReason reason) {
  // An unreadable bound is always the reason given; the others only name the first cause.
  if (declined_ && reason != IndexDeclineReason::UnreadableBound) return;
  // The counters are left alone, so finish can still report totals over every row.
  declined_ = reason;
  starts_ = {};
  ends_ = {};
  empty_ = {};
}

void EndpointIndexBuilder::add_row(std::uint32_t row, const Value& from, const Value& to) {
  ++rows_seen_;
  const auto lower = value_to_instant_bound(from, BoundEnd::From);
  // The to bound is read only if the from bound was readable; otherwise the failure is carried
  // over, so a row with two bad bounds counts once.
  const auto upper = lower ? value_to_instant_bound(to, BoundEnd::To) : lower;
  if (!lower || !upper) {
    ++unreadable_rows_;
    decline(IndexDeclineReason::UnreadableBound);
    return;
  }
  bool empty = false;
  if (*lower && *upper) {
    const __int128 start = bound_nanos(**lower, BoundEnd::From, convention_);
    const __int128 end = bound_nanos(**upper, BoundEnd::To, convention_);
    empty = convention_ == ValidityConvention::Closed ? end < start : end <= start;
  }
  if (empty) ++empty_rows_;
  if (declined_) return;
  // Empty rows are filed before any conversion to microseconds, so their bounds may be finer than
  // a microsecond without causing a decline.
  if (empty) {
    if (push(row, std::nullopt) == PushStatus::OverBudget) decline(IndexDeclineReason::OverBudget);
    return;
  }
  std::int64_t start = kOpenStart;
  std::int64_t end = kOpenEnd;
  if (*lower) {
    const auto micros = bound_micros(**lower, BoundEnd::From, convention_);
    // One bound that cannot be held exactly gives up the whole index, because leaving the row out
    // would make the counts wrong.
    if (!micros) return decline(IndexDeclineReason::SubMicrosecond);
    start = *micros;
  }
  if (*upper) {
    const auto micros = bound_micros(**upper, BoundEnd::To, convention_);
    if (!micros) return decline(IndexDeclineReason::SubMicrosecond);
    end = *micros;
  }
  if (push(row, std::pair{start, end}) == PushStatus::OverBudget) decline(IndexDeclineReason::OverBudget);
}

void EndpointIndexBuilder::add_micros_row(std::uint32_t row, std::optional<std::int64_t> from,
                                          std::optional<std::int64_t> to) {
  ++rows_seen_;
  // Microseconds order as the full-precision bounds do: a closed date end sits on its day's last
  // microsecond, and every other bound on a whole microsecond.
  const bool empty = from && to && (convention_ == ValidityConvention::Closed ? *to < *from : *to <= *from);
  if (empty) ++empty_rows_;
  if (declined_) return;
  // An empty row is passed without an interval, which sends it to the empty list. An absent bound
  // takes its open sentinel here, after the emptiness test, where it must not count as a real
  // value.
  const auto interval = empty ? std::nullopt : std::optional(std::pair{from.value_or(kOpenStart), to.value_or(kOpenEnd)});
  if (push(row, interval) == PushStatus::OverBudget) decline(IndexDeclineReason::OverBudget);
}

SplitEndpoints sort_and_split_endpoints(std::vector<std::pair<std::int64_t, std::uint32_t>> endpoints) {
  // Pairs compare by bound, then by row: equal pairs are the same row's, so no stable order is needed.
  std::sort(endpoints.begin(), endpoints.end());
  SplitEndpoints out;
  out.bounds.reserve(endpoints.size());
  out.rows.reserve(endpoints.size());
  for (const auto& [bound, row] : endpoints) {
    out.bounds.push_back(bound);
    out.rows.push_back(row);
  }
  return out;
}

EndpointIndexLookup EndpointIndexBuilder::finish() && {
  EndpointIndexLookup out;
  out.rows_seen = rows_seen_;
  out.empty_rows = empty_rows_;
  out.unreadable_rows = unreadable_rows_;
  out.declined = declined_;
  // A declined result carries its counters and reason with a null index, so callers must check
  // before using the index.
  if (declined_) return out;
  auto index = std::make_shared<EndpointIndex>();
  index->half_open = convention_ == ValidityConvention::HalfOpen;
  SplitEndpoints starts = sort_and_split_endpoints(std::move(starts_));
  index->starts = std::move(starts.bounds);
  index->start_ids = std::move(starts.rows);
  SplitEndpoints ends = sort_and_split_endpoints(std::move(ends_));
  index->ends = std::move(ends.bounds);
  index->end_ids = std::move(ends.rows);
  empty_.shrink_to_fit();
  index->empty_ids = std::move(empty_);
  // Every row in end_ids is also in start_ids, so scanning the starts and the empty rows is
  // enough. The 1ull widens the sum, so the largest 32-bit row id does not wrap to 0.
  for (const std::uint32_t row : index->start_ids) index->id_bound = std::max<std::uint64_t>(index->id_bound, row + 1ull);
  for (const std::uint32_t row : index->empty_ids) index->id_bound = std::max<std::uint64_t>(index->id_bound, row + 1ull);
  out.index = std::move(index);
  return out;
}

// ---- masks of the rows indexes hide ----
namespace {

// Rounds up to whole 64-bit words: 0 gives 0, 64 gives 1 and 65 gives 2.
std::uint64_t words_for(std::uint64_t length) { return (length + 63) / 64; }

struct MaskLengths {
  std::uint64_t nodes = 0;
  std::uint64_t relationships = 0;
};

// Several parts may share one bitmap, so each bitmap takes the largest id_bound among its parts.
MaskLengths mask_lengths(const std::vector<MaskPart>& parts) {
  MaskLengths out;
  for (const MaskPart& part : parts) {
    std::uint64_t& length = part.relationship ? out.relationships : out.nodes;
    length = std::max(length, part.index->id_bound);
  }
  return out;
}

}  // namespace

SlotBitmap SlotBitmap::all_admitted(std::uint64_t length) {
  SlotBitmap out;
  out.length = length;
  // Bits beyond the length in the last word are set as well.
  out.words.assign(words_for(length), ~std::uint64_t{0});
  return out;
}

// Uses the same lengths as the build, so the size can be known before anything is allocated.
std::uint64_t validity_mask_bytes(const std::vector<MaskPart>& parts) {
  const MaskLengths lengths = mask_lengths(parts);
  return 8 * (words_for(lengths.nodes) + words_for(lengths.relationships));
}

// Starts with every slot admitted and only clears bits, so a row hidden by one part stays hidden
// whatever the other parts say, and the order of parts does not matter.
ValidityMask validity_mask_build(const std::vector<MaskPart>& parts) {
  const MaskLengths lengths = mask_lengths(parts);
  ValidityMask mask{SlotBitmap::all_admitted(lengths.nodes), SlotBitmap::all_admitted(lengths.relationships)};
  for (const MaskPart& part : parts) {
    SlotBitmap& bits = part.relationship ? mask.relationships : mask.nodes;
    const EndpointIndex& index = *part.index;
    // Not yet started, already ended, and never valid: the three disjoint runs of hidden rows.
    for (std::size_t i = part.counts.started; i < index.start_ids.size(); ++i) bits.hide(index.start_ids[i]);
    // Ends ascend, so the ended rows are exactly the first counts.ended ids; with 2 ended,
    // end_ids[0] and end_ids[1] are hidden.
    for (std::size_t i = 0; i < part.counts.ended; ++i) bits.hide(index.end_ids[i]);
    for (const std::uint32_t row : index.empty_ids) bits.hide(row);
  }
  return mask;
}

}  // namespace tessel::graph::features::temporal
