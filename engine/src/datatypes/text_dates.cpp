/*
 * Reads dates and date-times from text in two separate ways. The comparison readers take the text
 * untrimmed and try one layout after another, splitting it with three_fields and validating with
 * from_fields, until one makes a date. The other readers trim first, accept fewer date layouts and
 * can return a UTC offset beside the local time.
 */
#include "datatypes/text_dates.hpp"

#include <array>
#include <charconv>

#include "datatypes/local_datetime.hpp"

namespace tessel::datatypes {
namespace {

// Three numeric fields separated by `sep`; a sign is allowed on the year field only.
std::optional<std::array<std::int64_t, 3>> three_fields(std::string_view text, char sep, std::size_t year_field) {
  std::array<std::int64_t, 3> out{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    // A leading '-' on the year is stepped over so that it is not taken for the separator:
    // "-44-03-15" splits into -44, 03 and 15.
    std::size_t end = text.find(sep, start + (i == year_field && start < text.size() && text[start] == '-' ? 1 : 0));
    if (i == 2) {
      if (end != std::string_view::npos) return std::nullopt;
      end = text.size();
    } else if (end == std::string_view::npos) {
      return std::nullopt;
    }
    std::string_view field = text.substr(start, end - start);
    bool negative = false;
    if (i == year_field && !field.empty() && (field.front() == '+' || field.front() == '-')) {
      negative = field.front() == '-';
      field.remove_prefix(1);
    }
    const std::size_t max_digits = i == year_field ? 6 : 2;
    if (field.empty() || field.size() > max_digits) return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // from_chars accepts a minus sign itself, so the v < 0 test refuses a second sign as in "+-5";
    // the pointer test refuses trailing characters as in "1a".
    if (ec != std::errc{} || ptr != field.data() + field.size() || v < 0) return std::nullopt;
    out[i] = negative ? -v : v;
    start = end + 1;
  }
  return out;
}

std::optional<Date> from_fields(std::int64_t y, std::int64_t m, std::int64_t d) {
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  return date_from_ymd(static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d));
}

}  // namespace

std::optional<Date> date_from_comparison_text(std::string_view text) {
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos)
    return parse_date_compact(text);
  if (auto f = three_fields(text, '-', 0)) {
    if (auto d = from_fields((*f)[0], (*f)[1], (*f)[2])) return d;
  }
  if (auto f = three_fields(text, '/', 0)) {
    if (auto d = from_fields((*f)[0], (*f)[1], (*f)[2])) return d;
  }
  // With the year last, '-' means day first and '/' month first: "01-02-2024" is 1 February,
  // "01/02/2024" is 2 January. Both fail the year-first attempts because 2024 is too long for a
  // day field.
  if (auto f = three_fields(text, '-', 2)) {
    if (auto d = from_fields((*f)[2], (*f)[1], (*f)[0])) return d;
  }
  if (auto f = three_fields(text, '/', 2)) {
    if (auto d = from_fields((*f)[2], (*f)[0], (*f)[1])) return d;
  }
  return std::nullopt;
}

std::optional<LocalDateTime> datetime_from_comparison_text(std::string_view text) {
  const auto t = text.find('T');
  if (t != std::string_view::npos && text.size() - t - 1 == 8) {
    if (auto dt = parse_local_datetime_iso(text); dt && dt->frac == 0) return dt;
  }
  // The whole text is passed on, so one with a 'T' that was not accepted above ends as none.
  if (auto d = date_from_comparison_text(text)) return LocalDateTime{*d, 0, 0};
  return std::nullopt;
}

}  // namespace tessel::datatypes

#include "datatypes/text_trim.hpp"
#include "datatypes/time_of_day.hpp"

namespace tessel::datatypes {

std::optional<Date> parse_date_text(std::string_view text) {
  text = trim_unicode_whitespace(text);
  if (auto d = parse_date_dashed(text)) return d;
  return parse_date_compact(text);
}

std::optional<DatetimeReading> parse_datetime_text(std::string_view text) {
  text = trim_unicode_whitespace(text);
  const auto t = text.find_first_of("Tt");
  // Each half is trimmed again by its own reader, so white space around the 'T' is accepted.
  // Without a 'T', substr takes the whole text.
  const auto date = parse_date_text(text.substr(0, t));
  if (!date) return std::nullopt;
  DatetimeReading out{LocalDateTime{*date, 0, 0}, std::nullopt};
  if (t == std::string_view::npos) return out;
  const auto time = parse_time_with_offset(text.substr(t + 1));
  if (!time) return std::nullopt;
  out.local.secs = static_cast<std::uint32_t>(time->nanos / kNanosPerSecond);
  out.local.frac = static_cast<std::uint32_t>(time->nanos % kNanosPerSecond);
  out.offset_secs = time->offset_secs;
  return out;
}

}  // namespace tessel::datatypes
