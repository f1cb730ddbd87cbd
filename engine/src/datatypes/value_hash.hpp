#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "datatypes/hashers.hpp"
#include "datatypes/value.hpp"

namespace tessel::datatypes {

// The word sequence every hasher is fed for a value. Equal values feed equal sequences: every NaN feeds one
// canonical word, 0.0 and -0.0 both feed 0, a Time feeds its UTC-normalised time of day and a ZonedDateTime
// only its UTC fields. A node or relationship feeds only its id: equal elements have equal ids, and the id
// tells apart the elements a graph holds, so their labels, type, endpoints and property maps (which equality
// still compares) would cost a walk of every property for no fewer collisions. Nothing here allocates.
template <typename Hasher>
class ValueHashFeed {
 public:
  explicit ValueHashFeed(Hasher& h) : h_(h) {}

  void value(const Value& v) {
    h_.write_u64(v.tag());
    switch (v.kind()) {
      case ValueKind::UniqueId: h_.write_u32(v.as_unique_id()); break;
      case ValueKind::NodeRef: h_.write_u32(v.as_node_ref()); break;
      case ValueKind::DateTime: h_.write_u32(static_cast<std::uint32_t>(v.as_date().days)); break;
      case ValueKind::Int64: h_.write_u64(static_cast<std::uint64_t>(v.as_int64())); break;
      case ValueKind::LocalTime: h_.write_u64(v.as_local_time()); break;
      case ValueKind::Float64: h_.write_u64(canonical_bits(v.as_float64())); break;
      case ValueKind::Point:
        h_.write_u64(canonical_bits(v.as_point().lat));
        h_.write_u64(canonical_bits(v.as_point().lon));
        break;
      case ValueKind::String: text(v.as_string()); break;
      case ValueKind::Boolean: h_.write_u8(v.as_boolean() ? 1 : 0); break;
      case ValueKind::Null: h_.write_u32(0); break;
      case ValueKind::Duration: {
        const Duration& d = v.as_duration();
        h_.write_u32(static_cast<std::uint32_t>(d.months));
        h_.write_u32(static_cast<std::uint32_t>(d.days));
        h_.write_u64(static_cast<std::uint64_t>(d.seconds));
        h_.write_u32(static_cast<std::uint32_t>(d.nanos));
        break;
      }
      case ValueKind::Node: node(v.as_node()); break;
      case ValueKind::Relationship: rel(v.as_relationship()); break;
      case ValueKind::Path: {
        const PathValue& p = v.as_path();
        h_.write_u64(p.nodes.size());
        for (const NodeValue& n : p.nodes) node(n);
        h_.write_u64(p.rels.size());
        for (const RelValue& r : p.rels) rel(r);
        break;
      }
      case ValueKind::List:
        h_.write_u64(v.as_list().size());
        for (const Value& e : v.as_list()) value(e);
        break;
      case ValueKind::Map: map(v.as_map()); break;
      case ValueKind::Timestamp: local_datetime(v.as_timestamp()); break;
      case ValueKind::Time: h_.write_u64(static_cast<std::uint64_t>(v.as_time().utc_nanos())); break;
      case ValueKind::ZonedDateTime: local_datetime(v.as_zoned().utc); break;
    }
  }

  static std::uint64_t canonical_bits(double d) {
    if (std::isnan(d)) return 0x7FF8000000000000ULL;
    if (d == 0.0) return 0;
    return std::bit_cast<std::uint64_t>(d);
  }

 private:
  void text(std::string_view s) {
    h_.write_bytes(s);
    h_.write_u8(0xFF);
  }
  void local_datetime(const LocalDateTime& t) {
    h_.write_u32(static_cast<std::uint32_t>(t.date.days));
    h_.write_u32(t.secs);
    h_.write_u32(t.frac);
  }
  void map(const PropMap& m) {
    h_.write_u64(m.size());
    for (const auto& [key, val] : m) {
      text(key);
      value(val);
    }
  }
  void node(const NodeValue& n) { h_.write_u32(n.id); }
  void rel(const RelValue& r) { h_.write_u32(r.id); }

  Hasher& h_;
};

inline std::uint64_t value_hash_fx(const Value& v) {
  FxHasher h;
  ValueHashFeed<FxHasher>(h).value(v);
  return h.finish();
}

inline std::uint64_t value_hash_sip(const Value& v, SipKey key = process_sip_key()) {
  SipHasher h(key);
  ValueHashFeed<SipHasher>(h).value(v);
  return h.finish();
}

// Hash functors for unordered containers keyed by values.
struct ValueHashFx {
  std::size_t operator()(const Value& v) const { return value_hash_fx(v); }
};
struct ValueHashSip {
  std::size_t operator()(const Value& v) const { return value_hash_sip(v); }
};

}  // namespace tessel::datatypes
