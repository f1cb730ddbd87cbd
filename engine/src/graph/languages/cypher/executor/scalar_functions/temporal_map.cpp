/*
 * Builds a date, time or date-time value from a map of named components, which may take an
 * existing temporal value as its base and override single fields of it. temporal_from_map drives
 * the work: it refuses unknown keys, answers null for a null entry, and settles the zone before it
 * reads date or clock fields. Values under `datetime` and `time` are first re-expressed in the
 * zone of the `timezone` key, so later steps can read their wall clock directly. The date is
 * resolved next, then the clock is laid over the base time and range-checked, and zoned_from_local
 * finds the instant of a datetime result.
 */
#include "graph/languages/cypher/executor/scalar_functions/temporal_map.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/time_zone.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_calendar_fields.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::LocalDateTime;
using datatypes::PropMap;


// The list serves both the unknown-key message and key_accepted, which splits it on a comma and
// one space, so a new key must keep that separator exactly. It also needs code that reads it,
// otherwise it is accepted and then ignored.
std::string_view accepted_keys(TemporalKind kind) {
  switch (kind) {
    case TemporalKind::date: return "year, month, day, week, dayOfWeek, ordinalDay, quarter, dayOfQuarter, date";
    case TemporalKind::localtime: return "hour, minute, second, millisecond, microsecond, nanosecond, time";
    case TemporalKind::time: return "hour, minute, second, millisecond, microsecond, nanosecond, time, timezone";
    case TemporalKind::localdatetime:
      return "year, month, day, week, dayOfWeek, ordinalDay, quarter, dayOfQuarter, hour, minute, second, "
             "millisecond, microsecond, nanosecond, date, time, datetime";
    case TemporalKind::datetime:
      return "year, month, day, week, dayOfWeek, ordinalDay, quarter, dayOfQuarter, hour, minute, second, "
             "millisecond, microsecond, nanosecond, date, time, datetime, timezone";
  }
  return {};
}

// Whole-word membership in a comma-separated key list.
bool key_accepted(TemporalKind kind, std::string_view key) {
  std::string_view list = accepted_keys(kind);
  while (!list.empty()) {
    // Whole items are compared, so "day" matches `day` and not the start of `dayOfWeek`. At the
    // last item find gives npos, substr takes the rest of the list, and the loop ends after that
    // comparison.
    const auto comma = list.find(", ");
    if (list.substr(0, comma) == key) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 2);
  }
  return false;
}

// Separates three cases: an absent key is an empty optional, an Int64 is its value, and another
// kind is an error, so a float such as 10.0 is refused rather than converted. Null entries do not
// arrive here, because temporal_from_map has already answered null for them.
Outcome<std::optional<std::int64_t>> integer_entry(std::string_view function, const PropMap& map, std::string_view key) {
  const Value* v = map.get(key);
  if (v == nullptr) return std::optional<std::int64_t>();
  if (!v->is(ValueKind::Int64))
    return fail(std::string(function) + "(): " + std::string(key) + " must be an integer, got " + kind_of(*v));
  return std::optional<std::int64_t>(v->as_int64());
}

// A time of day with an offset carried to another offset, its instant kept.
datatypes::TimeWithOffset time_at_offset(const datatypes::TimeWithOffset& t, std::int32_t offset) {
  // The shift can leave the day on either side, hence the signed arithmetic and the double modulo.
  // 00:30 at +01:00 carried to +00:00 is 1800 - 3600 = -1800 seconds, which wraps to 84600, or
  // 23:30. The change of day is dropped, since a time of day has no date.
  const std::int64_t moved = static_cast<std::int64_t>(t.nanos) + (offset - t.offset_secs) * datatypes::kSignedNanosPerSecond;
  return datatypes::TimeWithOffset{static_cast<std::uint64_t>(((moved % datatypes::kSignedNanosPerDay) + datatypes::kSignedNanosPerDay) % datatypes::kSignedNanosPerDay), offset};
}

// A named zone's offset depends on the date, which a time of day lacks: the time is placed on the map's
// date at its own offset, and carried to the offset the zone has at that instant.
std::uint64_t time_of_day_in_zone(datatypes::Date date, const datatypes::TimeWithOffset& t, datatypes::ZoneId zone) {
  const LocalDateTime local{date, static_cast<std::uint32_t>(t.nanos / datatypes::kNanosPerSecond),
                            static_cast<std::uint32_t>(t.nanos % datatypes::kNanosPerSecond)};
  // For 12:00 at +02:00 on 2024-07-01 carried to New York, UTC is 10:00, the zone's offset at that
  // instant is -04:00, and the result is 06:00. If the UTC instant is out of range, the time is
  // returned as it stands.
  const auto utc = datatypes::shift_seconds(local, -static_cast<std::int64_t>(t.offset_secs));
  if (!utc) return t.nanos;
  return time_at_offset(t, datatypes::offset_at_utc(zone, *utc)).nanos;
}

