#pragma once

#include <stdexcept>
#include <string>

namespace tessel::graph::storage {

// A broken storage invariant. It is a fault of the program, never a user error: code that handles names or
// indices from users checks them before they can reach one. The text begins "internal error:" and names the
// invariant; the Python and MCP boundaries catch it so that the host process survives.
class StorageFault : public std::logic_error {
 public:
  explicit StorageFault(const std::string& invariant) : std::logic_error("internal error: " + invariant) {}
};

[[noreturn]] inline void storage_fault(const std::string& invariant) { throw StorageFault(invariant); }

}  // namespace tessel::graph::storage
