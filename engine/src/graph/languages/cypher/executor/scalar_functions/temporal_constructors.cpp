/*
 * Builds Cypher date, time, datetime and duration values from the arguments of a call. A
 * constructor body checks the argument count, evaluates its argument with argument() and passes an
 * error on unchanged. It then goes by the value's kind: text is parsed, a map goes to
 * temporal_from_map, another temporal value is converted and Null stays Null. Without an argument,
 * the five clock kinds turn the statement's shared UTC reading into a value through temporal_now,
 * which clock_body uses too. The epoch forms meet in datetime_at_epoch_nanos, where their range is
 * checked.
 */
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "datatypes/text_trim.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/time_zone.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_duration.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_map.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"
#include "graph/languages/cypher/executor/statement_clock.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::LocalDateTime;


// The statement's one clock reading, shared by every clock function of the statement.
LocalDateTime now_utc(const CypherExecutor& ex) { return ex.clock->now_utc(); }

// A UTC clock reading on the process's local wall clock, as the operating system places it.
LocalDateTime local_wall_clock(const LocalDateTime& utc) {
  // Only whole seconds are needed to look up the offset. The shift below starts from the original
  // reading, not from this number.
  const std::time_t seconds = static_cast<std::time_t>(datatypes::epoch_seconds(utc));
  std::tm local{};
  // If the system cannot place the instant, the UTC reading is returned unshifted, so a clock call
  // still yields a value rather than an error.
  if (::localtime_r(&seconds, &local) == nullptr) return utc;
  // tm_gmtoff is the number of seconds east of UTC, daylight saving included, so adding it turns
  // UTC into local time: 3600 moves 09:00 to 10:00. A shift that gives no result also falls back
  // to UTC.
  return datatypes::shift_seconds(utc, local.tm_gmtoff).value_or(utc);
}

// A named zone on a time of day gets its own message, because the text may be well formed and only
// lack a date. Any other failure quotes the text and lists the accepted forms.
std::string time_text_error(std::string_view name, std::string_view text, datatypes::TimeTextFailure failure) {
  if (failure == datatypes::TimeTextFailure::ZoneSuffix) {
    return std::string(name) +
           "(): a time of day cannot take a named time zone (it has no date to pick the zone's offset by); use a "
           "numeric offset such as +01:00, or read the time of a datetime in the zone";
  }
  return std::string(name) + "(): cannot parse '" + std::string(text) +
         "' as a time (HH, HH:MM, HH:MM:SS or HH:MM:SS.fff, with an optional Z or +HH:MM offset)";
}

