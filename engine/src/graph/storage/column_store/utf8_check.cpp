/*
 * Finds the first place where bytes stop being UTF-8, and turns that finding into a message or a
 * repaired text. The scan steps over ASCII itself and hands other lead bytes to `check_sequence`,
 * which takes the width from the lead and then tests each following byte. The lossy conversion
 * restarts the scan after each bad sequence.
 */
#include "graph/storage/column_store/utf8_check.hpp"

namespace tessel::graph::storage::column_store {

namespace {

// The valid range of the second byte of a multi-byte sequence led by `lead`.
struct SecondByteRange {
  std::uint8_t low;
  std::uint8_t high;
};

// The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and code
// points above U+10FFFF (after F4).
SecondByteRange second_byte_range(std::uint8_t lead) {
  if (lead == 0xE0) return {0xA0, 0xBF};
  if (lead == 0xED) return {0x80, 0x9F};
  if (lead == 0xF0) return {0x90, 0xBF};
  if (lead == 0xF4) return {0x80, 0x8F};
  return {0x80, 0xBF};
}

// Zero marks a byte that can start nothing: a continuation byte, C0 or C1 (always overlong), or F5
// and above.
std::size_t sequence_width(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The sequence at `at`: its length when valid, else the error (error_len 0: cut off by the end).
std::optional<Utf8Error> check_sequence(std::string_view bytes, std::size_t at, std::size_t& width) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  width = sequence_width(byte(at));
  if (width == 0) return Utf8Error{at, 1};
  for (std::size_t k = 1; k < width; ++k) {
    // The end is tested before the byte is read.
    if (at + k >= bytes.size()) return Utf8Error{at, 0};
    const std::uint8_t next = byte(at + k);
    const SecondByteRange range = k == 1 ? second_byte_range(byte(at)) : SecondByteRange{0x80, 0xBF};
    // The `k` bytes accepted so far form the bad sequence and the offending byte stays outside it:
    // E2 82 41 gives a length of 2, and 41 is examined afresh.
    if (next < range.low || next > range.high) return Utf8Error{at, k};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Utf8Error> utf8_check(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t width = 0;
    if (auto error = check_sequence(bytes, at, width)) return error;
    at += width;
  }
  return std::nullopt;
}

std::string utf8_error_text(const Utf8Error& error) {
  if (error.error_len == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to);
  return "invalid utf-8 sequence of " + std::to_string(error.error_len) + " bytes from index " +
         std::to_string(error.valid_up_to);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto error = utf8_check(bytes);
    if (!error) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, error->valid_up_to));
    out.append("\xEF\xBF\xBD");
    // A cut-off sequence reaches the end of the input, so one replacement character finishes the
    // text.
    if (error->error_len == 0) break;
    // The length is at least 1 here, so the loop always advances.
    bytes.remove_prefix(error->valid_up_to + error->error_len);
  }
  return out;
}

}  // namespace tessel::graph::storage::column_store
