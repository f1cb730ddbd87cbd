#pragma once

#include <stdexcept>
#include <string>

namespace tessel::error {

// A broken internal invariant: a fault of the program, never a user error. It unwinds to the Python and MCP
// boundaries, which report it; `what()` reads "internal error: " followed by the invariant's text.
class InternalFault : public std::logic_error {
 public:
  explicit InternalFault(const std::string& message)
      : std::logic_error("internal error: " + message), message_(message) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

[[noreturn]] inline void raise_internal_fault(const std::string& message) { throw InternalFault(message); }

}  // namespace tessel::error
