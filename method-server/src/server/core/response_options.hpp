#pragma once

#include <cstdint>
#include <optional>

namespace ferrule::core {

// What a caller asks of the budget, from the "_response" member of a tool call's arguments.
struct ResponseOptions {
  bool full = false;
  std::optional<std::uint64_t> max_bytes;
};

}  // namespace ferrule::core
