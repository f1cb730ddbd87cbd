#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessel::datatypes {

// The fast non-keyed multiplicative hasher: one rotate, xor and multiply per word. Good for keys that are
// already well mixed or hashed in bulk (grouping, DISTINCT, id lookups); not resistant to chosen input.
class FxHasher {
 public:
  void write_u8(std::uint8_t v) { add(v); }
  void write_u32(std::uint32_t v) { add(v); }
  void write_u64(std::uint64_t v) { add(v); }
  void write_bytes(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      add(w);
    }
    if (n >= 4) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      add(w);
      p += 4;
      n -= 4;
    }
    for (; n > 0; ++p, --n) add(static_cast<std::uint8_t>(*p));
  }
  std::uint64_t finish() const { return hash_; }

 private:
  void add(std::uint64_t word) { hash_ = (std::rotl(hash_, 5) ^ word) * 0x517cc1b727220a95ULL; }
  std::uint64_t hash_ = 0;
};

// The keyed hasher (SipHash-1-3) for maps whose keys may come from outside: the key is drawn at random once
// per process (`process_sip_key`), so colliding inputs cannot be prepared in advance.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

SipKey process_sip_key();
// A key drawn at random on every call, for a map that must not share its key with any other: from a per-thread
// generator the operating system seeds once, so a map costs no system call.
SipKey fresh_sip_key();

class SipHasher {
 public:
  explicit SipHasher(SipKey key = process_sip_key());

  void write_u8(std::uint8_t v) { write_raw(&v, 1); }
  void write_u32(std::uint32_t v) { write_raw(&v, 4); }
  void write_u64(std::uint64_t v) { write_raw(&v, 8); }
  void write_bytes(std::string_view bytes) { write_raw(bytes.data(), bytes.size()); }
  std::uint64_t finish() const;

 private:
  void write_raw(const void* data, std::size_t n);
  void compress(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::size_t tail_len_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace tessel::datatypes
