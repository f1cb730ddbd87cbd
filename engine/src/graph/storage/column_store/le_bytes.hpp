#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tessel::graph::storage::column_store {

// Little-endian fixed-width integers and floats inside stored byte strings (the platform is
// little-endian, so a copy of the bytes is the value).
template <class T>
T load_le(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// The value at byte `at` of `bytes`; the caller has checked that sizeof(T) bytes lie there.
template <class T>
T load_le_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return load_le<T>(bytes.data() + at);
}

template <class T>
void append_le(std::vector<std::uint8_t>& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

inline void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace tessel::graph::storage::column_store
