/*
 * Computes and joins CRC-32 values through zlib, splitting long input into pieces it can take.
 */
#include "codec/crc32.hpp"

#include <zlib.h>

#include <algorithm>

namespace tessel::codec {

std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes) {
  uLong crc = running;
  // zlib takes at most a uInt per call.
  while (!bytes.empty()) {
    // A run of 2.5 GiB goes in as 1, 1 and 0.5 GiB, each call continuing from the last sum.
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = ::crc32(crc, bytes.data(), chunk);
    bytes = bytes.subspan(chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_length) {
  return static_cast<std::uint32_t>(::crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

}  // namespace tessel::codec
