#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datatypes/value.hpp"
#include "server/core/deferred_rows.hpp"

namespace tessel::mcp::tools {

// A statement's rows kept as the compact JSON text they go out as (each value in its tagged form), one row
// after another in one buffer. A retained result then costs its text and two allocations instead of a tree
// of values per cell, and a row becomes a JSON value again only when a preview or a page shows it.
class ValueRows final : public ferrule::core::DeferredRows {
 public:
  explicit ValueRows(const std::vector<std::vector<datatypes::Value>>& rows);

  std::uint64_t size() const override { return ends_.size(); }
  nlohmann::json row(std::uint64_t index) const override;
  std::uint64_t row_length(std::uint64_t index) const override { return ends_[index] - start_of(index); }

 private:
  std::uint64_t start_of(std::uint64_t index) const { return index == 0 ? 0 : ends_[index - 1]; }

  std::string text_;
  std::vector<std::uint64_t> ends_;
};

}  // namespace tessel::mcp::tools
