#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "datatypes/value.hpp"

namespace tessel::graph::storage {

// The outcome of reading one value of a node: a reference to a value the record or a store holds, a value
// read out of a typed column (owned), or absent. Borrowing keeps reads of stored values allocation-free.
class PropertyRead {
 public:
  static PropertyRead absent() noexcept { return PropertyRead(); }
  static PropertyRead borrowed(const datatypes::Value& value) noexcept { return PropertyRead(&value); }
  static PropertyRead owned(datatypes::Value value) noexcept { return PropertyRead(std::move(value)); }
  static PropertyRead from_optional(std::optional<datatypes::Value> value) noexcept {
    return value ? owned(std::move(*value)) : absent();
  }

  bool present() const noexcept { return !std::holds_alternative<std::monostate>(outcome_); }
  // The value read, or null when absent.
  const datatypes::Value* get() const noexcept {
    if (const auto* borrowed = std::get_if<const datatypes::Value*>(&outcome_)) return *borrowed;
    return std::get_if<datatypes::Value>(&outcome_);
  }
  std::optional<datatypes::Value> into_owned() && {
    if (auto* owned = std::get_if<datatypes::Value>(&outcome_)) return std::move(*owned);
    if (const auto* borrowed = std::get_if<const datatypes::Value*>(&outcome_)) return **borrowed;
    return std::nullopt;
  }

 private:
  PropertyRead() noexcept = default;
  explicit PropertyRead(const datatypes::Value* value) noexcept : outcome_(value) {}
  explicit PropertyRead(datatypes::Value value) noexcept : outcome_(std::move(value)) {}

  std::variant<std::monostate, const datatypes::Value*, datatypes::Value> outcome_;
};

}  // namespace tessel::graph::storage
