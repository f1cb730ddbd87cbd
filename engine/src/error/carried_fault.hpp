#pragma once

#include <exception>
#include <utility>

namespace tessel::error {

// Carries an exception out of a thread's body to the thread that joins it. An exception that leaves the body
// of a std::thread or a pthread start routine ends the whole process; a body run through `capture` keeps it
// here instead, and the joining thread raises it again with `rethrow` once the worker has finished, so that
// it reaches the entry point that turns faults into errors.
class CarriedFault {
 public:
  template <typename Body>
  void capture(Body&& body) noexcept {
    try {
      std::forward<Body>(body)();
    } catch (...) {
      fault_ = std::current_exception();
    }
  }

  // Call only after the thread that ran `capture` has been joined.
  void rethrow() const {
    if (fault_) std::rethrow_exception(fault_);
  }

 private:
  std::exception_ptr fault_;
};

}  // namespace tessel::error