// The values under `datetime` and `time` carried to the zone of the `timezone` key, their instants kept.
PropMap moved_to_zone(TemporalKind kind, const PropMap& map, const ZoneSpec& zone) {
  // Entries that are not overwritten below pass through unchanged: texts, local values and, for a
  // named zone, a Time, whose offset cannot be chosen until temporal_from_map knows the date.
  PropMap out = map;
  for (const std::string_view key : {std::string_view("datetime"), std::string_view("time")}) {
    const Value* v = map.get(key);
    if (v == nullptr) continue;
    if (const auto* fixed = std::get_if<std::int32_t>(&zone)) {
      if (v->is(ValueKind::Time)) {
        out.insert(std::string(key), Value::time(time_at_offset(v->as_time(), *fixed)));
      } else if (v->is(ValueKind::ZonedDateTime)) {
        // The `utc` member stays as it is, so the instant is kept while the wall clock that
        // wall_clock_of derives from it moves. Zone number 0 marks a value with a fixed offset and
        // no named zone.
        datatypes::ZonedDateTime z = v->as_zoned();
        z.zone = datatypes::ZoneId{0};
        z.offset_secs = *fixed;
        out.insert(std::string(key), Value::zoned(z));
      }
    } else if (kind == TemporalKind::datetime && v->is(ValueKind::ZonedDateTime)) {
      datatypes::ZonedDateTime z = v->as_zoned();
      z.zone = std::get<NamedZone>(zone).zone;
      // The offset is looked up by the instant and not by the wall clock, so an hour that occurs
      // twice at a clock change is not ambiguous here.
      z.offset_secs = datatypes::offset_at_utc(z.zone, z.utc);
      out.insert(std::string(key), Value::zoned(z));
    }
  }
  return out;
}

// Order of precedence: the `timezone` key, a zoned value under `datetime`, a zoned value under
// `time`, the offset of a Time or a text under `time`, and last an offset of 0.
Outcome<ZoneSpec> zone_of_map(TemporalKind kind, std::string_view function, const PropMap& map) {
  if (const Value* tz = map.get("timezone")) {
    if (!tz->is(ValueKind::String))
      return fail(std::string(function) + "(): timezone must be a string, got " + kind_of(*tz));
    auto zone = resolve_time_zone(function, tz->as_string());
    if (!zone) return zone;
    if (kind == TemporalKind::time && std::holds_alternative<NamedZone>(*zone)) {
      return fail(std::string(function) + "(): the named zone '" + tz->as_string() +
                  "' cannot place a time of day, which has no date to pick its offset by; use a numeric offset such "
                  "as +01:00, or read the time of a datetime in the zone");
    }
    return zone;
  }
  for (const std::string_view key : {std::string_view("datetime"), std::string_view("time")}) {
    const Value* v = map.get(key);
    if (v == nullptr || !v->is(ValueKind::ZonedDateTime)) continue;
    const datatypes::ZonedDateTime& z = v->as_zoned();
    // A time result holds just an offset, so a named zone is reduced to the offset the value has.
    // In the other case that offset goes along as the preferred one, so a repeated wall time can
    // stay on the reading it came from.
    if (z.zone.number == 0 || kind == TemporalKind::time) return ZoneSpec(z.offset_secs);
    return ZoneSpec(NamedZone{z.zone, z.offset_secs});
  }
  if (const Value* t = map.get("time")) {
    if (t->is(ValueKind::Time)) return ZoneSpec(t->as_time().offset_secs);
    // A text such as '12:00+02:00' contributes its offset of 7200 seconds; a text without one
    // falls through to 0.
    if (t->is(ValueKind::String)) {
      const auto reading = datatypes::parse_time_with_offset(t->as_string());
      if (reading && reading->offset_secs) return ZoneSpec(*reading->offset_secs);
    }
  }
  return ZoneSpec(std::int32_t{0});
}

// The width is a minimum: 7 at width 2 gives "07", while 123 stays "123", so an out-of-range part
// appears in full in the error text. The buffer has room for the longest 64-bit number, 20
// characters and the terminator.
std::string padded(std::int64_t v, int width) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(v));
  return buffer;
}

}  // namespace

// The enumerator's value is the index, so the names must stay in the declaration order of
// TemporalKind.
std::string_view temporal_kind_name(TemporalKind kind) {
  static constexpr std::array<std::string_view, 5> kNames{"date", "localtime", "time", "localdatetime", "datetime"};
  return kNames[static_cast<std::size_t>(kind)];
}

