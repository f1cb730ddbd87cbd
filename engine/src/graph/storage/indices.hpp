#pragma once

#include <cstdint>

namespace tessel::graph::storage {

// Slot numbers of the storage. A slot stays valid while its node or edge lives; a freed slot may be handed
// out again. All ones is never a slot: it marks the end of a chain or a list.
using NodeIndex = std::uint32_t;
using EdgeIndex = std::uint32_t;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

enum class Direction : std::uint8_t { Outgoing = 0, Incoming = 1 };

}  // namespace tessel::graph::storage
