/*
 * Turns values into compact postcard bytes and back. Encoding switches on the kind, writes an
 * index byte and then the payload, and calls itself through the property map and element writers
 * for nested values. ValueDecoder reads the same layout from one shared Reader, passing a nesting
 * depth down and returning a DecodeError when the input does not fit. The bytes hold no field
 * names, so each encoder must write its fields in exactly the order the matching decoder branch
 * reads them.
 */
#include "datatypes/value_binary.hpp"

#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/time_zone.hpp"
#include "error/try.hpp"

namespace tessel::datatypes {

using codec::postcard::DecodeError;
using codec::postcard::DecodeErrorKind;
using codec::postcard::Reader;
using codec::postcard::Writer;

namespace {

// Variant indices of the stored form: the tag for tags 0..15, with a second index for durations that
// carry nanoseconds and the last kinds shifted by one.
enum Variant : std::uint8_t {
  // Duration has tag 9 and keeps it when nanos is 0; any other nanos value moves it to 16, which
  // pushes LocalTime from tag 16 to 17 and Time from 17 to 18. Renumbering would make stored bytes
  // read back as another kind.
  kDurationNoNanos = 9,
  kDurationWithNanos = 16,
  kLocalTime = 17,
  kTime = 18,
  // ZonedDateTime, tag 18, is stored as 19 or 20: 19 ends after the offset, 20 adds the zone name.
  kZonedFixed = 19,
  kZonedNamed = 20,
};

}  // namespace

void encode_prop_map_binary(const PropMap& map, Writer& out) {
  out.write_len(map.size());
  // Keys go out in the map's own sorted order, which lets the decoder take its from_sorted_entries
  // path.
  for (const auto& [key, value] : map) {
    out.write_str(key);
    encode_value_binary(value, out);
  }
}

namespace {

std::unexpected<DecodeError> custom(std::string message) {
  return std::unexpected(DecodeError{DecodeErrorKind::Custom, std::move(message)});
}

// One-pass recursive reader. Each nested call continues where the last one left the shared Reader,
// so reads cannot be reordered or dropped. The Reader is borrowed and must outlive the decoder.
class ValueDecoder {
 public:
  explicit ValueDecoder(Reader& in) : in_(in) {}

