/*
 * Turns a value into the text that string conversion returns. Null is kept and durations are
 * written by the ISO formatter here, while other kinds go to value_to_string.
 */
#include "graph/languages/cypher/executor/scalar_functions/text_to_string.hpp"

#include <cstdint>

#include "graph/languages/cypher/value_to_string.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

using datatypes::Value;
using datatypes::ValueKind;

std::string duration_iso_text(const datatypes::Duration& duration) {
  std::string out = "P";
  const std::int64_t months = duration.months;
  // Division truncates toward zero and the remainder keeps the sign, so 14 months read 1Y2M and
  // -14 read -1Y-2M.
  if (months >= 12 || months <= -12) out += std::to_string(months / 12) + 'Y';
  if (months % 12 != 0) out += std::to_string(months % 12) + 'M';
  if (duration.days != 0) out += std::to_string(duration.days) + 'D';

  // The seconds and nanoseconds are one signed total, so -0.5 s reads PT-0.5S rather than PT0S with a
  // negative fraction. 128 bits hold any seconds count times 10^9.
  constexpr __int128 kNanosPerSecond = 1'000'000'000;
  const __int128 total = static_cast<__int128>(duration.seconds) * kNanosPerSecond + duration.nanos;
  const auto hours = static_cast<std::int64_t>(total / (3600 * kNanosPerSecond));
  // Hours are left unbounded, while minutes and seconds are reduced to -59 to 59: 90061 seconds
  // read 25H1M1S.
  const auto minutes = static_cast<std::int64_t>(total / (60 * kNanosPerSecond) % 60);
  const auto seconds = static_cast<std::int64_t>(total / kNanosPerSecond % 60);
  const __int128 fraction_signed = total % kNanosPerSecond;
  const auto fraction = static_cast<std::int64_t>(fraction_signed < 0 ? -fraction_signed : fraction_signed);
  if (hours != 0 || minutes != 0 || seconds != 0 || fraction != 0) {
    out += 'T';
    if (hours != 0) out += std::to_string(hours) + 'H';
    if (minutes != 0) out += std::to_string(minutes) + 'M';
    if (seconds != 0 || fraction != 0) {
      // The integer 0 prints without a sign, so the minus is added by hand: -60.5 s reads
      // PT-1M-0.5S.
      if (total < 0 && seconds == 0) out += '-';
      out += std::to_string(seconds);
      if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // The fraction is padded to nine digits before the trailing zeros go, so 50000000 ns
        // becomes 050000000 and then 05. It is not 0 here, so a digit remains.
        digits.insert(0, 9 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        out += '.' + digits;
      }
      out += 'S';
    }
  }
  // A lone P means that no component was written.
  if (out.size() == 1) out += "T0S";
  return out;
}

Value to_string_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: return Value::null();
    case ValueKind::Duration: return Value::string(duration_iso_text(value.as_duration()));
    default: return Value::string(value_to_string(value));
  }
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
