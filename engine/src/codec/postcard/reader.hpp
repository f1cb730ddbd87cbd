#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "codec/postcard/decode_error.hpp"

namespace tessel::codec::postcard {

// Reads the compact varint wire format from a byte span. Every read checks the bytes that are left: a
// declared length or count is never trusted beyond the remaining input, so a corrupt count cannot make a
// caller reserve or loop more than the input could hold.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }

  std::expected<std::uint8_t, DecodeError> read_u8();
  std::expected<bool, DecodeError> read_bool();
  std::expected<std::uint32_t, DecodeError> read_varint32();
  std::expected<std::uint64_t, DecodeError> read_varint64();
  std::expected<std::int32_t, DecodeError> read_zigzag32();
  std::expected<std::int64_t, DecodeError> read_zigzag64();
  std::expected<double, DecodeError> read_f64();
  // Length-prefixed bytes, borrowed from the input.
  std::expected<std::span<const std::uint8_t>, DecodeError> read_bytes();
  // Length-prefixed UTF-8 text, borrowed from the input and validated.
  std::expected<std::string_view, DecodeError> read_str();
  // A sequence count whose elements take at least `min_element_bytes` each; a count the remaining input
  // cannot hold is refused as an unexpected end.
  std::expected<std::size_t, DecodeError> read_len(std::size_t min_element_bytes = 1);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace tessel::codec::postcard
