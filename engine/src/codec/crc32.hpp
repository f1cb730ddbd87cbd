#pragma once

#include <cstdint>
#include <span>

namespace tessel::codec {

// CRC-32 (IEEE, reflected), continued from `running` (0 starts afresh); any length.
std::uint32_t crc32_update(std::uint32_t running, std::span<const std::uint8_t> bytes);

}  // namespace tessel::codec
