#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessel::storage::mapped {

// A broken invariant of the storage layer: a fault of the program, never a user error. It is thrown so
// that the Python and MCP boundaries can report it instead of the host process crashing.
class StorageFault : public std::logic_error {
 public:
  explicit StorageFault(const std::string& what) : std::logic_error(what) {}
};

// Throws a `StorageFault` whose text is "internal error: <invariant>".
[[noreturn]] void storage_fault(std::string_view invariant);

}  // namespace tessel::storage::mapped