  // The depth is the number of containers around this value. A list at depth 511 is accepted and
  // its elements are read at 512, where scalars still pass but another list, map or graph element
  // gives TooDeep.
  std::expected<Value, DecodeError> value(std::size_t depth) {
    // The encoder writes the index as a plain byte; as it stays below 128, that byte is also its
    // one-byte varint.
    auto index = TESSEL_TRY(in_.read_varint32());
    switch (index) {
      case 0: {
        auto id = TESSEL_TRY(in_.read_varint32());
        return Value::unique_id(id);
      }
      case 1: {
        auto v = TESSEL_TRY(in_.read_zigzag64());
        return Value::int64(v);
      }
      case 2: {
        auto v = TESSEL_TRY(in_.read_f64());
        return Value::float64(v);
      }
      case 3: {
        auto text = TESSEL_TRY(in_.read_str());
        return Value::string(std::string(text));
      }
      case 4: {
        auto v = TESSEL_TRY(in_.read_bool());
        return Value::boolean(v);
      }
      case 5: {
        auto text = TESSEL_TRY(in_.read_str());
        // Dates travel as text, so a string that reads correctly can still fail here; the error
        // then carries the text.
        const auto date = parse_date_dashed(text);
        if (!date) return custom("invalid date '" + std::string(text) + "'");
        return Value::date(*date);
      }
      case 6: {
        auto lat = TESSEL_TRY(in_.read_f64());
        auto lon = TESSEL_TRY(in_.read_f64());
        return Value::point(lat, lon);
      }
      case 7: return Value::null();
      case 8: {
        auto index_value = TESSEL_TRY(in_.read_varint32());
        return Value::node_ref(index_value);
      }
      case kDurationNoNanos:
      case kDurationWithNanos: {
        auto months = TESSEL_TRY(in_.read_zigzag32());
        auto days = TESSEL_TRY(in_.read_zigzag32());
        auto seconds = TESSEL_TRY(in_.read_zigzag64());
        std::int32_t nanos = 0;
        if (index == kDurationWithNanos) {
          auto n = TESSEL_TRY(in_.read_zigzag32());
          nanos = n;
        }
        return Value::duration(Duration{months, days, seconds, nanos});
      }
      case 10: {
        if (depth >= kMaxBinaryNesting) return too_deep();
        auto node = TESSEL_TRY(node_body(depth + 1));
        return Value::node(std::move(node));
      }
      case 11: {
        if (depth >= kMaxBinaryNesting) return too_deep();
        auto rel = TESSEL_TRY(rel_body(depth + 1));
        return Value::relationship(std::move(rel));
      }
      case 12: {
        if (depth >= kMaxBinaryNesting) return too_deep();
        PathValue path;
        // 3 is the fewest bytes a node body takes: one each for the id, the label count and the
        // property count.
        auto node_count = TESSEL_TRY(in_.read_len(3));
        path.nodes.reserve(node_count);
        for (std::size_t i = 0; i < node_count; ++i) {
          auto node = TESSEL_TRY(node_body(depth + 1));
          path.nodes.push_back(std::move(node));
        }
        // 5 is the fewest bytes a relationship body takes: three ids, the length of an empty type
        // and the property count.
        auto rel_count = TESSEL_TRY(in_.read_len(5));
        path.rels.reserve(rel_count);
        for (std::size_t i = 0; i < rel_count; ++i) {
          auto rel = TESSEL_TRY(rel_body(depth + 1));
          path.rels.push_back(std::move(rel));
        }
        return Value::path(std::move(path));
      }
      case 13: {
        if (depth >= kMaxBinaryNesting) return too_deep();
        // The smallest element is one byte, such as a Null, which is only its index.
        auto count = TESSEL_TRY(in_.read_len(1));
        Value::List list;
        list.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
          auto element = TESSEL_TRY(value(depth + 1));
          list.push_back(std::move(element));
        }
        return Value::list(std::move(list));
      }
      case 14: {
        if (depth >= kMaxBinaryNesting) return too_deep();
        auto map = TESSEL_TRY(entries(depth + 1));
        return Value::map(std::move(map));
      }
      case 15: {
        auto text = TESSEL_TRY(in_.read_str());
        const auto t = parse_local_datetime_iso(text);
        if (!t) return custom("invalid date-time '" + std::string(text) + "'");
        return Value::timestamp(*t);
      }
      case kLocalTime: {
        auto nanos = TESSEL_TRY(in_.read_varint64());
        return Value::local_time(nanos);
      }
      case kTime: {
        auto nanos = TESSEL_TRY(in_.read_varint64());
        auto offset = TESSEL_TRY(in_.read_zigzag32());
        return Value::time(TimeWithOffset{nanos, offset});
      }
      case kZonedFixed:
      case kZonedNamed: return zoned(index == kZonedNamed);
      default:
        return std::unexpected(DecodeError{DecodeErrorKind::UnknownVariant, std::to_string(index)});
    }
  }

  // A property map body: entry count, then key text and value per entry.
  std::expected<PropMap, DecodeError> entries(std::size_t depth) {
    // An entry takes at least 2 bytes: the length of an empty key and the index of a Null value.
    // The depth passed in is that of the values, already one below the map itself.
    auto count = TESSEL_TRY(in_.read_len(2));
    PropMap::Entries list;
    list.reserve(count);
    bool increasing = true;
    for (std::size_t i = 0; i < count; ++i) {
      auto key = TESSEL_TRY(in_.read_str());
      auto element = TESSEL_TRY(value(depth));
      // Keys must strictly increase, so a repeat clears the flag too: a, c, b fails at b, and a, a
      // fails at the second a. The check has to run before emplace_back, while back() is still the
      // previous key.
      if (!list.empty() && !(std::string_view(list.back().first) < key)) increasing = false;
      list.emplace_back(std::string(key), std::move(element));
    }
    // Another writer may have stored keys unsorted or repeated; the map invariant is restored here.
    return increasing ? PropMap::from_sorted_entries(std::move(list)) : PropMap::from_entries(std::move(list));
  }

