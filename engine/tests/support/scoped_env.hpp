#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tessel::testing {

// An environment variable set for the life of the guard (the empty value by default; null: removed) and then
// put back as it was, absent included.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name, const char* value = "") : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

}  // namespace tessel::testing
