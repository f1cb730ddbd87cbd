/*
 * Builds durations from ISO-8601 text or from a map of unit names to numbers. Both routes feed a
 * DurationAccumulator, which keeps exact integer sums apart from fractional ones for months, days
 * and seconds, plus a 128-bit nanosecond sum. finish() must come after the last component: it
 * carries each fraction down to the next smaller unit and checks the final ranges. Text is tried
 * first in the date-like form PYYYY-MM-DDThh:mm:ss and then as designators such as P1DT2H.
 */
#include "graph/languages/cypher/executor/scalar_functions/temporal_duration.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "datatypes/temporal.hpp"
#include "datatypes/text_trim.hpp"
#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/value_to_string.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The mean Gregorian month, 365.2425 / 12 days. It is applied only to the fraction of a month left
// over in finish(); whole months stay months.
constexpr double kDaysPerMonth = 30.436875;

std::unexpected<Failure> overflow(std::string_view key) {
  return fail("duration() " + std::string(key) + " component overflow");
}

// On overflow the wrapped value is still stored in sum, so a caller must give up on false and not
// use the sum again.
bool checked_add(std::int64_t& sum, std::int64_t a) { return !__builtin_add_overflow(sum, a, &sum); }

// The unit a key counts in, and how many of that unit one of the key is.
struct Unit {
  // Points into the accumulator that is being added to, so a Unit must not outlive the call that
  // made it.
  std::int64_t* sum;
  double* fraction;
  std::int64_t factor;
};

std::string unknown_key(std::string_view key) {
  return "duration(): unknown key '" + std::string(key) +
         "' (expected years/months/weeks/days/hours/minutes/seconds/milliseconds/microseconds/nanoseconds)";
}

std::int64_t sub_second_factor(std::string_view key) {
  if (key == "milliseconds") return 1'000'000;
  if (key == "microseconds") return 1'000;
  if (key == "nanoseconds") return 1;
  // Zero means the key is not a sub-second unit; the real factors are all at least 1.
  return 0;
}

