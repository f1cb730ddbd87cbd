#pragma once

#include <cstdint>
#include <string>

namespace tessel::error {

// Two names of one graph that hash to the same interned key: the later name is refused.
struct InternerCollision {
  std::uint64_t key = 0;
  std::string existing;     // the name registered first (or met earlier in the same list)
  std::string conflicting;  // the name that was refused

  // "InternedKey hash collision at {key}: '{conflicting}' conflicts with '{existing}'"
  std::string message() const;
  // InternerCollision { key: 1, existing: "a", conflicting: "b" }
  std::string debug() const;
};

}  // namespace tessel::error
