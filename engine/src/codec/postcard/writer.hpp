#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tessel::codec::postcard {

// Appends the compact varint wire format to a caller's buffer: unsigned integers as LEB128 varints, signed
// integers zigzag-mapped first, floats as 8 little-endian bytes, texts and sequences prefixed by their
// length or count. Writing never fails.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

  void write_u8(std::uint8_t v) { out_.push_back(v); }
  void write_bool(bool v) { out_.push_back(v ? 1 : 0); }
  void write_varint(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void write_zigzag32(std::int32_t v) {
    write_varint((static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31));
  }
  void write_zigzag64(std::int64_t v) {
    write_varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void write_f64(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void write_str(std::string_view text) {
    write_varint(text.size());
    out_.insert(out_.end(), text.begin(), text.end());
  }
  void write_len(std::size_t count) { write_varint(count); }

  std::vector<std::uint8_t>& buffer() { return out_; }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace tessel::codec::postcard