Outcome<ZoneSpec> resolve_time_zone(std::string_view function, std::string_view zone) {
  if (const auto offset = datatypes::parse_utc_offset(zone)) return ZoneSpec(*offset);
  // A text that looks like an offset but did not parse as one is reported as a bad offset, instead
  // of being looked up as a zone name.
  if (zone.starts_with('+') || zone.starts_with('-') || zone == "Z" || zone == "z")
    return fail(std::string(function) + "(): timezone '" + std::string(zone) + "' is not a valid offset");
  if (const auto id = datatypes::zone_by_name(zone)) return ZoneSpec(NamedZone{*id, std::nullopt});
  return fail(std::string(function) + "(): unknown time zone '" + std::string(zone) + "'");
}

Outcome<datatypes::ZonedDateTime> zoned_from_local(const LocalDateTime& local, const ZoneSpec& zone) {
  const auto out_of_range = [] { return fail("datetime(): the instant is out of range"); };
  if (const auto* fixed = std::get_if<std::int32_t>(&zone)) {
    // UTC is the wall time minus the offset: 12:00 at +02:00 (7200 seconds) is 10:00 UTC.
    const auto utc = datatypes::shift_seconds(local, -static_cast<std::int64_t>(*fixed));
    if (!utc) return out_of_range();
    return datatypes::ZonedDateTime{*utc, datatypes::ZoneId{0}, *fixed};
  }
  const NamedZone& named = std::get<NamedZone>(zone);
  const auto instant = datatypes::localize(named.zone, local, named.preferred_offset);
  if (!instant) return out_of_range();
  return datatypes::ZonedDateTime{instant->utc, named.zone, instant->offset_secs};
}

