#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// A short byte string learnt from one record and looked for again where the next record starts: a saved
// topology repeats the same few records (a node of one type without id, title or properties; the type and
// property count that end an edge slot) millions of times, and bytes equal to a record that read one way
// read that way again. Found by two masked word comparisons instead of field by field.
namespace tessel::graph::io {

class LearntBytes {
 public:
  // Longest string that is learnt.
  static constexpr std::size_t kLongest = 16;
  // Bytes `length_at` reads from the position it is given, whatever the length learnt.
  static constexpr std::size_t kReach = 16;

  // Takes `bytes` as the string from here on; a string longer than kLongest, or an empty one, leaves none.
  void learn(std::span<const std::uint8_t> bytes) noexcept {
    size_ = 0;
    if (bytes.size() > kLongest || bytes.empty()) return;
    std::uint8_t padded[kLongest] = {};
    std::memcpy(padded, bytes.data(), bytes.size());
    std::memcpy(&low_, padded, 8);
    std::memcpy(&high_, padded + 8, 8);
    mask_low_ = byte_mask(std::min<std::size_t>(bytes.size(), 8));
    mask_high_ = byte_mask(bytes.size() > 8 ? bytes.size() - 8 : 0);
    size_ = bytes.size();
  }

  // The length of the learnt string when the kReach bytes at `at` start with it, else 0 (also when none
  // is learnt).
  std::size_t length_at(const std::uint8_t* at) const noexcept {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, at, 8);
    std::memcpy(&high, at + 8, 8);
    return (((low ^ low_) & mask_low_) | ((high ^ high_) & mask_high_)) == 0 ? size_ : 0;
  }

  bool learnt() const noexcept { return size_ != 0; }

 private:
  static constexpr std::uint64_t byte_mask(std::size_t bytes) noexcept {
    return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
  }

  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
  // With nothing learnt both masks are zero and `size_` is 0, so every comparison answers 0.
  std::uint64_t mask_low_ = 0;
  std::uint64_t mask_high_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tessel::graph::io
