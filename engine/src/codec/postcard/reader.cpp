/*
 * Decodes varints, floats, byte runs and texts by moving one position forward through a borrowed
 * span. Each length or count is compared with the bytes left before it is used. A failed read does
 * not rewind: a varint that breaks off leaves the position after the bytes it took, so decoding
 * should stop at the first error.
 */
#include "codec/postcard/reader.hpp"

#include <bit>

#include "text/utf8.hpp"

namespace tessel::codec::postcard {
namespace {

std::unexpected<DecodeError> fail(DecodeErrorKind kind) { return std::unexpected(DecodeError{kind, {}}); }

}  // namespace

std::expected<std::uint8_t, DecodeError> Reader::read_u8() {
  if (pos_ >= bytes_.size()) return fail(DecodeErrorKind::UnexpectedEnd);
  return bytes_[pos_++];
}

std::expected<bool, DecodeError> Reader::read_bool() {
  auto byte = read_u8();
  if (!byte) return std::unexpected(byte.error());
  if (*byte > 1) return fail(DecodeErrorKind::BadBool);
  return *byte == 1;
}

std::expected<std::uint64_t, DecodeError> Reader::read_varint64() {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    auto byte = read_u8();
    if (!byte) return std::unexpected(byte.error());
    // Nine bytes have filled 63 bits, so the tenth may add only bit 63; a larger byte would
    // overflow or ask for an eleventh.
    if (i == 9 && *byte > 1) return fail(DecodeErrorKind::BadVarint);
    value |= static_cast<std::uint64_t>(*byte & 0x7F) << (7 * i);
    if ((*byte & 0x80) == 0) return value;
  }
  return fail(DecodeErrorKind::BadVarint);
}

std::expected<std::uint32_t, DecodeError> Reader::read_varint32() {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    auto byte = read_u8();
    if (!byte) return std::unexpected(byte.error());
    // The fifth byte lands at bit 28, where four bits are left, hence the limit of 15.
    if (i == 4 && *byte > 15) return fail(DecodeErrorKind::BadVarint);
    value |= static_cast<std::uint32_t>(*byte & 0x7F) << (7 * i);
    if ((*byte & 0x80) == 0) return value;
  }
  return fail(DecodeErrorKind::BadVarint);
}

std::expected<std::int32_t, DecodeError> Reader::read_zigzag32() {
  auto raw = read_varint32();
  if (!raw) return std::unexpected(raw.error());
  // The low bit is the sign: it becomes a mask of all zeros or all ones. Raw 4 gives 2; raw 3
  // gives 1 with every bit flipped, which is -2.
  return static_cast<std::int32_t>((*raw >> 1) ^ (~(*raw & 1) + 1));
}

std::expected<std::int64_t, DecodeError> Reader::read_zigzag64() {
  auto raw = read_varint64();
  if (!raw) return std::unexpected(raw.error());
  return static_cast<std::int64_t>((*raw >> 1) ^ (~(*raw & 1) + 1));
}

std::expected<double, DecodeError> Reader::read_f64() {
  if (remaining() < 8) return fail(DecodeErrorKind::UnexpectedEnd);
  std::uint64_t bits = 0;
  // Assembling by shifts gives the little-endian value whatever the host's byte order.
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
  pos_ += 8;
  return std::bit_cast<double>(bits);
}

std::expected<std::span<const std::uint8_t>, DecodeError> Reader::read_bytes() {
  auto len = read_varint64();
  if (!len) return std::unexpected(len.error());
  // Compared at 64 bits, before the cast, so a huge length cannot be narrowed into a small one.
  if (*len > remaining()) return fail(DecodeErrorKind::UnexpectedEnd);
  auto out = bytes_.subspan(pos_, static_cast<std::size_t>(*len));
  pos_ += out.size();
  return out;
}

std::expected<std::string_view, DecodeError> Reader::read_str() {
  auto bytes = read_bytes();
  if (!bytes) return std::unexpected(bytes.error());
  if (!text::is_valid_utf8(*bytes)) return fail(DecodeErrorKind::BadUtf8);
  return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::expected<std::size_t, DecodeError> Reader::read_len(std::size_t min_element_bytes) {
  auto count = read_varint64();
  if (!count) return std::unexpected(count.error());
  // Keeps the division below from dividing by zero.
  if (min_element_bytes == 0) min_element_bytes = 1;
  // Dividing avoids the overflow that count times size could have: with 10 bytes left and 4 per
  // element, at most 2 pass.
  if (*count > remaining() / min_element_bytes) return fail(DecodeErrorKind::UnexpectedEnd);
  return static_cast<std::size_t>(*count);
}

}  // namespace tessel::codec::postcard
