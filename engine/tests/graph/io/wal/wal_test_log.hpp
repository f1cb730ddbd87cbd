#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/crc32.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value.hpp"
#include "datatypes/value_binary.hpp"

// Writes logs in the frame layout the readers expect; nothing in the product appends frames, so tests and
// benchmarks build their logs here.
namespace tessel::graph::io::wal::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put_u32_le(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One frame: payload length, CRC-32 of the payload, payload.
inline Bytes wal_frame(const Bytes& payload) {
  Bytes out;
  put_u32_le(out, static_cast<std::uint32_t>(payload.size()));
  put_u32_le(out, codec::crc32_update(0, payload));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes wal_header(std::uint8_t version = 12) { return {'T', 'W', 'A', 'L', version}; }

// A log of the given payloads, one frame each.
inline Bytes wal_log(const std::vector<Bytes>& payloads, std::uint8_t version = 12) {
  Bytes out = wal_header(version);
  for (const auto& payload : payloads) {
    const Bytes frame = wal_frame(payload);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// A commit of one node upsert (variant 0) per name: node type "Function", id and title from the name, and
// one property carrying the commit's number, so that every frame of a log differs.
inline Bytes node_commit(std::uint64_t lsn, const std::vector<std::string>& names) {
  Bytes out;
  codec::postcard::Writer w(out);
  w.write_varint(lsn);
  w.write_len(names.size());
  for (const auto& name : names) {
    w.write_varint(0);
    w.write_str("Function");
    datatypes::encode_value_binary(datatypes::Value::string(name), w);
    datatypes::encode_value_binary(datatypes::Value::string("title " + name), w);
    w.write_len(1);
    w.write_str("lsn");
    datatypes::encode_value_binary(datatypes::Value::int64(static_cast<std::int64_t>(lsn)), w);
  }
  return out;
}

}  // namespace tessel::graph::io::wal::testing
