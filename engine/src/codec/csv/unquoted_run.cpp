#include "codec/csv/unquoted_run.hpp"

#include <bit>
#include <cstring>

namespace tessel::codec::csv {

namespace {

constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each zero byte of `word`. Bytes above a zero byte may be marked too (the borrow runs
// on), never a byte below the lowest zero byte: so the lowest mark is always the lowest zero byte.
constexpr std::uint64_t zero_bytes(std::uint64_t word) noexcept { return (word - kLowBits) & ~word & kHighBits; }

bool stops(char c, std::uint8_t delimiter) noexcept {
  return static_cast<std::uint8_t>(c) == delimiter || c == '\n' || c == '\r';
}

}  // namespace

const char* unquoted_run_end(const char* from, const char* to, std::uint8_t delimiter) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t delimiters = kLowBits * delimiter;
    constexpr std::uint64_t kLineFeeds = kLowBits * '\n';
    constexpr std::uint64_t kReturns = kLowBits * '\r';
    while (to - from >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, from, sizeof word);
      const std::uint64_t marks = zero_bytes(word ^ delimiters) | zero_bytes(word ^ kLineFeeds) | zero_bytes(word ^ kReturns);
      // The first byte of the input is the word's lowest on a little-endian machine.
      if (marks != 0) return from + (std::countr_zero(marks) >> 3);
      from += sizeof word;
    }
  }
  while (from < to && !stops(*from, delimiter)) ++from;
  return from;
}

}  // namespace tessel::codec::csv
