/*
 * Builds diagnostic text by appending fields to one string. The field methods all go through raw,
 * which opens the brace at the first field and writes a comma before later ones, and str closes
 * it. Nested records and lists are rendered beforehand and passed in as finished text.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/debug_quote.hpp"

namespace tessel::error {

// Builds the standard record form of diagnostics: "Name { field: value, ... }", or "Name" alone.
class DebugRecord {
 public:
  explicit DebugRecord(std::string_view name) : out_(name) {}

  DebugRecord& raw(std::string_view field, std::string_view value) {
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += field;
    out_ += ": ";
    out_ += value;
    return *this;
  }
  DebugRecord& text(std::string_view field, std::string_view value) { return raw(field, debug_quoted(value)); }
  DebugRecord& number(std::string_view field, std::uint64_t value) { return raw(field, std::to_string(value)); }
  // render runs only for a present value, and its result is inserted unchanged, so it must quote
  // text itself.
  template <typename T, typename F>
  DebugRecord& optional(std::string_view field, const std::optional<T>& value, F render) {
    return raw(field, value ? "Some(" + render(*value) + ")" : std::string("None"));
  }
  DebugRecord& texts(std::string_view field, const std::vector<std::string>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + debug_quoted(values[i]);
    return raw(field, list + "]");
  }
  // The closing brace goes on a copy, so the record stays open and can take more fields. The
  // result is an independent string, which lets a chain on a temporary record end here.
  std::string str() const { return first_ ? out_ : out_ + " }"; }

  static std::string debug_quoted(std::string_view text) {
    std::string out;
    text::append_debug_quoted(out, text);
    return out;
  }

 private:
  std::string out_;
  bool first_ = true;
};

}  // namespace tessel::error
