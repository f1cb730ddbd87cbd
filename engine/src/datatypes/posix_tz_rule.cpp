/*
 * Parses a POSIX TZ string into standard and daylight offsets with two yearly transitions, and
 * evaluates that rule at a UTC instant. A cursor-based reader consumes the text strictly from left
 * to right, and the parser stops at the first part that does not fit. To evaluate, offset_at finds
 * the local year, turns both transitions into UTC instants of that year and tests which side of
 * them the given instant lies on.
 */
#include "datatypes/posix_tz_rule.hpp"

#include "datatypes/civil_date.hpp"
#include "datatypes/temporal.hpp"

namespace tessel::datatypes {
namespace {

// A cursor over the text. A failed read may leave the cursor moved, so callers give up on failure
// instead of trying another form.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  // An abbreviation: three or more letters, or anything between '<' and '>'.
  bool name() {
    if (take('<')) {
      const auto close = text_.find('>', pos_);
      if (close == std::string_view::npos) return false;
      pos_ = close + 1;
      return true;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && ((text_[pos_] >= 'a' && text_[pos_] <= 'z') || (text_[pos_] >= 'A' && text_[pos_] <= 'Z')))
      ++pos_;
    return pos_ - start >= 3;
  }

  // Reads at most six digits, so the value cannot overflow; a seventh digit stays unread for the
  // next step. No digit at all gives none.
  std::optional<std::uint32_t> number() {
    const std::size_t start = pos_;
    std::uint32_t v = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 6)
      v = v * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
    if (pos_ == start) return std::nullopt;
    return v;
  }

  // [+-]hh[:mm[:ss]] as signed seconds.
  std::optional<std::int32_t> clock() {
    std::int32_t sign = 1;
    if (take('-')) {
      sign = -1;
    } else {
      take('+');
    }
    const auto h = number();
    // Hours go up to 167, just under a week, because transition times may lie days away from their
    // date.
    if (!h || *h > 167) return std::nullopt;
    std::int32_t total = static_cast<std::int32_t>(*h) * 3600;
    // Minutes, then seconds, each optional: 3:30 gives 10,800 + 30 * 60 = 12,600. The sign is
    // applied last so that it covers the minutes and seconds too.
    for (std::int32_t unit : {60, 1}) {
      if (!take(':')) break;
      const auto part = number();
      if (!part || *part > 59) return std::nullopt;
      total += static_cast<std::int32_t>(*part) * unit;
    }
    return sign * total;
  }