 private:
  static std::unexpected<DecodeError> too_deep() {
    return std::unexpected(DecodeError{DecodeErrorKind::TooDeep, std::to_string(kMaxBinaryNesting)});
  }

  std::expected<NodeValue, DecodeError> node_body(std::size_t depth) {
    NodeValue node;
    auto id = TESSEL_TRY(in_.read_varint32());
    node.id = id;
    auto label_count = TESSEL_TRY(in_.read_len(1));
    node.labels.reserve(label_count);
    for (std::size_t i = 0; i < label_count; ++i) {
      auto label = TESSEL_TRY(in_.read_str());
      node.labels.emplace_back(label);
    }
    auto props = TESSEL_TRY(entries(depth));
    node.properties = std::move(props);
    return node;
  }

  std::expected<RelValue, DecodeError> rel_body(std::size_t depth) {
    RelValue rel;
    auto id = TESSEL_TRY(in_.read_varint32());
    auto start = TESSEL_TRY(in_.read_varint32());
    auto end = TESSEL_TRY(in_.read_varint32());
    auto type = TESSEL_TRY(in_.read_str());
    auto props = TESSEL_TRY(entries(depth));
    rel.id = id;
    rel.start_id = start;
    rel.end_id = end;
    rel.rel_type = std::string(type);
    rel.properties = std::move(props);
    return rel;
  }

  std::expected<Value, DecodeError> zoned(bool named) {
    auto seconds = TESSEL_TRY(in_.read_zigzag64());
    auto frac = TESSEL_TRY(in_.read_varint32());
    auto offset = TESSEL_TRY(in_.read_zigzag32());
    const auto utc = local_datetime_from_epoch_seconds(seconds, frac);
    // A fraction of a full second or more denotes a leap second and is accepted only in second 59:
    // 1500000000 ns passes at 86399 s (86399 % 60 = 59) but not at 0 s. utc is tested before use
    // because the conversion may have failed.
    const bool leap_ok = frac < kNanosPerSecond || (utc && utc->secs % 60 == 59);
    if (!utc || frac >= 2 * kNanosPerSecond || !leap_ok)
      return custom("invalid instant " + std::to_string(seconds) + "s " + std::to_string(frac) + "ns");
    // Zone number 0 means a plain fixed offset, the same test the encoder uses to pick the index.
    ZonedDateTime z{*utc, ZoneId{0}, offset};
    if (named) {
      auto name = TESSEL_TRY(in_.read_str());
      // The number is local to this build's table; an unknown name keeps the stored offset.
      if (const auto zone = zone_by_name(name)) {
        // A known zone's own rules replace the stored offset, so zone and offset agree in this
        // build. With an unknown name the zone stays 0, and encoding the value again uses
        // kZonedFixed.
        z.zone = *zone;
        z.offset_secs = offset_at_utc(*zone, z.utc);
      }
    }
    return Value::zoned(z);
  }

  Reader& in_;
};

}  // namespace

// Writes no index byte: the nodes of a path are bare bodies, and only a standalone Node has its
// index written before the body.
void encode_node_body(const NodeValue& node, Writer& out) {
  out.write_varint(node.id);
  out.write_len(node.labels.size());
  for (const std::string& label : node.labels) out.write_str(label);
  encode_prop_map_binary(node.properties, out);
}

void encode_relationship_body(const RelValue& rel, Writer& out) {
  out.write_varint(rel.id);
  out.write_varint(rel.start_id);
  out.write_varint(rel.end_id);
  out.write_str(rel.rel_type);
  encode_prop_map_binary(rel.properties, out);
}

