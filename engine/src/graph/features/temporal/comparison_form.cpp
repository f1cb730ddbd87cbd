/*
 * Reduces property values to shared forms so that different spellings of one value can be matched.
 * The write path sends every kind it does not handle itself through the comparison path, so
 * numbers and ids get one treatment in both. Texts also pass through the comparison path first,
 * and only then does the midnight rule decide between a date and a date-time. Containers are
 * rebuilt by recursion on the write path, while a comparison returns them as they are.
 */
#include "graph/features/temporal/comparison_form.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "datatypes/text_dates.hpp"

namespace tessel::graph::features::temporal {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool looks_like_date(std::string_view text) {
  if (text.size() == 8 && std::all_of(text.begin(), text.end(), is_digit)) return true;
  // The length test comes first, so text[0] is not read from an empty string. In "2024-01-05" the
  // four characters after the first are "024-", which hold a separator.
  if (text.size() < 8 || !is_digit(text[0])) return false;
  const std::string_view next = text.substr(1, 4);
  return next.find_first_of("-/") != std::string_view::npos;
}

// Midnight names a whole day: it is stored as the date, so that a day written as a date-time meets the same
// day written as a date.
Value date_or_datetime(const datatypes::LocalDateTime& at) {
  if (at.secs == 0 && at.frac == 0) return Value::date(at.date);
  return Value::timestamp(at);
}

}  // namespace

Value normalise_value_for_comparison(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId: return Value::int64(value.as_unique_id());
    case ValueKind::Float64: {
      // 2^63 is exact as a double; the Int64 range is [-2^63, 2^63).
      constexpr double kInt64End = 9'223'372'036'854'775'808.0;
      const double f = value.as_float64();
      // NaN and the infinities fail isfinite. The range test must come before the cast, because
      // casting a double outside the Int64 range is undefined. 3.0 becomes 3 and -0.0 becomes 0,
      // while 3.5 stays a float.
      if (std::isfinite(f) && std::trunc(f) == f && f >= -kInt64End && f < kInt64End) {
        return Value::int64(static_cast<std::int64_t>(f));
      }
      return value;
    }
    case ValueKind::String: {
      const std::string& text = value.as_string();
      if (!looks_like_date(text)) return value;
      if (const auto at = datatypes::datetime_from_comparison_text(text)) return Value::timestamp(*at);
      return value;
    }
    default: return value;
  }
}

Value normalise_write_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Timestamp: return date_or_datetime(value.as_timestamp());
    case ValueKind::ZonedDateTime: return date_or_datetime(value.as_zoned().utc);
    case ValueKind::List: {
      Value::List out;
      out.reserve(value.as_list().size());
      for (const Value& element : value.as_list()) out.push_back(normalise_write_value(element));
      return Value::list(std::move(out));
    }
    case ValueKind::Map: {
      datatypes::PropMap::Entries entries;
      entries.reserve(value.as_map().size());
      // Keys are copied in the order the map yields them and only the values change, which keeps
      // the order from_sorted_entries relies on.
      for (const auto& [key, element] : value.as_map()) entries.emplace_back(key, normalise_write_value(element));
      return Value::map(datatypes::PropMap::from_sorted_entries(std::move(entries)));
    }
    case ValueKind::String: {
      Value form = normalise_value_for_comparison(value);
      return form.is(ValueKind::Timestamp) ? date_or_datetime(form.as_timestamp()) : form;
    }
    default: return normalise_value_for_comparison(value);
  }
}

}  // namespace tessel::graph::features::temporal
