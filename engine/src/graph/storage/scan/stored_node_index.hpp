#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel::graph::storage {

// The node index stored at byte `at` of a type's stored range (4 bytes, little-endian).
inline std::uint32_t read_stored_node(std::span<const std::byte> range, std::size_t at) noexcept {
  return static_cast<std::uint32_t>(range[at]) | static_cast<std::uint32_t>(range[at + 1]) << 8 |
         static_cast<std::uint32_t>(range[at + 2]) << 16 | static_cast<std::uint32_t>(range[at + 3]) << 24;
}

}  // namespace tessel::graph::storage