// There is no default branch, so a new kind needs its own case here and a matching one in
// ValueDecoder::value.
void encode_value_binary(const Value& v, Writer& out) {
  switch (v.kind()) {
    case ValueKind::UniqueId:
      out.write_u8(0);
      out.write_varint(v.as_unique_id());
      return;
    case ValueKind::Int64:
      out.write_u8(1);
      out.write_zigzag64(v.as_int64());
      return;
    case ValueKind::Float64:
      out.write_u8(2);
      out.write_f64(v.as_float64());
      return;
    case ValueKind::String:
      out.write_u8(3);
      out.write_str(v.as_string());
      return;
    case ValueKind::Boolean:
      out.write_u8(4);
      out.write_bool(v.as_boolean());
      return;
    case ValueKind::DateTime:
      out.write_u8(5);
      out.write_str(format_iso_date(v.as_date()));
      return;
    case ValueKind::Point:
      out.write_u8(6);
      out.write_f64(v.as_point().lat);
      out.write_f64(v.as_point().lon);
      return;
    case ValueKind::Null: out.write_u8(7); return;
    case ValueKind::NodeRef:
      out.write_u8(8);
      out.write_varint(v.as_node_ref());
      return;
    case ValueKind::Duration: {
      const Duration& d = v.as_duration();
      // This test and the one guarding the nanos field below must agree, since the index alone
      // tells the decoder whether a fourth field follows.
      out.write_u8(d.nanos == 0 ? kDurationNoNanos : kDurationWithNanos);
      out.write_zigzag32(d.months);
      out.write_zigzag32(d.days);
      out.write_zigzag64(d.seconds);
      if (d.nanos != 0) out.write_zigzag32(d.nanos);
      return;
    }
    case ValueKind::Node:
      out.write_u8(10);
      encode_node_body(v.as_node(), out);
      return;
    case ValueKind::Relationship:
      out.write_u8(11);
      encode_relationship_body(v.as_relationship(), out);
      return;
    case ValueKind::Path:
      out.write_u8(12);
      out.write_len(v.as_path().nodes.size());
      for (const NodeValue& n : v.as_path().nodes) encode_node_body(n, out);
      out.write_len(v.as_path().rels.size());
      for (const RelValue& r : v.as_path().rels) encode_relationship_body(r, out);
      return;
    case ValueKind::List:
      out.write_u8(13);
      out.write_len(v.as_list().size());
      for (const Value& e : v.as_list()) encode_value_binary(e, out);
      return;
    case ValueKind::Map:
      out.write_u8(14);
      encode_prop_map_binary(v.as_map(), out);
      return;
    case ValueKind::Timestamp:
      out.write_u8(15);
      out.write_str(format_local_datetime(v.as_timestamp()));
      return;
    case ValueKind::LocalTime:
      out.write_u8(kLocalTime);
      out.write_varint(v.as_local_time());
      return;
    case ValueKind::Time:
      out.write_u8(kTime);
      out.write_varint(v.as_time().nanos);
      out.write_zigzag32(v.as_time().offset_secs);
      return;
    case ValueKind::ZonedDateTime: {
      const ZonedDateTime& z = v.as_zoned();
      out.write_u8(z.zone.number == 0 ? kZonedFixed : kZonedNamed);
      out.write_zigzag64(epoch_seconds(z.utc));
      out.write_varint(z.utc.frac);
      // The offset is written for named zones too, as the fallback for a reader that does not know
      // the name.
      out.write_zigzag32(z.offset_secs);
      if (z.zone.number != 0) out.write_str(zone_name(z.zone));
      return;
    }
  }
}

std::expected<Value, DecodeError> decode_value_binary(Reader& in) { return ValueDecoder(in).value(0); }

// The bare map counts as level 0, just as it would through decode_value_binary, so its values
// start at depth 1.
std::expected<PropMap, DecodeError> decode_prop_map_binary(Reader& in) { return ValueDecoder(in).entries(1); }

}  // namespace tessel::datatypes