// A date-time text as its wall time and optional offset: the extended ISO form, else a date in any form date()
// reads (calendar, week or ordinal, basic or extended) alone or joined by T to a time of day in any form time()
// reads.
std::optional<DateTimeText> read_datetime_text(std::string_view text) {
  if (auto reading = parse_datetime_with_offset(text)) return reading;
  // No ISO date form contains a T (week dates use W), so the first T in either case marks where
  // the time of day begins.
  const auto t = text.find_first_of("Tt");
  DateTimeText fallback;
  if (t == std::string_view::npos) {
    const auto date = parse_iso_date_form(text);
    if (!date) return std::nullopt;
    // A date alone means midnight, and offset_secs stays empty so that the caller can tell that no
    // offset was written.
    fallback.local = LocalDateTime{*date, 0, 0};
    return fallback;
  }
  const auto date = parse_iso_date_form(text.substr(0, t));
  const auto time = datatypes::parse_time_with_offset(text.substr(t + 1));
  // The seconds of a LocalDateTime count within one day, so a reading of 24 hours or more is
  // refused here instead of being carried to the next date.
  if (!date || !time || time->nanos >= 86'400 * datatypes::kNanosPerSecond) return std::nullopt;
  // The nanoseconds since midnight split into seconds and a fraction: 10:30:00.5 is
  // 37,800,500,000,000, which gives secs 37,800 and frac 500,000,000.
  fallback.local = LocalDateTime{*date, static_cast<std::uint32_t>(time->nanos / datatypes::kNanosPerSecond),
                                 static_cast<std::uint32_t>(time->nanos % datatypes::kNanosPerSecond)};
  fallback.offset_secs = time->offset_secs;
  return fallback;
}

// Works from the outside in: trim, split off a zone suffix, look the zone up, read the date-time,
// then let resolve_offset combine wall time, written offset and zone into one instant. An unknown
// zone is reported before the date-time part is read, so it wins when both are bad.
EvalResult datetime_of_text(const std::string& written) {
  const std::string_view text = datatypes::trim_unicode_whitespace(written);
  // Quotes the text as the user wrote it, before trimming.
  const auto cannot_parse = [&] { return fail("datetime(): cannot parse '" + written + "' as an ISO-8601 datetime"); };
  const auto split = datatypes::split_zone_suffix(text);
  if (!split) return cannot_parse();
  // Id 0 is what resolve_offset receives when the text names no zone.
  datatypes::ZoneId zone{0};
  if (split->zone) {
    const auto id = datatypes::zone_by_name(*split->zone);
    if (!id) return fail("datetime(): unknown time zone '" + std::string(*split->zone) + "'");
    zone = *id;
  }
  const auto reading = read_datetime_text(split->datetime);
  if (!reading) return cannot_parse();
  // The limit is 18 * 3600 = 64,800 seconds either way; exactly +18:00 or -18:00 still passes. A
  // text without an offset skips the check.
  if (reading->offset_secs && (*reading->offset_secs > 64'800 || *reading->offset_secs < -64'800))
    return fail("datetime(): offset in '" + written + "' is beyond \u00b118:00");
  const auto resolved = datatypes::resolve_offset(reading->local, reading->offset_secs, zone);
  if (!resolved) return fail("datetime(): the instant is out of range");
  return Value::zoned(*resolved);
}

// The constructor a clock form belongs to: the name before its dot (the table lists only the five kinds).
TemporalKind kind_of_clock_form(std::string_view name) {
  // "date.realtime" gives "date". A name without a dot is taken whole, since find then returns
  // npos.
  const std::string_view base = name.substr(0, name.find('.'));
  if (base == "date") return TemporalKind::date;
  if (base == "time") return TemporalKind::time;
  if (base == "localtime") return TemporalKind::localtime;
  if (base == "localdatetime") return TemporalKind::localdatetime;
  return TemporalKind::datetime;
}

// The UTC datetime `nanos` nanoseconds after the epoch; `name` heads the out-of-range error.
EvalResult datetime_at_epoch_nanos(const std::string& name, __int128 nanos) {
  // Division truncates toward zero, so an instant before the epoch leaves a negative remainder.
  // The fraction is unsigned, so one second is borrowed: -1 nanosecond starts as second 0, rest -1
  // and becomes second -1, rest 999,999,999.
  __int128 seconds = nanos / datatypes::kSignedNanosPerSecond;
  __int128 rest = nanos % datatypes::kSignedNanosPerSecond;
  if (rest < 0) {
    rest += datatypes::kSignedNanosPerSecond;
    --seconds;
  }
  // The bounds are compared in 128 bits before the cast; narrowing first would wrap a huge instant
  // into a plausible one.
  const auto utc = seconds > std::numeric_limits<std::int64_t>::max() || seconds < std::numeric_limits<std::int64_t>::min()
                       ? std::nullopt
                       : datatypes::local_datetime_from_epoch_seconds(static_cast<std::int64_t>(seconds),
                                                                      static_cast<std::uint32_t>(rest));
  if (!utc) return fail(name + "(): the instant is out of range");
  return Value::zoned(datatypes::ZonedDateTime{*utc, {}, 0});
}

// The integer arguments of an epoch form, in order; none when one is null.
Outcome<std::optional<std::vector<std::int64_t>>> epoch_arguments(const ScalarCall& call, std::size_t count,
                                                                  const std::string& usage) {
  // Has three outcomes that callers must keep apart: an error, an empty optional for Null, and the
  // integers. The count is checked before anything is evaluated.
  const std::string name(call.name);
  if (call.args.size() != count) return fail(name + "() requires " + usage);
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    auto v = argument(call, i);
    if (!v) return fail(std::move(v.error()));
    // The first Null ends the loop, so later arguments are neither evaluated nor checked: (null,
    // 'x') gives Null, while ('x', null) is a kind error.
    if (v->is_null()) return std::optional<std::vector<std::int64_t>>{};
    if (!v->is(ValueKind::Int64)) return fail(name + "() arguments must be integers, got " + kind_of(*v));
    out.push_back(v->as_int64());
  }
  return std::optional<std::vector<std::int64_t>>{std::move(out)};
}

}  // namespace

