#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/scan/property_key.hpp"

namespace tessel::graph::storage::column_store {

// One row's overflow record (all integers little-endian): a u16 entry count, then per entry a u64 key,
// a u8 tag and the payload. Tags 0-5 and 7 have fixed payload sizes (0, 8, 8, 4, 1, 4, -, 8 bytes); every
// other tag starts with a u32 length L and L bytes, so any entry can be skipped without understanding it:
//   0 Null, 1 Int64, 2 Float64, 3 UniqueId, 4 Boolean, 5 date (days), 6 String (lossy UTF-8),
//   7 Timestamp (whole seconds), 8 never decoded, 9 List, 10 Map (binary value form),
//   11 Timestamp (secs, frac), 12 ZonedDateTime at a fixed offset, 13 LocalTime, 14 Time, 15 Duration,
//   16 ZonedDateTime in a named zone, 17-255 never decoded.
// No operation here fails: malformed input ends the walk early and yields what was found before it.
inline constexpr std::uint8_t kOverflowTagNull = 0;
inline constexpr std::uint8_t kOverflowTagList = 9;
inline constexpr std::uint8_t kOverflowTagMap = 10;

// Decodes the payload of `tag` at `pos` (just after the tag), advancing `pos` past the payload.
std::optional<datatypes::Value> overflow_decode_value(std::span<const std::uint8_t> record, std::size_t& pos,
                                                      std::uint8_t tag);

// Every decodable entry in record order; the first entry that does not decode ends the walk.
std::vector<std::pair<PropertyKey, datatypes::Value>> overflow_record_decode(std::span<const std::uint8_t> record);

// The value of the first decodable entry of `key`; none when it does not decode or is absent.
std::optional<datatypes::Value> overflow_record_get(std::span<const std::uint8_t> record, PropertyKey key);

// Whether a List or Map entry satisfies `predicate`; a composite that does not decode ends the walk.
bool overflow_record_for_each(std::span<const std::uint8_t> record,
                              const std::function<bool(const datatypes::Value&)>& predicate);

// The keys of the decodable entries in record order.
std::vector<PropertyKey> overflow_record_keys(std::span<const std::uint8_t> record);

// One complete entry of a record: its key, its tag, where its payload starts and where the entry ends.
struct OverflowEntry {
  PropertyKey key = 0;
  std::uint8_t tag = 0;
  std::size_t start = 0;    // first byte of the entry (its key)
  std::size_t payload = 0;  // first byte after the tag
  std::size_t end = 0;      // one past the payload
};

// Fixed payload sizes of tags 0-7; tag 6 (and every tag from 8 up) is length-prefixed instead.
inline constexpr std::size_t kFixedPayloadSize[8] = {0, 8, 8, 4, 1, 4, 0, 8};

inline bool overflow_tag_is_fixed(std::uint8_t tag) { return tag < 8 && tag != 6; }

// Visits the complete entries of a record in order; `visit` returns false to stop. A record shorter than
// 2 bytes or with count 0 has none; an entry that runs past the end stops the walk. The count is an
// upper bound, so a record that ends early simply has fewer entries.
template <class Visit>
void overflow_record_walk(std::span<const std::uint8_t> record, Visit&& visit) {
  if (record.size() < 2) return;
  std::uint16_t count = 0;
  std::memcpy(&count, record.data(), 2);
  std::size_t pos = 2;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (record.size() - pos < 9) return;
    OverflowEntry entry;
    entry.start = pos;
    std::memcpy(&entry.key, record.data() + pos, 8);
    entry.tag = record[pos + 8];
    entry.payload = pos + 9;
    if (overflow_tag_is_fixed(entry.tag)) {
      entry.end = entry.payload + kFixedPayloadSize[entry.tag];
    } else {
      if (record.size() - pos < 13) return;
      std::uint32_t length = 0;
      std::memcpy(&length, record.data() + entry.payload, 4);
      entry.end = entry.payload + 4 + length;
    }
    if (entry.end > record.size()) return;
    if (!visit(entry)) return;
    pos = entry.end;
  }
}

}  // namespace tessel::graph::storage::column_store