EvalResult temporal_from_map(TemporalKind kind, const PropMap& input) {
  const std::string_view function = temporal_kind_name(kind);
  const std::string name(function);
  // Keys are checked before nulls, so an unknown key is an error even when the map also holds a
  // null.
  for (const auto& [key, value] : input) {
    if (!key_accepted(kind, key))
      return fail(name + "(): unknown key '" + key + "'; accepted keys are " + std::string(accepted_keys(kind)));
  }
  for (const auto& entry : input) {
    if (entry.second.is(ValueKind::Null)) return Value::null();
  }
  const bool zoned = kind == TemporalKind::time || kind == TemporalKind::datetime;
  PropMap map = input;
  // This must happen before the fields are read: a `datetime` of 12:00 at +02:00 with timezone
  // '+00:00' has to supply 10:00, not 12:00. A timezone that is not a string is left for
  // zone_of_map to report.
  if (const Value* tz = input.get("timezone"); zoned && tz != nullptr && tz->is(ValueKind::String)) {
    auto zone = resolve_time_zone(function, tz->as_string());
    if (!zone) return std::unexpected(zone.error());
    map = moved_to_zone(kind, input, *zone);
  }
  ZoneSpec zone = std::int32_t{0};
  if (zoned) {
    auto found = zone_of_map(kind, function, map);
    if (!found) return std::unexpected(found.error());
    zone = *found;
  }

  std::optional<datatypes::Date> date;
  std::optional<std::uint64_t> base_time;
  if (kind == TemporalKind::date || kind == TemporalKind::localdatetime || kind == TemporalKind::datetime) {
    DateFields fields;
    static constexpr std::array<std::pair<std::string_view, std::optional<std::int64_t> DateFields::*>, 8> kFields{{
        {"year", &DateFields::year},
        {"month", &DateFields::month},
        {"day", &DateFields::day},
        {"week", &DateFields::week},
        {"dayOfWeek", &DateFields::day_of_week},
        {"ordinalDay", &DateFields::ordinal_day},
        {"quarter", &DateFields::quarter},
        {"dayOfQuarter", &DateFields::day_of_quarter},
    }};
    for (const auto& [key, member] : kFields) {
      auto v = integer_entry(function, map, key);
      if (!v) return std::unexpected(v.error());
      fields.*member = *v;
    }
    std::optional<datatypes::Date> base;
    // `date` takes precedence over `datetime` as the base date. The clock of `datetime` becomes
    // the base time when there is no `time` entry to supply one.
    if (const Value* d = map.get("date")) {
      base = date_of_value(*d);
      if (!base) return fail(name + "(): 'date' must be a date or a datetime, got " + kind_of(*d));
    } else if (const Value* dt = map.get("datetime")) {
      const auto t = date_time_of_value(*dt);
      if (!t) return fail(name + "(): 'datetime' must be a date or a datetime, got " + kind_of(*dt));
      base = t->date;
      if (kind != TemporalKind::date && map.get("time") == nullptr) base_time = clamped_time_of_day(t->secs, t->frac);
    }
    auto resolved = resolve_date_fields(function, fields, base);
    if (!resolved) return std::unexpected(resolved.error());
    // A date result is complete here, so the clock code below serves the other kinds.
    if (kind == TemporalKind::date) return Value::date(*resolved);
    date = *resolved;
  }

  if (const Value* t = map.get("time")) {
    base_time = time_of_value(*t);
    if (!base_time) return fail(name + "(): 'time' must be a time or a datetime, got " + kind_of(*t));
    const auto* named = std::get_if<NamedZone>(&zone);
    // moved_to_zone leaves a Time alone when the zone is named, because the offset needs a date.
    // The date is known now, so the conversion happens here. Without a `timezone` key the named
    // zone comes from the `datetime` entry, and the clock of the Time is then kept as written.
    if (kind == TemporalKind::datetime && date && named != nullptr && t->is(ValueKind::Time) &&
        input.get("timezone") != nullptr)
      base_time = time_of_day_in_zone(*date, t->as_time(), named->zone);
  }
  std::int64_t parts[6];
  static constexpr std::array<std::string_view, 6> kTimeKeys{"hour", "minute", "second", "millisecond", "microsecond",
                                                            "nanosecond"};
  bool present[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto v = integer_entry(function, map, kTimeKeys[i]);
    if (!v) return std::unexpected(v.error());
    present[i] = v->has_value();
    parts[i] = v->value_or(0);
  }
  // Each clock field falls back to the base on its own. With a base of 12:31:14 (45074 seconds)
  // and minute 5, the hour is 45074 / 3600 = 12, the minute is 5 and the second is 45074 % 60 =
  // 14.
  const std::int64_t base_seconds = base_time ? static_cast<std::int64_t>(*base_time / datatypes::kSignedNanosPerSecond) : 0;
  const std::int64_t hour = present[0] ? parts[0] : base_seconds / 3600;
  const std::int64_t minute = present[1] ? parts[1] : base_seconds / 60 % 60;
  const std::int64_t second = present[2] ? parts[2] : base_seconds % 60;
  __int128 sub = 0;
  // One given sub-second key replaces the whole fraction of the base, and the absent ones count as
  // 0. Millisecond 5 with microsecond 20 gives 5,020,000 nanoseconds. The 128-bit type keeps large
  // inputs from overflowing before the range check sees them.
  if (present[3]) sub = static_cast<__int128>(parts[3]) * 1'000'000 + static_cast<__int128>(parts[4]) * 1'000 + parts[5];
  else if (present[4] || present[5]) sub = static_cast<__int128>(parts[4]) * 1'000 + parts[5];
  else if (base_time) sub = static_cast<__int128>(*base_time % datatypes::kSignedNanosPerSecond);
  // A leap second is held as second 59 with a fraction of one second or more, so 59 with
  // millisecond 1500 passes while 58 with 1500 is refused.
  const __int128 sub_limit = second == 59 ? 2 * datatypes::kSignedNanosPerSecond : datatypes::kSignedNanosPerSecond;
  const bool valid = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
                     sub >= 0 && sub < sub_limit;
  if (!valid) {
    std::string shown = name + "(): ";
    if (date) shown += datatypes::format_iso_date(*date) + " ";
    // padded takes 64 bits, so a wider sum is shown as the word "overflow" in place of digits.
    const bool sub_fits = sub >= std::numeric_limits<std::int64_t>::min() && sub <= std::numeric_limits<std::int64_t>::max();
    shown += padded(hour, 2) + ":" + padded(minute, 2) + ":" + padded(second, 2) + "." +
             (sub_fits ? padded(static_cast<std::int64_t>(sub), 9) : std::string("overflow"));
    return fail(shown + " is not a valid " + name);
  }
  // After the check the seconds are at most 86399 and the fraction is below 2,000,000,000, so both
  // fit in 32 bits.
  const auto seconds_of_day = static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second);
  const auto fraction = static_cast<std::uint32_t>(sub);
  // The two time-only kinds cut a leap second's fraction back to 999,999,999, while the kinds with
  // a date pass it on whole. Those kinds may dereference `date`, because the branch above has set
  // it for them.
  switch (kind) {
    case TemporalKind::localtime: return Value::local_time(clamped_time_of_day(seconds_of_day, fraction));
    case TemporalKind::time: {
      const auto* fixed = std::get_if<std::int32_t>(&zone);
      return Value::time(datatypes::TimeWithOffset{clamped_time_of_day(seconds_of_day, fraction), fixed ? *fixed : 0});
    }
    case TemporalKind::localdatetime: return Value::timestamp(LocalDateTime{*date, seconds_of_day, fraction});
    case TemporalKind::datetime: {
      auto z = zoned_from_local(LocalDateTime{*date, seconds_of_day, fraction}, zone);
      if (!z) return std::unexpected(z.error());
      return Value::zoned(*z);
    }
    case TemporalKind::date: break;
  }
  return fail("internal error: temporal map kind without a result");
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