// Takes a UTC reading and moves it to the local wall clock only for localtime and localdatetime.
// The date is therefore the UTC date, which can differ from the date in localdatetime near
// midnight.
Value temporal_now(TemporalKind kind, const LocalDateTime& utc) {
  switch (kind) {
    case TemporalKind::date: return Value::date(utc.date);
    case TemporalKind::time: return Value::time(datatypes::TimeWithOffset{clamped_time_of_day(utc.secs, utc.frac), 0});
    case TemporalKind::localtime: {
      const LocalDateTime local = local_wall_clock(utc);
      return Value::local_time(clamped_time_of_day(local.secs, local.frac));
    }
    case TemporalKind::localdatetime: return Value::timestamp(local_wall_clock(utc));
    case TemporalKind::datetime: return Value::zoned(datatypes::ZonedDateTime{utc, {}, 0});
  }
  // Reached only if kind holds a value outside the five cases above.
  return Value::null();
}

EvalResult clock_body(const ScalarCall& call) {
  const std::string name(call.name);
  if (call.args.size() > 1) return fail(name + "() takes no argument or a time zone: " + name + "()");
  if (call.args.size() == 1) {
    // The argument is evaluated before it is refused, so its own error comes first and a Null zone
    // gives Null instead of the unsupported-argument error.
    auto zone = argument(call, 0);
    if (!zone) return zone;
    if (zone->is_null()) return Value::null();
    return fail(name + "(): a time zone argument is not supported; call " + name +
                "() for the reading in UTC (or on the local wall clock for the local kinds)");
  }
  // A fresh clock is read once, at this call; the statement's own clock was read at its first clock call.
  const bool realtime = name.ends_with(".realtime");
  const LocalDateTime utc = realtime ? StatementClock{}.now_utc() : now_utc(call.ex);
  return temporal_now(kind_of_clock_form(name), utc);
}

EvalResult datetime_from_epoch_body(const ScalarCall& call) {
  auto args = epoch_arguments(call, 2, "2 arguments: datetime.fromepoch(seconds, nanoseconds)");
  if (!args) return fail(std::move(args.error()));
  // The outer Outcome holds a value here; an empty inner optional means that an argument was Null.
  if (!*args) return Value::null();
  const auto& n = **args;
  // The second argument may be negative or exceed one second, because both are summed before the
  // split: (1, -1) is 999,999,999 nanoseconds, or second 0 with that fraction. Widening before the
  // multiplication keeps large seconds from overflowing 64 bits.
  return datetime_at_epoch_nanos(std::string(call.name),
                                 static_cast<__int128>(n[0]) * datatypes::kSignedNanosPerSecond + n[1]);
}

EvalResult datetime_from_epoch_millis_body(const ScalarCall& call) {
  auto args = epoch_arguments(call, 1, "1 argument: datetime.fromepochmillis(milliseconds)");
  if (!args) return fail(std::move(args.error()));
  if (!*args) return Value::null();
  // One millisecond is 1,000,000 nanoseconds, so -1 becomes second -1 with fraction 999,000,000.
  return datetime_at_epoch_nanos(std::string(call.name), static_cast<__int128>((**args)[0]) * 1'000'000);
}

