#pragma once

#include <optional>

#include "datatypes/value.hpp"

namespace tessel::graph::storage::column_store {

// A cell read from a column store: a non-null "mixed" cell by reference, any other value as an owned
// copy, or no value. A reference stays valid while the store is neither changed nor dropped.
class CellRead {
 public:
  static CellRead absent() { return CellRead(); }
  static CellRead borrowed(const datatypes::Value& value) {
    CellRead read;
    read.borrowed_ = &value;
    return read;
  }
  static CellRead owned(std::optional<datatypes::Value> value) {
    CellRead read;
    read.owned_ = std::move(value);
    return read;
  }

  bool has_value() const { return borrowed_ != nullptr || owned_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const datatypes::Value& operator*() const { return borrowed_ != nullptr ? *borrowed_ : *owned_; }
  const datatypes::Value* operator->() const { return &**this; }
  bool is_borrowed() const { return borrowed_ != nullptr; }
  // An owned copy of the value, or none.
  std::optional<datatypes::Value> to_optional() const {
    return has_value() ? std::optional(**this) : std::nullopt;
  }
  // The value, moved out when owned and copied when borrowed; none when absent.
  std::optional<datatypes::Value> into_optional() && {
    if (borrowed_ != nullptr) return *borrowed_;
    return std::move(owned_);
  }

 private:
  const datatypes::Value* borrowed_ = nullptr;
  std::optional<datatypes::Value> owned_;
};

}  // namespace tessel::graph::storage::column_store