// Converting a double outside the int64 range is undefined in C++, so the ends are clamped first.
// The bound is 2^63, one more than the largest int64, hence >= in the upper test.
std::int64_t saturating_truncation(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace

Status DurationAccumulator::add_whole(std::string_view key, std::int64_t n) {
  Unit unit{nullptr, nullptr, 0};
  if (key == "years") unit = {&months_, &fractional_months_, 12};
  else if (key == "months") unit = {&months_, &fractional_months_, 1};
  else if (key == "weeks") unit = {&days_, &fractional_days_, 7};
  else if (key == "days") unit = {&days_, &fractional_days_, 1};
  else if (key == "hours") unit = {&seconds_, &fractional_seconds_, 3600};
  else if (key == "minutes") unit = {&seconds_, &fractional_seconds_, 60};
  else if (key == "seconds") unit = {&seconds_, &fractional_seconds_, 1};
  else return fail(unknown_key(key));
  std::int64_t scaled = 0;
  // Both the scaling and the sum are checked: weeks: 2 adds 14 to the days, and too large a value
  // reports the key the user wrote.
  if (__builtin_mul_overflow(n, unit.factor, &scaled) || !checked_add(*unit.sum, scaled)) return overflow(key);
  return {};
}

Status DurationAccumulator::add_integer(std::string_view key, std::int64_t n) {
  if (const std::int64_t factor = sub_second_factor(key); factor != 0) {
    // Sub-second integers need no check here, because a 64-bit count times at most 1,000,000 is
    // tiny for 128 bits. finish() checks the total.
    nanos_ += static_cast<__int128>(n) * factor;
    return {};
  }
  return add_whole(key, n);
}

Status DurationAccumulator::add_float(std::string_view key, double value) {
  // NaN and the infinities must stop here, before the truncation and the integer cast below.
  if (!std::isfinite(value)) {
    return fail("duration(): '" + std::string(key) + "' must be a whole number of " + std::string(key) + ", got " +
                cypher::value_to_string(Value::float64(value)));
  }
  // 9e18 lies below 2^63, about 9.22e18, so the later cast to int64 is always defined.
  if (std::fabs(value) >= 9e18) return overflow(key);
  if (const std::int64_t factor = sub_second_factor(key); factor != 0) {
    // A sub-second float is added whole to the fractional seconds, never split.
    fractional_seconds_ += value * static_cast<double>(factor) / static_cast<double>(datatypes::kSignedNanosPerSecond);
    return {};
  }
  // Truncation keeps the sign on both parts: -1.5 becomes -1 and -0.5.
  const double whole = std::trunc(value);
  const double fraction = value - whole;
  // An unknown key fails here, so the last branch of the chain below is reached only for seconds.
  if (auto added = add_whole(key, static_cast<std::int64_t>(whole)); !added) return added;
  // The fraction is scaled to the sum's base unit but not yet rounded: 1.5 years adds 12 whole
  // months here and 6.0 to the fractional months, while half a week is 3.5 days.
  if (key == "years") fractional_months_ += fraction * 12;
  else if (key == "months") fractional_months_ += fraction;
  else if (key == "weeks") fractional_days_ += fraction * 7;
  else if (key == "days") fractional_days_ += fraction;
  else if (key == "hours") fractional_seconds_ += fraction * 3600;
  else if (key == "minutes") fractional_seconds_ += fraction * 60;
  else fractional_seconds_ += fraction;
  return {};
}

// Works on copies and carries downward only, from months to days to seconds. Seconds are not
// rolled up, so 86,400 seconds do not become a day.
EvalResult DurationAccumulator::finish() const {
  std::int64_t months = months_, days = days_, seconds = seconds_;
  const std::int64_t whole_months = saturating_truncation(fractional_months_);
  if (!checked_add(months, whole_months)) return overflow("months");
  // Half a month is 15.2184375 days: 15 go to the days, and the remaining 0.2184375 becomes 18,873
  // seconds below.
  const double d = (fractional_months_ - static_cast<double>(whole_months)) * kDaysPerMonth + fractional_days_;
  const std::int64_t whole_days = saturating_truncation(d);
  if (!checked_add(days, whole_days)) return overflow("days");
  // Rounding to whole nanoseconds happens once, after all fractions are combined, so small parts
  // are not lost one by one.
  const double s = std::round(((d - static_cast<double>(whole_days)) * 86'400 + fractional_seconds_) * datatypes::kSignedNanosPerSecond);
  // The bound keeps the cast to __int128 defined.
  if (!std::isfinite(s) || std::fabs(s) > 1e24) return overflow("seconds");
  const __int128 total = nanos_ + static_cast<__int128>(s);
  __int128 whole_seconds = total / datatypes::kSignedNanosPerSecond;
  __int128 rest = total % datatypes::kSignedNanosPerSecond;
  // The nanosecond part is kept within 0 to 999,999,999 and the seconds carry the sign: -0.5
  // seconds becomes second -1 and 500,000,000 nanoseconds.
  if (rest < 0) {
    rest += datatypes::kSignedNanosPerSecond;
    --whole_seconds;
  }
  // The order matters: the two comparisons must reject an oversized value before the cast in the
  // third condition narrows it.
  if (whole_seconds > std::numeric_limits<std::int64_t>::max() ||
      whole_seconds < std::numeric_limits<std::int64_t>::min() ||
      !checked_add(seconds, static_cast<std::int64_t>(whole_seconds)))
    return overflow("seconds");
  if (months > std::numeric_limits<std::int32_t>::max() || months < std::numeric_limits<std::int32_t>::min())
    return fail("duration() calendar months exceed the supported i32 range");
  if (days > std::numeric_limits<std::int32_t>::max() || days < std::numeric_limits<std::int32_t>::min())
    return fail("duration() calendar days exceed the supported i32 range");
  datatypes::Duration out;
  out.months = static_cast<std::int32_t>(months);
  out.days = static_cast<std::int32_t>(days);
  out.seconds = seconds;
  out.nanos = static_cast<std::int32_t>(rest);
  return Value::duration(out);
}

namespace {

// A decimal number with optional sign and fraction; integers stay exact.
struct Number {
  // Tells which field holds the value: integer when true, real when false.
  bool integral = true;
  std::int64_t integer = 0;
  double real = 0.0;
};

std::optional<Number> read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Number n;
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  const char* end = digits.data() + digits.size();
  if (digits.find_first_of(".eE") == std::string_view::npos) {
    // An integer too large for 64 bits falls through and is read as a double; add_float then
    // refuses it as an overflow.
    const auto [ptr, ec] = std::from_chars(digits.data(), end, n.integer);
    if (ec == std::errc() && ptr == end) return n;
  }
  const auto [ptr, ec] = std::from_chars(digits.data(), end, n.real);
  // The number must use up the whole text; trailing characters make it invalid.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  n.integral = false;
  return n;
}

Status add_number(DurationAccumulator& acc, std::string_view key, const Number& n) {
  return n.integral ? acc.add_integer(key, n.integer) : acc.add_float(key, n.real);
}

// PYYYY-MM-DDThh:mm:ss; none when the text is not of this shape.
std::optional<EvalResult> alternative_form(std::string_view body) {
  const auto t = body.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const std::string_view date = body.substr(0, t), time = body.substr(t + 1);
  // This sends designator texts back to the main parser: in P1DT2H the part before T is "1D", and
  // the letter rules this form out.
  if (date.find_first_not_of("0123456789-") != std::string_view::npos) return std::nullopt;
  std::string_view fields[6];
  std::size_t count = 0;
  // Stores at most three pieces but goes on counting, so a fourth is rejected without writing past
  // the array. Each call moves count on by three, so the date must be split before the time.
  auto split = [&](std::string_view part, char sep) {
    std::size_t begin = 0, n = 0;
    for (;;) {
      const auto at = part.find(sep, begin);
      if (n < 3) fields[count + n] = part.substr(begin, at == std::string_view::npos ? part.npos : at - begin);
      ++n;
      if (at == std::string_view::npos) break;
      begin = at + 1;
    }
    count += 3;
    return n == 3;
  };
  // Also turns away PT2H, whose empty date part yields one piece instead of three.
  if (!split(date, '-') || !split(time, ':')) return std::nullopt;
  static constexpr std::string_view kKeys[6] = {"years", "months", "days", "hours", "minutes", "seconds"};
  DurationAccumulator acc;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto n = read_number(fields[i]);
    if (!n) return std::nullopt;
    // Once the shape fits, an overflow is the final answer; returning none would make the caller
    // try the text as designators. 0001-02-03T04:05:06 gives 1 year, 2 months, 3 days and 14,706
    // seconds.
    if (auto added = add_number(acc, kKeys[i], *n); !added) return EvalResult(std::unexpected(added.error()));
  }
  return acc.finish();
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

EvalResult parse_duration_text(std::string_view text) {
  const std::string_view trimmed = datatypes::trim_unicode_whitespace(text);
  const auto refused = [&] { return fail("duration(): cannot parse '" + std::string(text) + "' as an ISO-8601 duration"); };
  // The P must be a capital and come first, so a sign before it is refused.
  if (!trimmed.starts_with('P')) return refused();
  const std::string_view body = trimmed.substr(1);
  if (auto alternative = alternative_form(body)) return std::move(*alternative);
  DurationAccumulator acc;
  // Designators of the date part, then of the time part, each in the order they must appear.
  static constexpr std::string_view kDateLetters = "YMWD", kTimeLetters = "HMS";
  static constexpr std::string_view kDateKeys[4] = {"years", "months", "weeks", "days"};
  static constexpr std::string_view kTimeKeys[3] = {"hours", "minutes", "seconds"};
  bool in_time = false;
  std::size_t next_allowed = 0;
  std::size_t components = 0;
  std::size_t at = 0;
  while (at < body.size()) {
    // Only the first T switches to the time part. A second one is treated as a designator without
    // a number and is refused.
    if (body[at] == 'T' && !in_time) {
      in_time = true;
      // The time letters are indexed from 0 again. The switch also decides what M means: months
      // before T, minutes after it.
      next_allowed = 0;
      ++at;
      continue;
    }
    // The number runs up to the next letter, so an exponent such as 1e3 cannot be written here.
    std::size_t letter = at;
    while (letter < body.size() && !ascii_letter(body[letter])) ++letter;
    if (letter == body.size()) return refused();
    const auto number = read_number(body.substr(at, letter - at));
    if (!number) return refused();
    const std::string_view letters = in_time ? kTimeLetters : kDateLetters;
    const std::size_t index = letters.find(body[letter]);
    // Rejects unknown, repeated and out-of-order letters together: in P1D1Y, D has index 3 and
    // sets next_allowed to 4, so Y at index 0 fails.
    if (index == std::string_view::npos || index < next_allowed) return refused();
    const std::string_view key = in_time ? kTimeKeys[index] : kDateKeys[index];
    if (auto added = add_number(acc, key, *number); !added) return std::unexpected(added.error());
    next_allowed = index + 1;
    ++components;
    at = letter + 1;
  }
  // A bare P or PT names no amount and is refused, not read as zero.
  if (components == 0) return refused();
  return acc.finish();
}

EvalResult duration_of_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Duration: return value;
    case ValueKind::Null: return Value::null();
    case ValueKind::String: return parse_duration_text(value.as_string());
    case ValueKind::Map: {
      DurationAccumulator acc;
      for (const auto& [key, v] : value.as_map()) {
        Status added;
        // A Null entry is skipped before its key is looked at, so {days: null} adds nothing and,
        // like an empty map, gives a zero duration.
        if (v.is(ValueKind::Null)) continue;
        if (v.is(ValueKind::Int64)) added = acc.add_integer(key, v.as_int64());
        else if (v.is(ValueKind::Float64)) added = acc.add_float(key, v.as_float64());
        else
          return fail("duration(): '" + key + "' must be a number of " + key + ", got " +
                      std::string(datatypes::value_kind_name(v.kind())));
        if (!added) return std::unexpected(added.error());
      }
      return acc.finish();
    }
    default:
      return fail("duration() requires a map or an ISO-8601 string, got " +
                  std::string(datatypes::value_kind_name(value.kind())));
  }
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
