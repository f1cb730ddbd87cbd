/*
 * Decodes the tagged entries of a row's overflow record into values. overflow_record_walk finds
 * each complete entry, and the visitors here hand its payload position to overflow_decode_value,
 * which checks the bounds and passes fixed-size tags to decode_fixed and length-prefixed ones to
 * decode_sized. Tags that are not decodable are skipped, whereas a decodable tag with a bad
 * payload stops the walk and keeps what was found before it.
 */
#include "graph/storage/column_store/overflow_record.hpp"

#include <cstdlib>

#include "datatypes/civil_date.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/time_zone.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/overflow_composite.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::storage::column_store {

using datatypes::Value;

namespace {

// 18 hours, accepted on either side of UTC.
constexpr std::int32_t kMaxOffsetSecs = 64'800;
constexpr std::uint64_t kNanosPerDay = 86'400'000'000'000;

// A date-time from stored seconds and fraction; none outside the date range or for a fraction of a
// second or more anywhere but in second 59 of a minute (a leap second).
std::optional<datatypes::LocalDateTime> stored_datetime(std::int64_t seconds, std::uint32_t frac) {
  // The fraction may run to just under two seconds, because a leap second is stored as second 59
  // plus a fraction of one second or more. A fraction of 1,500,000,000 is kept at second 59 and
  // refused at second 30.
  if (frac > 1'999'999'999) return std::nullopt;
  const auto datetime = datatypes::local_datetime_from_epoch_seconds(seconds, 0);
  if (!datetime) return std::nullopt;
  if (frac >= 1'000'000'000 && datetime->secs % 60 != 59) return std::nullopt;
  // The calendar conversion above ran with a fraction of 0; the stored one is put in only now that
  // it has passed.
  return datatypes::LocalDateTime{datetime->date, datetime->secs, frac};
}

// Widened first because the absolute value of the smallest 32-bit integer does not fit in 32 bits.
bool offset_in_range(std::int32_t offset) { return std::abs(static_cast<std::int64_t>(offset)) <= kMaxOffsetSecs; }

// Each case tests the length before loading, since the caller only guarantees that length bytes
// exist, not that they suffice for the tag.
std::optional<Value> decode_sized(std::uint8_t tag, const std::uint8_t* p, std::uint32_t length) {
  switch (tag) {
    case 6: return Value::string(text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(p), length)));
    case kOverflowTagList:
    case kOverflowTagMap: return decode_overflow_composite(tag, std::span(p, length));
    case 11: {
      if (length != 12) return std::nullopt;
      const auto datetime = stored_datetime(load_le<std::int64_t>(p), load_le<std::uint32_t>(p + 8));
      return datetime ? std::optional(Value::timestamp(*datetime)) : std::nullopt;
    }
    case 12:
    case 16: {
      // Tag 12 is exactly 8 + 4 + 4 bytes; tag 16 has the same head followed by a zone name of at
      // least one byte.
      if (tag == 12 ? length != 16 : length <= 16) return std::nullopt;
      const auto utc = stored_datetime(load_le<std::int64_t>(p), load_le<std::uint32_t>(p + 8));
      const auto offset = load_le<std::int32_t>(p + 12);
      if (!utc || !offset_in_range(offset)) return std::nullopt;
      if (tag == 12) return Value::zoned(datatypes::ZonedDateTime{*utc, datatypes::ZoneId{0}, offset});
      const std::string_view name(reinterpret_cast<const char*>(p + 16), length - 16);
      if (text::utf8_check(name)) return std::nullopt;
      // For a known zone the offset is computed afresh from the zone's rules and the stored one is
      // dropped. An unknown name falls back to the stored offset, and the name is not kept.
      if (const auto zone = datatypes::zone_by_name(name)) {
        return Value::zoned(datatypes::ZonedDateTime{*utc, *zone, datatypes::offset_at_utc(*zone, *utc)});
      }
      return Value::zoned(datatypes::ZonedDateTime{*utc, datatypes::ZoneId{0}, offset});
    }
    case 13: {
      if (length != 8) return std::nullopt;
      const auto nanos = load_le<std::uint64_t>(p);
      // The count is unsigned, so this one comparison bounds it on both sides.
      return nanos < kNanosPerDay ? std::optional(Value::local_time(nanos)) : std::nullopt;
    }
    case 14: {
      if (length != 12) return std::nullopt;
      const auto nanos = load_le<std::uint64_t>(p);
      const auto offset = load_le<std::int32_t>(p + 8);
      if (nanos >= kNanosPerDay || !offset_in_range(offset)) return std::nullopt;
      return Value::time(datatypes::TimeWithOffset{nanos, offset});
    }
    case 15: {
      if (length != 20) return std::nullopt;
      const auto nanos = load_le<std::uint32_t>(p + 16);
      // Keeps the fraction below one second, which also makes the cast to a signed 32-bit integer
      // lossless.
      if (nanos >= 1'000'000'000) return std::nullopt;
      return Value::duration(datatypes::Duration{load_le<std::int32_t>(p), load_le<std::int32_t>(p + 4),
                                                 load_le<std::int64_t>(p + 8), static_cast<std::int32_t>(nanos)});
    }
    default: return std::nullopt;
  }
}

// Takes no length: the caller has already checked that kFixedPayloadSize[tag] bytes are there.
std::optional<Value> decode_fixed(std::uint8_t tag, const std::uint8_t* p) {
  switch (tag) {
    case 0: return Value::null();
    case 1: return Value::int64(load_le<std::int64_t>(p));
    case 2: return Value::float64(load_le<double>(p));
    case 3: return Value::unique_id(load_le<std::uint32_t>(p));
    case 4: return Value::boolean(*p != 0);
    case 5: {
      const auto date = datatypes::date_from_days(load_le<std::int32_t>(p));
      // An out-of-range date counts as undecodable here, while read_fixed_cell turns one into
      // Null.
      return date ? std::optional(Value::date(*date)) : std::nullopt;
    }
    case 7: {
      const auto datetime = stored_datetime(load_le<std::int64_t>(p), 0);
      return datetime ? std::optional(Value::timestamp(*datetime)) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

bool decodable_tag(std::uint8_t tag) { return tag < 17 && tag != 8; }

bool composite_tag(std::uint8_t tag) { return tag == kOverflowTagList || tag == kOverflowTagMap; }

}  // namespace

// pos stays put when the bytes run out, but moves past the payload even if the value then fails to
// decode. A string of length 5 at pos 11 has its text at 15 and leaves pos at 20.
std::optional<Value> overflow_decode_value(std::span<const std::uint8_t> record, std::size_t& pos, std::uint8_t tag) {
  if (overflow_tag_is_fixed(tag)) {
    const std::size_t size = kFixedPayloadSize[tag];
    // Compares by subtraction after testing pos, so that no sum can overflow.
    if (pos > record.size() || record.size() - pos < size) return std::nullopt;
    const std::uint8_t* p = record.data() + pos;
    pos += size;
    return decode_fixed(tag, p);
  }
  if (pos > record.size() || record.size() - pos < 4) return std::nullopt;
  const auto length = load_le<std::uint32_t>(record.data() + pos);
  if (record.size() - pos - 4 < length) return std::nullopt;
  const std::uint8_t* p = record.data() + pos + 4;
  pos += 4 + static_cast<std::size_t>(length);
  return decodable_tag(tag) ? decode_sized(tag, p, length) : std::nullopt;
}

std::vector<std::pair<PropertyKey, Value>> overflow_record_decode(std::span<const std::uint8_t> record) {
  std::vector<std::pair<PropertyKey, Value>> out;
  overflow_record_walk(record, [&](const OverflowEntry& entry) {
    if (!decodable_tag(entry.tag)) return true;
    std::size_t pos = entry.payload;
    auto value = overflow_decode_value(record, pos, entry.tag);
    if (!value) return false;
    out.emplace_back(entry.key, std::move(*value));
    return true;
  });
  return out;
}

// The first decodable entry of the key decides: if its payload is bad the result is none, and
// later duplicates are not tried.
std::optional<Value> overflow_record_get(std::span<const std::uint8_t> record, PropertyKey key) {
  std::optional<Value> found;
  overflow_record_walk(record, [&](const OverflowEntry& entry) {
    // An entry of the right key with a tag that is not decodable is passed over, so a later one
    // can still answer.
    if (entry.key != key || !decodable_tag(entry.tag)) return true;
    std::size_t pos = entry.payload;
    found = overflow_decode_value(record, pos, entry.tag);
    return false;
  });
  return found;
}

// Stops at the first composite that satisfies the predicate; other entries are not decoded.
bool overflow_record_for_each(std::span<const std::uint8_t> record,
                              const std::function<bool(const Value&)>& predicate) {
  bool held = false;
  overflow_record_walk(record, [&](const OverflowEntry& entry) {
    if (!composite_tag(entry.tag)) return true;
    std::size_t pos = entry.payload;
    const auto value = overflow_decode_value(record, pos, entry.tag);
    if (!value) return false;
    held = predicate(*value);
    return !held;
  });
  return held;
}

// Goes through the full decode so that the keys match the entries overflow_record_decode returns,
// duplicates and early stop included.
std::vector<PropertyKey> overflow_record_keys(std::span<const std::uint8_t> record) {
  std::vector<PropertyKey> keys;
  for (auto& [key, value] : overflow_record_decode(record)) keys.push_back(key);
  return keys;
}

}  // namespace tessel::graph::storage::column_store
