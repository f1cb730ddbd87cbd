#pragma once

#include <cstdint>
#include <span>

namespace tessel::codec {

// CRC-32 (IEEE, reflected), continued from `running` (0 starts afresh); any length.
std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes);

// The CRC-32 of two byte runs laid end to end, from the CRC of each and the length of the second.
std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_length);

}  // namespace tessel::codec
