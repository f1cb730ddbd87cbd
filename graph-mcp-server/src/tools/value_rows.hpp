#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datatypes/value.hpp"
#include "server/core/deferred_rows.hpp"

namespace tessel::mcp::tools {

// A statement's rows as the engine returned them, each written as JSON (its values in their tagged form)
// only when read. The length of every row's JSON is worked out once, from the values, without writing it.
class ValueRows final : public ferrule::core::DeferredRows {
 public:
  explicit ValueRows(std::vector<std::vector<datatypes::Value>> rows);

  std::uint64_t size() const override { return rows_.size(); }
  nlohmann::json row(std::uint64_t index) const override;
  std::uint64_t row_length(std::uint64_t index) const override { return lengths_[index]; }
  // Told from the cells, and written as the retained text is.
  std::uint64_t row_form_length(std::uint64_t index, ferrule::core::TextForm form) const override;
  void append_row_text(std::string& out, std::uint64_t index,
                       ferrule::core::TextForm form = ferrule::core::TextForm::compact) const override;
  // Retained, the rows become their text (RowTexts).
  std::shared_ptr<const ferrule::core::DeferredRows> retained_form() const override;

 private:
  std::vector<std::vector<datatypes::Value>> rows_;
  std::vector<std::uint64_t> lengths_;
};

// The same rows kept as the compact JSON text they go out as: the text of the whole array in one buffer, with
// where each row lies in it. A retained result then costs its text and three allocations instead of a tree of
// values per cell, and a row becomes a JSON value again only when a preview or a page shows it.
class RowTexts final : public ferrule::core::DeferredRows {
 public:
  // `lengths` holds the length of each row's text, so that the buffer is taken once at its final size.
  RowTexts(const std::vector<std::vector<datatypes::Value>>& rows, const std::vector<std::uint64_t>& lengths);

  std::uint64_t size() const override { return ends_.size(); }
  nlohmann::json row(std::uint64_t index) const override;
  std::uint64_t row_length(std::uint64_t index) const override { return ends_[index] - starts_[index]; }
  // Told from, and copied out of, the row's text.
  std::uint64_t row_form_length(std::uint64_t index, ferrule::core::TextForm form) const override;
  void append_row_text(std::string& out, std::uint64_t index,
                       ferrule::core::TextForm form = ferrule::core::TextForm::compact) const override;
  nlohmann::json all() const override;

 private:
  std::string text_;
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint64_t> ends_;
};

}  // namespace tessel::mcp::tools
