#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::cli::freshness {

// The 64-bit FNV-1a hash, folded a byte at a time; its text form is "fnv1a64:" and 16 lower-case hex digits.
class Fnv1a64 {
 public:
  static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  static constexpr std::uint64_t kPrime = 0x100000001b3ULL;

  void fold(std::string_view bytes) noexcept {
    for (unsigned char byte : bytes) {
      state_ ^= byte;
      state_ *= kPrime;
    }
  }
  // The eight bytes of `value`, least significant first.
  void fold_u64(std::uint64_t value) noexcept {
    for (int i = 0; i < 8; ++i) {
      const char byte = static_cast<char>((value >> (8 * i)) & 0xff);
      fold(std::string_view(&byte, 1));
    }
  }
  std::uint64_t value() const noexcept { return state_; }
  std::string text() const;

 private:
  std::uint64_t state_ = kOffsetBasis;
};

}  // namespace vantrel::cli::freshness