EvalResult date_body(const ScalarCall& call) {
  if (call.args.empty()) return temporal_now(TemporalKind::date, now_utc(call.ex));
  if (call.args.size() > 1) return fail("date() takes 0 or 1 argument: date() or date('2020-01-15')");
  auto v = argument(call, 0);
  if (!v) return v;
  switch (v->kind()) {
    case ValueKind::String: {
      // The ISO forms are tried first, and the lenient reader sees only text they reject, so it
      // cannot change the meaning of an ISO date.
      if (const auto date = parse_iso_date_form(v->as_string())) return Value::date(*date);
      if (const auto lenient = parse_lenient_date_text(v->as_string())) return Value::date(lenient->date);
      return fail("date(): cannot parse '" + v->as_string() +
                  "' as a date (expected YYYY, YYYY-MM, YYYY-MM-DD, YYYYMMDD, an ISO week date or an ordinal date)");
    }
    // ValueKind::DateTime is the kind of a plain date, read with as_date(); date-times are
    // Timestamp (no zone) and ZonedDateTime.
    case ValueKind::DateTime: return v;
    case ValueKind::Timestamp: return Value::date(v->as_timestamp().date);
    // The date is taken from the value's own wall clock, not from its UTC reading, so just after
    // midnight at +01:00 it is already the new day.
    case ValueKind::ZonedDateTime: return Value::date(wall_clock_of(v->as_zoned()).date);
    case ValueKind::Map: return temporal_from_map(TemporalKind::date, v->as_map());
    case ValueKind::Null: return Value::null();
    default: return fail("date() argument must be a string, a date, a datetime or a map, got " + kind_of(*v));
  }
}

EvalResult datetime_body(const ScalarCall& call) {
  if (call.args.empty()) return temporal_now(TemporalKind::datetime, now_utc(call.ex));
  if (call.args.size() > 1)
    return fail("datetime() requires 0 or 1 argument: datetime() or datetime('2024-03-15T10:30:00+01:00')");
  auto v = argument(call, 0);
  if (!v) return v;
  switch (v->kind()) {
    case ValueKind::String: return datetime_of_text(v->as_string());
    // A plain date becomes midnight at offset 0, and a Timestamp below keeps its reading and is
    // taken as UTC; the process's local zone plays no part in either.
    case ValueKind::DateTime: return Value::zoned(datatypes::ZonedDateTime{LocalDateTime{v->as_date(), 0, 0}, {}, 0});
    case ValueKind::Timestamp: return Value::zoned(datatypes::ZonedDateTime{v->as_timestamp(), {}, 0});
    case ValueKind::ZonedDateTime: return v;
    case ValueKind::Map: return temporal_from_map(TemporalKind::datetime, v->as_map());
    case ValueKind::Null: return Value::null();
    default: return fail("datetime() argument must be a string, a map or a date or datetime, got " + kind_of(*v));
  }
}

// Has no clock form, so exactly one argument is required. Null and kind errors are left to
// duration_of_value.
EvalResult duration_body(const ScalarCall& call) {
  if (call.args.size() != 1) return fail("duration() requires 1 argument: duration({days: N}) or duration('P1D')");
  auto v = argument(call, 0);
  if (!v) return v;
  return duration_of_value(*v);
}

