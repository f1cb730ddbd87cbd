#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace tessel::testing {

// A text a table of test cases names and the test itself makes. The parameters of every table are built at
// each start of a test binary, and ctest starts the binary once per entry, so a table row holds a long
// generated text (a file of thousands of records) as the function that makes it; a short one is held as it is.
class DeferredText {
 public:
  DeferredText(const char* text) : text_(text) {}
  DeferredText(std::string text) : text_(std::move(text)) {}
  template <typename Make>
    requires(std::is_invocable_r_v<std::string, const Make&> && !std::convertible_to<Make, std::string>)
  DeferredText(Make make) : make_(std::move(make)) {}

  std::string text() const { return make_ ? make_() : text_; }

 private:
  std::string text_;
  std::function<std::string()> make_;
};

}  // namespace tessel::testing