  std::optional<PosixTzRule::Transition> transition() {
    PosixTzRule::Transition t;
    if (take('M')) {
      const auto m = number();
      if (!m || !take('.')) return std::nullopt;
      const auto w = number();
      if (!w || !take('.')) return std::nullopt;
      const auto d = number();
      if (!d || *m < 1 || *m > 12 || *w < 1 || *w > 5 || *d > 6) return std::nullopt;
      t.month = *m;
      t.week = *w;
      t.weekday = *d;
    } else {
      // Without an M the day is a plain number, and take('J') both consumes the letter and selects
      // the form.
      t.form = take('J') ? PosixTzRule::Transition::Form::JulianNoLeap : PosixTzRule::Transition::Form::ZeroBasedDay;
      const auto n = number();
      if (!n || *n > 365) return std::nullopt;
      t.day = *n;
    }
    if (take('/')) {
      const auto time = clock();
      if (!time) return std::nullopt;
      t.time = *time;
    }
    return t;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Local seconds since the epoch at which a transition happens in a year (in the local time in force
// before it).
std::int64_t transition_local_seconds(const PosixTzRule::Transition& t, std::int32_t year) {
  using Form = PosixTzRule::Transition::Form;
  std::int64_t days = 0;
  if (t.form == Form::MonthWeekDay) {
    // The dereferences here rely on the caller passing a year strictly inside the supported range;
    // a December rule also needs January of the following year.
    const Date first = *date_from_ymd(year, t.month, 1);
    // 1970-01-01 was a Thursday (weekday 4).
    const std::int64_t first_weekday = ((static_cast<std::int64_t>(first.days) + 4) % 7 + 7) % 7;
    // First matching weekday of the month, plus whole weeks. For M3.2.0 in 2024, 1 March is a
    // Friday (5), so 1 + (0 - 5 + 7) % 7 + 7 gives 10 March. M10.5.0 gives 34 that year, which the
    // loop below brings back to 27 October.
    std::int64_t day = 1 + (static_cast<std::int64_t>(t.weekday) - first_weekday + 7) % 7 + 7 * (t.week - 1);
    const std::uint32_t next_month = t.month == 12 ? 1 : t.month + 1;
    const Date after = *date_from_ymd(t.month == 12 ? year + 1 : year, next_month, 1);
    const std::int64_t month_length = after.days - first.days;
    while (day > month_length) day -= 7;  // week 5 means the last such weekday
    days = first.days + day - 1;
  } else {
    const Date jan1 = *date_from_ymd(year, 1, 1);
    std::int64_t offset = t.day;
    if (t.form == Form::JulianNoLeap) {
      const bool leap = date_from_ymd(year, 2, 29).has_value();
      // This form never counts 29 February, so day 60 is 1 March in every year: offset 59 in a
      // common year, 60 in a leap year.
      offset = t.day - 1 + (leap && t.day >= 60 ? 1 : 0);
    }
    days = jan1.days + offset;
  }
  return days * kSecondsPerDay + t.time;
}

}  // namespace

std::optional<PosixTzRule> parse_posix_tz_rule(std::string_view text) {
  RuleReader in(text);
  PosixTzRule rule;
  if (!in.name()) return std::nullopt;
  const auto std_west = in.clock();
  if (!std_west) return std::nullopt;
  // The text counts hours west of UTC, so the sign flips: EST5 gives -18,000.
  rule.std_offset = -*std_west;
  if (in.at_end()) return rule;
  if (!in.name()) return std::nullopt;
  // Daylight time defaults to one hour ahead of standard time unless the text gives its own
  // offset.
  rule.dst_offset = rule.std_offset + 3600;
  if (!in.peek(',') && !in.at_end()) {
    const auto dst_west = in.clock();
    if (!dst_west) return std::nullopt;
    rule.dst_offset = -*dst_west;
  }
  if (!in.take(',')) return std::nullopt;  // a daylight name without rules: nothing to follow
  const auto start = in.transition();
  if (!start || !in.take(',')) return std::nullopt;
  const auto end = in.transition();
  // Leftover text after the second transition rejects the whole rule.
  if (!end || !in.at_end()) return std::nullopt;
  rule.start = *start;
  rule.end = *end;
  return rule;
}

std::int32_t PosixTzRule::offset_at(std::int64_t utc_seconds) const {
  if (!dst_offset) return std_offset;
  // Floors the day count for instants before 1970, where plain division would round up to the next
  // day. The year is chosen by standard time.
  const std::int64_t local_days = (utc_seconds + std_offset) / kSecondsPerDay - ((utc_seconds + std_offset) % kSecondsPerDay < 0);
  const auto date = date_from_days(local_days);
  if (!date) return std_offset;
  const std::int32_t year = date_to_ymd(*date).year;
  // Edge years fall back to standard time, which keeps the neighbouring year needed for a December
  // rule within range.
  if (year <= kMinYear || year >= kMaxYear) return std_offset;
  // Each transition is written in the local time it ends, so the start subtracts the standard
  // offset and the end the daylight one. With EST5EDT, 02:00 becomes 07:00 UTC at the start and
  // 06:00 UTC at the end.
  const std::int64_t start_utc = transition_local_seconds(start, year) - std_offset;
  const std::int64_t end_utc = transition_local_seconds(end, year) - *dst_offset;
  // When the start falls later in the year than the end, as in southern zones, daylight time spans
  // New Year and the test is inverted. A transition instant already belongs to the new offset.
  const bool in_dst = start_utc < end_utc ? (utc_seconds >= start_utc && utc_seconds < end_utc)
                                          : !(utc_seconds >= end_utc && utc_seconds < start_utc);
  return in_dst ? *dst_offset : std_offset;
}

}  // namespace tessel::datatypes