EvalResult time_body(const ScalarCall& call) {
  if (call.args.empty()) return temporal_now(TemporalKind::time, now_utc(call.ex));
  if (call.args.size() > 1) return fail("time() takes 0 or 1 argument: time() or time('10:00+01:00')");
  auto v = argument(call, 0);
  if (!v) return v;
  switch (v->kind()) {
    case ValueKind::String: {
      const auto reading = datatypes::parse_time_with_offset(v->as_string());
      if (!reading) return fail(time_text_error("time", v->as_string(), reading.error()));
      // A text without an offset is taken as UTC, offset 0.
      return Value::time(datatypes::TimeWithOffset{reading->nanos, reading->offset_secs.value_or(0)});
    }
    case ValueKind::Map: return temporal_from_map(TemporalKind::time, v->as_map());
    case ValueKind::Timestamp:
      return Value::time(datatypes::TimeWithOffset{clamped_time_of_day(v->as_timestamp().secs, v->as_timestamp().frac), 0});
    case ValueKind::LocalTime: return Value::time(datatypes::TimeWithOffset{v->as_local_time(), 0});
    case ValueKind::Time: return v;
    case ValueKind::ZonedDateTime: {
      const LocalDateTime wall = wall_clock_of(v->as_zoned());
      // The wall time and the offset must come from the same value: a datetime at 10:00+01:00
      // gives 10:00 with offset 3600, which still names the same moment of the day.
      return Value::time(datatypes::TimeWithOffset{clamped_time_of_day(wall.secs, wall.frac), v->as_zoned().offset_secs});
    }
    case ValueKind::Null: return Value::null();
    default: return fail("time() argument must be a string, a map or a time or datetime, got " + kind_of(*v));
  }
}

EvalResult localtime_body(const ScalarCall& call) {
  if (call.args.empty()) return temporal_now(TemporalKind::localtime, now_utc(call.ex));
  if (call.args.size() > 1) return fail("localtime() takes 0 or 1 argument: localtime() or localtime('10:00')");
  auto v = argument(call, 0);
  if (!v) return v;
  switch (v->kind()) {
    case ValueKind::String: {
      const auto reading = datatypes::parse_time_with_offset(v->as_string());
      if (!reading) return fail(time_text_error("localtime", v->as_string(), reading.error()));
      // An offset in the text is accepted but dropped, not applied: '10:00+01:00' gives 10:00. The
      // Time case below does the same with a value's offset.
      return Value::local_time(reading->nanos);
    }
    case ValueKind::Map: return temporal_from_map(TemporalKind::localtime, v->as_map());
    case ValueKind::Timestamp:
      return Value::local_time(clamped_time_of_day(v->as_timestamp().secs, v->as_timestamp().frac));
    case ValueKind::LocalTime: return v;
    case ValueKind::Time: return Value::local_time(v->as_time().nanos);
    case ValueKind::ZonedDateTime: {
      const LocalDateTime wall = wall_clock_of(v->as_zoned());
      return Value::local_time(clamped_time_of_day(wall.secs, wall.frac));
    }
    case ValueKind::Null: return Value::null();
    default: return fail("localtime() argument must be a string, a map or a time or datetime, got " + kind_of(*v));
  }
}

EvalResult localdatetime_body(const ScalarCall& call) {
  if (call.args.empty()) return temporal_now(TemporalKind::localdatetime, now_utc(call.ex));
  if (call.args.size() > 1) return fail("localdatetime() takes 0 or 1 argument");
  auto v = argument(call, 0);
  if (!v) return v;
  switch (v->kind()) {
    case ValueKind::String: {
      // The plain local form is tried first; read_datetime_text then adds the week, ordinal and
      // basic forms and texts with an offset.
      if (const auto local = datatypes::parse_local_datetime_iso(datatypes::trim_unicode_whitespace(v->as_string())))
        return Value::timestamp(*local);
      // Only the wall reading is kept, so an offset read here does not shift the result.
      if (const auto reading = read_datetime_text(datatypes::trim_unicode_whitespace(v->as_string())))
        return Value::timestamp(reading->local);
      return fail("localdatetime(): cannot parse '" + v->as_string() + "' as an ISO-8601 datetime");
    }
    case ValueKind::Map: return temporal_from_map(TemporalKind::localdatetime, v->as_map());
    case ValueKind::DateTime: return Value::timestamp(LocalDateTime{v->as_date(), 0, 0});
    case ValueKind::Timestamp: return v;
    // Keeps the clock reading shown at the value's offset and discards the offset itself.
    case ValueKind::ZonedDateTime: return Value::timestamp(wall_clock_of(v->as_zoned()));
    case ValueKind::Null: return Value::null();
    default: return fail("localdatetime() argument must be a string, a map or a temporal value");
  }
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
