#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "server/args/revs_request.hpp"

namespace ferrule::workspace {

// What the workspace remembers of one repository it served.
struct InventoryEntry {
  std::string cloned_at;
  std::string last_accessed;
  std::uint64_t access_count = 0;
  bool stale = false;  // the clone is gone and the repository has not been activated since
  std::optional<std::string> last_built_sha;
  std::optional<args::RevsRequest> last_built_revs;
  bool operator==(const InventoryEntry&) const = default;
};

// Sorted by name in byte order, which is also the order the file lists them in.
using Inventory = std::map<std::string, InventoryEntry>;

// The file's text: two-space indentation, entry fields in declaration order, absent build fields left out.
std::string inventory_to_text(const Inventory& inventory);
// Any white space is accepted; a duplicated field, a wrong type or a missing timestamp makes the file unusable.
std::optional<Inventory> inventory_from_text(std::string_view text);

}  // namespace ferrule::workspace
