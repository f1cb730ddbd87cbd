/*
 * Turns JSON objects with a single tag key into typed values by handing the payload to the reader
 * for that tag. Readers answer none for whatever they cannot accept, and the dispatcher reports
 * that as an invalid payload; an unknown key is reported as not tagged, so a caller can treat the
 * object as plain data. Point coordinates call back into the dispatcher, because a coordinate may
 * itself be a tagged float. No state is shared between calls.
 */
#include "param/tagged_json.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "datatypes/local_datetime.hpp"
#include "datatypes/text_dates.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/zoned_datetime.hpp"

namespace tessel::param {

using datatypes::Value;
using nlohmann::json;

namespace {

// Takes integers only, so 1.0 gives none. Unsigned numbers are tested first because
// is_number_integer() is true for them too, and 9223372036854775808 would wrap to a negative
// number in the cast.
std::optional<std::int64_t> json_integer(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// An offset makes a local time invalid; for the other kind a missing offset counts as 0.
std::optional<Value> time_value(const json& payload, bool local) {
  // get_ref throws on a type mismatch, so the string test must come first.
  if (!payload.is_string()) return std::nullopt;
  const auto reading = datatypes::parse_time_with_offset(payload.get_ref<const std::string&>());
  if (!reading) return std::nullopt;
  if (local) {
    if (reading->offset_secs) return std::nullopt;
    return Value::local_time(reading->nanos);
  }
  return Value::time({reading->nanos, reading->offset_secs.value_or(0)});
}

// Accepts just the three values that JSON numbers cannot express, in this exact spelling; a text
// such as "1.5" is refused.
std::optional<Value> float_value(const json& payload) {
  if (!payload.is_string()) return std::nullopt;
  const std::string& text = payload.get_ref<const std::string&>();
  if (text == "NaN") return Value::float64(std::numeric_limits<double>::quiet_NaN());
  if (text == "inf") return Value::float64(std::numeric_limits<double>::infinity());
  if (text == "-inf") return Value::float64(-std::numeric_limits<double>::infinity());
  return std::nullopt;
}

std::optional<Value> point_value(const json& payload) {
  // Size 2 together with both names rules out extra keys.
  if (!payload.is_object() || payload.size() != 2 || !payload.contains("lat") || !payload.contains("lon"))
    return std::nullopt;
  const auto lat = param_point_coordinate(payload, "lat");
  const auto lon = param_point_coordinate(payload, "lon");
  if (!lat || !lon) return std::nullopt;
  return Value::point(*lat, *lon);
}

// Does the string test once for the readers that take plain text.
template <typename Reader>
std::optional<Value> from_text(const json& payload, Reader read) {
  if (!payload.is_string()) return std::nullopt;
  return read(payload.get_ref<const std::string&>());
}

}  // namespace

std::optional<Value> param_date_value(std::string_view text) {
  const auto date = datatypes::parse_date_text(text);
  if (!date) return std::nullopt;
  return Value::date(*date);
}

std::optional<Value> param_zoned_datetime_value(std::string_view text) {
  const auto z = datatypes::parse_zoned_datetime(text);
  if (!z) return std::nullopt;
  return Value::zoned(*z);
}

std::optional<Value> local_datetime_at_offset(std::string_view text) {
  const auto reading = datatypes::parse_datetime_text(text);
  if (!reading) return std::nullopt;
  // The text decides the kind of the result: no offset gives a timestamp, an offset gives a zoned
  // value.
  if (!reading->offset_secs) return Value::timestamp(reading->local);
  const std::int32_t offset = *reading->offset_secs;
  // 64,800 seconds are 18 hours; exactly 18 hours either way is still accepted.
  if (offset > 64'800 || offset < -64'800) return std::nullopt;
  // UTC is local time minus the offset: 12:00 at +7200 seconds becomes 10:00. A shift that yields
  // no result makes the whole text invalid.
  const auto utc = datatypes::shift_seconds(reading->local, -static_cast<std::int64_t>(offset));
  if (!utc) return std::nullopt;
  return Value::zoned({*utc, datatypes::ZoneId{0}, offset});
}

std::optional<double> param_point_coordinate(const json& payload, std::string_view key) {
  const auto it = payload.find(key);
  if (it == payload.end()) return std::nullopt;
  // Integers are converted as well; beyond 2^53 they may be rounded.
  if (it->is_number()) return it->get<double>();
  if (it->is_object() && it->size() == 1) {
    // The outcome needs a name because v points into it. Any tag that does not give a Float64,
    // such as $date, is refused as a coordinate.
    const TaggedOutcome tagged = value_from_tagged_object(*it);
    if (const auto* v = std::get_if<Value>(&tagged); v && v->is(datatypes::ValueKind::Float64)) return v->as_float64();
  }
  return std::nullopt;
}

std::optional<Value> duration_from_json_object(const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  datatypes::Duration d;
  for (const auto& [key, raw] : payload.items()) {
    const auto v = json_integer(raw);
    if (!v) return std::nullopt;
    constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    if (key == "months" || key == "days") {
      // Checked before the narrowing cast, which would otherwise change the number: 2147483648 is
      // refused.
      if (*v < kMin32 || *v > kMax32) return std::nullopt;
      (key == "months" ? d.months : d.days) = static_cast<std::int32_t>(*v);
    } else if (key == "seconds") {
      d.seconds = *v;
    } else if (key == "nanoseconds") {
      // Whole seconds are not carried over: 1,500,000,000 is refused and has to be split into
      // seconds and nanoseconds.
      if (*v < 0 || *v > 999'999'999) return std::nullopt;
      d.nanos = static_cast<std::int32_t>(*v);
    } else {
      return std::nullopt;
    }
  }
  return Value::duration(d);
}

TaggedOutcome value_from_tagged_object(const json& object) {
  // An object with two entries is plain data even if one key is a tag word. With exactly one
  // entry, begin() can be dereferenced.
  if (!object.is_object() || object.size() != 1) return NotTagged{};
  const auto entry = object.begin();
  const std::string& tag = entry.key();
  const json& payload = entry.value();
  std::optional<Value> value;
  if (tag == "$date") {
    value = from_text(payload, param_date_value);
  } else if (tag == "$datetime") {
    value = from_text(payload, local_datetime_at_offset);
  } else if (tag == "$zdatetime") {
    value = from_text(payload, param_zoned_datetime_value);
  } else if (tag == "$localtime") {
    value = time_value(payload, true);
  } else if (tag == "$time") {
    value = time_value(payload, false);
  } else if (tag == "$duration") {
    value = duration_from_json_object(payload);
  } else if (tag == "$point") {
    value = point_value(payload);
  } else if (tag == "$float") {
    value = float_value(payload);
  } else {
    return NotTagged{};
  }
  // Only known tags get here: {"$date": 5} is an invalid payload, while an unknown key has already
  // left as NotTagged.
  if (!value) return InvalidTaggedPayload{};
  return std::move(*value);
}

}  // namespace tessel::param
