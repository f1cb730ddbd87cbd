/*
 * Computes a 64-bit SipHash by mixing the input into four words, eight bytes at a time, and
 * folding them together at the end. Bytes are assembled by shifts, so the result does not depend
 * on the machine's byte order.
 */
#include "server/support/siphash.hpp"

#include <cstring>
#include <string>

namespace ferrule::support {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  }
  // One round per word is the 1 in SipHash-1-3; the three closing rounds are the 3.
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t siphash13(std::string_view data) {
  State s;  // keys zero: the initial constants stand unchanged
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i + b])) << (8 * b);
    s.absorb(m);
  }
  // The last word holds the length modulo 256 in its top byte and the 0 to 7 left-over bytes
  // below. For 10 bytes, `whole` is 8 and two bytes go in at shifts 0 and 8.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xff) << 56;
  for (std::size_t i = whole; i < data.size(); ++i) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * (i - whole));
  }
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t body_fingerprint(std::string_view bytes) {
  // The added byte counts towards the hashed length, so this differs from siphash13 over the same
  // bytes.
  std::string input(bytes);
  input.push_back('\xFF');
  return siphash13(input);
}

}  // namespace ferrule::support
