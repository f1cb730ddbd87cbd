/*
 * Renders a LocalDateTime by scanning a percent pattern from left to right and appending to the
 * caller's string. The clock is split once up front into hour, minute, second and fraction, and
 * the specifiers draw on that split or on the date. Fraction specifiers are tested before the
 * one-letter ones because they span several characters.
 */
#include "datatypes/datetime_pattern.hpp"

#include <string>

#include "datatypes/time_of_day.hpp"

namespace tessel::datatypes {
namespace {

struct Fields {
  std::uint32_t hour, minute, second, frac;
};

Fields split(const LocalDateTime& t) {
  Fields f{t.secs / 3600, (t.secs / 60) % 60, t.secs % 60, t.frac};
  // A fraction of a second or more marks a leap second: second 59 with frac 1,500,000,000 becomes
  // second 60 with 500,000,000.
  if (f.frac >= kNanosPerSecond) {
    f.second += 1;
    f.frac -= static_cast<std::uint32_t>(kNanosPerSecond);
  }
  return f;
}

// Pads to nine digits before cutting, so 5,000,000 at three digits gives 005; surplus digits are
// dropped, not rounded. frac must be below one second, which split arranges.
void append_fraction_digits(std::string& out, std::uint32_t frac, std::size_t digits) {
  std::string nine = std::to_string(frac);
  nine.insert(0, 9 - nine.size(), '0');
  out.append(nine, 0, digits);
}

}  // namespace

void append_datetime_pattern(std::string& out, const LocalDateTime& t, std::string_view pattern) {
  const Fields f = split(t);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A lone percent sign at the very end has no specifier and is copied.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const std::string_view rest = pattern.substr(i + 1);
    if (rest.starts_with(".f")) {
      if (f.frac != 0) {
        out += '.';
        append_fraction_digits(out, f.frac, f.frac % 1'000'000 == 0 ? 3 : (f.frac % 1'000 == 0 ? 6 : 9));
      }
      i += 2;
      continue;
    }
    if (rest.size() >= 3 && rest[0] == '.' && rest[2] == 'f' && (rest[1] == '3' || rest[1] == '6' || rest[1] == '9')) {
      out += '.';
      append_fraction_digits(out, f.frac, static_cast<std::size_t>(rest[1] - '0'));
      i += 3;
      continue;
    }
    switch (rest[0]) {
      case 'Y': {
        std::string date = format_iso_date(t.date);
        // Cutting the six characters of -MM-DD keeps any sign or extra year digits.
        out.append(date, 0, date.size() - 6);
        break;
      }
      case 'm': append_padded(out, date_to_ymd(t.date).month, 2); break;
      case 'd': append_padded(out, date_to_ymd(t.date).day, 2); break;
      case 'H': append_padded(out, f.hour, 2); break;
      case 'M': append_padded(out, f.minute, 2); break;
      case 'S': append_padded(out, f.second, 2); break;
      case 'F': append_iso_date(out, t.date); break;
      case 'T':
        append_padded(out, f.hour, 2);
        out += ':';
        append_padded(out, f.minute, 2);
        out += ':';
        append_padded(out, f.second, 2);
        break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += rest[0];
        break;
    }
    ++i;
  }
}

}  // namespace tessel::datatypes
