#include "graph/features/temporal/valid_interval.hpp"

#include <cstdint>

#include "datatypes/text_dates.hpp"
#include "datatypes/value_text.hpp"
#include "graph/schema/property_type.hpp"

namespace tessel::graph::features::temporal {

using datatypes::LocalDateTime;
using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// A local date-time written with an offset, moved to UTC: the date steps a day when the clock crosses
// midnight (the offset is at most 18 hours, so never more than one day).
LocalDateTime to_utc(LocalDateTime local, std::int32_t offset_secs) {
  std::int64_t secs = static_cast<std::int64_t>(local.secs) - offset_secs;
  if (secs < 0) {
    secs += kSecondsPerDay;
    local.date.days -= 1;
  } else if (secs >= kSecondsPerDay) {
    secs -= kSecondsPerDay;
    local.date.days += 1;
  }
  local.secs = static_cast<std::uint32_t>(secs);
  return local;
}

std::optional<ValidInstant> instant_from_text(std::string_view text) {
  if (const auto day = datatypes::parse_date_text(text)) return ValidInstant::date(*day);
  const auto reading = datatypes::parse_datetime_text(text);
  if (!reading) return std::nullopt;
  ValidInstant out;
  out.at = reading->offset_secs ? to_utc(reading->local, *reading->offset_secs) : reading->local;
  return out;
}

LocalDateTime midnight(const ValidInstant& v) {
  LocalDateTime out;
  out.date = v.at.date;
  return out;
}

// t is not before from; by calendar date when either is a date.
bool not_before(const ValidInstant& t, const ValidInstant& from) {
  if (t.is_date || from.is_date) return t.at.date >= from.at.date;
  return t.at >= from.at;
}

// The end side: closed, t is not after to (a date end covers its day); half-open, t is before to, a date
// counting as the midnight that begins its day.
bool inside_end(const ValidInstant& t, const ValidInstant& to, ValidityConvention convention) {
  if (convention == ValidityConvention::Closed) {
    if (t.is_date || to.is_date) return t.at.date <= to.at.date;
    return t.at <= to.at;
  }
  const LocalDateTime at = t.is_date ? midnight(t) : t.at;
  const LocalDateTime end = to.is_date ? midnight(to) : to.at;
  return at < end;
}

}  // namespace

std::expected<std::optional<ValidInstant>, BoundConversionError> value_to_instant_bound(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: return std::optional<ValidInstant>();
    case ValueKind::DateTime: return std::optional<ValidInstant>(ValidInstant::date(value.as_date()));
    case ValueKind::Timestamp: {
      ValidInstant out;
      out.at = value.as_timestamp();
      return std::optional<ValidInstant>(out);
    }
    case ValueKind::ZonedDateTime: {
      ValidInstant out;
      out.at = value.as_zoned().utc;
      return std::optional<ValidInstant>(out);
    }
    case ValueKind::String:
      if (auto parsed = instant_from_text(value.as_string())) return std::optional<ValidInstant>(*parsed);
      return std::unexpected(BoundConversionError{"'" + value.as_string() + "'", "STRING"});
    default:
      return std::unexpected(BoundConversionError{datatypes::value_to_text(value),
                                                  std::string(schema::value_kind_type_name(value.kind()))});
  }
}

std::expected<bool, BoundConversionError> valid_at_bounds(const Value& from, const Value& to, const ValidInstant& t,
                                                          ValidityConvention convention) {
  auto lower = value_to_instant_bound(from);
  if (!lower) return std::unexpected(std::move(lower.error()));
  auto upper = value_to_instant_bound(to);
  if (!upper) return std::unexpected(std::move(upper.error()));
  // An interval with both ends must be non-empty: closed, from not after to; half-open, from before to.
  if (*lower && *upper && !inside_end(**lower, **upper, convention)) return false;
  if (*lower && !not_before(t, **lower)) return false;
  if (*upper) return inside_end(t, **upper, convention);
  return true;
}

std::string property_value_kind_error(const BoundConversionError& error) {
  return error.text + " (" + error.type_name +
         ") is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";
}

}  // namespace tessel::graph::features::temporal
