#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "datatypes/value.hpp"
#include "server/core/deferred_rows.hpp"

namespace tessel::mcp::tools {

class RowTexts;

// A statement's rows as the engine returned them, with the length of each row's compact JSON text (its values
// in their tagged form) told when they arrive, without writing it: an answer cut to a preview writes the text
// of the few rows it shows only, straight from their values. The text of every row is written once, when the
// retained result is settled after the answer went out, as the form the rows are then held in. A row becomes
// JSON (from its values) only when read.
class ValueRows final : public ferrule::core::DeferredRows {
 public:
  // `repeated_text_head`: the result's text is these rows again (an inline CSV of them), and the characters of
  // its head that show the rows the row table would.
  // A result of many rows is measured in up to four parts at once, each of at least `rows_per_part` rows: the
  // lengths are told before the answer goes out, so on a large answer they are most of the server's own work.
  // Starting and joining the threads costs about as much as measuring some 30,000 rows on one, so a part is
  // large.
  explicit ValueRows(std::vector<std::vector<datatypes::Value>> rows,
                     std::optional<std::uint64_t> repeated_text_head = std::nullopt,
                     std::size_t rows_per_part = kRowsPerPart);

  static constexpr std::size_t kRowsPerPart = 32768;

  std::uint64_t size() const override { return rows_.size(); }
  nlohmann::json row(std::uint64_t index) const override;
  std::uint64_t row_length(std::uint64_t index) const override { return lengths_[index]; }
  std::uint64_t rows_length() const override { return rows_length_; }
  // Written from the row's values.
  std::uint64_t row_form_length(std::uint64_t index, ferrule::core::TextForm form) const override;
  void append_row_text(std::string& out, std::uint64_t index,
                       ferrule::core::TextForm form = ferrule::core::TextForm::compact) const override;
  // Retained, the rows are their text (RowTexts), written here.
  std::shared_ptr<const ferrule::core::DeferredRows> retained_form() const override;
  // A row table cut at 15 rows, at the head of the result's text, given every row, and the envelope's
  // representation saying so.
  void complete_text(nlohmann::json& result) const override;
  std::optional<std::uint64_t> repeated_text_head() const override { return repeated_text_head_; }
  // The inline CSV cut at a row, with a notice naming where every row is.
  bool shorten_repeated_text(nlohmann::json& result, std::uint64_t excess) const override;

 private:
  std::vector<std::vector<datatypes::Value>> rows_;
  // Each row's length; taken uninitialised, as every entry is measured before anything reads it.
  std::unique_ptr<std::uint64_t[]> lengths_;
  std::uint64_t rows_length_ = 0;
  std::optional<std::uint64_t> repeated_text_head_;
};

// The same rows kept as the compact JSON text they go out as: the text of the whole array in one buffer, with
// where each row ends in it. A retained result then costs its text and two allocations instead of a tree of
// values per cell, and a row becomes a JSON value again only when a preview or a page shows it.
class RowTexts final : public ferrule::core::DeferredRows {
 public:
  // `lengths` holds the exact length of each row's compact text, as ValueRows measured it when the rows came:
  // the buffer is taken once at its final size, and each cell is read once as it is written straight into it.
  // None where a row's text does not take the length given for it (the rows then stay in the form they came in).
  static std::shared_ptr<const RowTexts> written(const std::vector<std::vector<datatypes::Value>>& rows,
                                                 std::span<const std::uint64_t> lengths,
                                                 std::optional<std::uint64_t> repeated_text_head = std::nullopt);

  std::uint64_t size() const override { return count_; }
  nlohmann::json row(std::uint64_t index) const override;
  std::uint64_t row_length(std::uint64_t index) const override { return ends_[index] - start(index); }
  std::uint64_t rows_length() const override { return text_.size(); }
  // Told from, and copied out of, the row's text.
  std::uint64_t row_form_length(std::uint64_t index, ferrule::core::TextForm form) const override;
  void append_row_text(std::string& out, std::uint64_t index,
                       ferrule::core::TextForm form = ferrule::core::TextForm::compact) const override;
  nlohmann::json all() const override;
  // As ValueRows does, the table written from each row's text; a text that holds a cell whose tagged form
  // reads otherwise in the table (a node reference, a float that is not finite, a text that is not UTF-8) stays
  // as it is.
  void complete_text(nlohmann::json& result) const override;
  std::optional<std::uint64_t> repeated_text_head() const override { return repeated_text_head_; }
  bool shorten_repeated_text(nlohmann::json& result, std::uint64_t excess) const override;

 private:
  explicit RowTexts(std::optional<std::uint64_t> repeated_text_head);
  // Writes the rows' text; false where a row's text would not take its measured length.
  bool write(const std::vector<std::vector<datatypes::Value>>& rows, std::span<const std::uint64_t> lengths);
  // The text is the array's bracket and the rows with one comma between each two, so a row starts one byte
  // past where the row before it ends (the first, one past the bracket).
  std::uint64_t start(std::uint64_t index) const { return index == 0 ? 1 : ends_[index - 1] + 1; }
  std::string_view row_text(std::uint64_t index) const {
    return std::string_view(text_.data() + start(index), ends_[index] - start(index));
  }

  std::string text_;
  std::optional<std::uint64_t> repeated_text_head_;
  bool table_from_text_ = true;
  std::size_t count_ = 0;
  // Where each row's text ends; taken uninitialised, as every entry is written before it is read.
  std::unique_ptr<std::uint64_t[]> ends_;
};

}  // namespace tessel::mcp::tools
