#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantrel::ingest::testing_support {

// Sets TESSEL_CODE_TREE_VERBOSE for one test (or clears it with null) and puts back what was there.
class ScopedTimingVariable {
 public:
  explicit ScopedTimingVariable(const char* value) {
    if (const char* old = std::getenv(kName)) saved_ = old;
    if (value != nullptr) {
      ::setenv(kName, value, 1);
    } else {
      ::unsetenv(kName);
    }
  }
  ~ScopedTimingVariable() {
    if (saved_) {
      ::setenv(kName, saved_->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }
  ScopedTimingVariable(const ScopedTimingVariable&) = delete;
  ScopedTimingVariable& operator=(const ScopedTimingVariable&) = delete;

 private:
  static constexpr const char* kName = "TESSEL_CODE_TREE_VERBOSE";
  std::optional<std::string> saved_;
};

}  // namespace vantrel::ingest::testing_support
