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
// The largest offset a fixed-offset date-time may carry: 18 hours.
constexpr std::int32_t kMaxOffsetSecs = 18 * 3'600;

// A local date-time written with an offset, moved to UTC: the date steps a day when the clock crosses
// midnight (the offset is at most 18 hours, so never more than one day). None when that step leaves the
// representable dates.
std::optional<LocalDateTime> to_utc(LocalDateTime local, std::int32_t offset_secs) {
  std::int64_t secs = static_cast<std::int64_t>(local.secs) - offset_secs;
  std::int64_t day_step = 0;
  if (secs < 0) {
    secs += kSecondsPerDay;
    day_step = -1;
  } else if (secs >= kSecondsPerDay) {
    secs -= kSecondsPerDay;
    day_step = 1;
  }
  if (day_step != 0) {
    const auto day = datatypes::date_add_days(local.date, day_step);
    if (!day) return std::nullopt;
    local.date = *day;
  }
  local.secs = static_cast<std::uint32_t>(secs);
  return local;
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

struct Interval {
  std::optional<ValidInstant> from;
  std::optional<ValidInstant> to;
  bool non_empty = true;
};

// The two bounds as instants, from first (its error wins), and whether they enclose anything: with both ends,
// closed needs from not after to, half-open from before to.
std::expected<Interval, BoundConversionError> interval_of(const Value& from, const Value& to,
                                                          ValidityConvention convention) {
  auto lower = value_to_instant_bound(from);
  if (!lower) return std::unexpected(std::move(lower.error()));
  auto upper = value_to_instant_bound(to, BoundEnd::To);
  if (!upper) return std::unexpected(std::move(upper.error()));
  Interval out{*lower, *upper, true};
  if (out.from && out.to) out.non_empty = inside_end(*out.from, *out.to, convention);
  return out;
}

}  // namespace

std::optional<ValidInstant> parse_valid_time_text(std::string_view text) {
  if (const auto day = datatypes::parse_date_text(text)) return ValidInstant::date(*day);
  const auto reading = datatypes::parse_datetime_text(text);
  if (!reading) return std::nullopt;
  if (!reading->offset_secs) return ValidInstant{reading->local, false};
  const auto utc = to_utc(reading->local, *reading->offset_secs);
  if (!utc) return std::nullopt;
  return ValidInstant{*utc, false};
}

std::expected<ValidInstant, BoundConversionError> value_to_instant(const Value& value) {
  if (value.is_null()) return std::unexpected(BoundConversionError{"null", "NULL", BoundEnd::From});
  auto bound = value_to_instant_bound(value);
  if (!bound) return std::unexpected(std::move(bound.error()));
  return **bound;
}

std::expected<std::optional<ValidInstant>, BoundConversionError> value_to_instant_bound(const Value& value,
                                                                                        BoundEnd end) {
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
      if (auto parsed = parse_valid_time_text(value.as_string())) return std::optional<ValidInstant>(*parsed);
      return std::unexpected(BoundConversionError{"'" + value.as_string() + "'", "STRING", end});
    default:
      return std::unexpected(BoundConversionError{datatypes::value_to_text(value),
                                                  std::string(schema::value_kind_type_name(value.kind())), end});
  }
}

std::expected<bool, BoundConversionError> valid_at_bounds(const Value& from, const Value& to, const ValidInstant& t,
                                                          ValidityConvention convention) {
  auto bounds = interval_of(from, to, convention);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  if (!bounds->non_empty) return false;
  if (bounds->from && !not_before(t, *bounds->from)) return false;
  if (bounds->to) return inside_end(t, *bounds->to, convention);
  return true;
}

std::expected<bool, BoundConversionError> valid_during_bounds(const Value& from, const Value& to,
                                                              const ValidInstant& start, const ValidInstant& end,
                                                              ValidityConvention convention) {
  auto bounds = interval_of(from, to, convention);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  if (!bounds->non_empty) return false;
  // The interval begins no later than the range ends, inclusive under both conventions.
  if (bounds->from && !not_before(end, *bounds->from)) return false;
  if (bounds->to) return inside_end(start, *bounds->to, convention);
  return true;
}

std::optional<Value> datetime_value_from_text(std::string_view text) {
  const auto reading = datatypes::parse_datetime_text(text);
  if (!reading) return std::nullopt;
  if (!reading->offset_secs) return Value::timestamp(reading->local);
  const std::int32_t offset = *reading->offset_secs;
  if (offset > kMaxOffsetSecs || offset < -kMaxOffsetSecs) return std::nullopt;
  const auto utc = to_utc(reading->local, offset);
  if (!utc) return std::nullopt;
  return Value::zoned(datatypes::ZonedDateTime{*utc, datatypes::ZoneId{0}, offset});
}

std::string property_value_kind_error(const BoundConversionError& error) {
  return error.text + " (" + error.type_name +
         ") is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";
}

}  // namespace tessel::graph::features::temporal
