#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessel::testing {

// Little-endian fields of a file's bytes, read and changed in place by the tests that damage files.
inline std::uint64_t u64_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
inline void put_u64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t v) {
  std::memcpy(bytes.data() + at, &v, 8);
}
inline void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
}

}  // namespace tessel::testing
