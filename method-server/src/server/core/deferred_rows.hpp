#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "server/core/json_length.hpp"

// Rows that a tool result keeps in the tool's own form until someone reads them. A result of many rows is
// mostly cut to a preview by the response budget, which shows a few of them; turning every row into JSON
// first would cost more than the statement that found them, and a retained result would hold its rows twice.
// The result's structured content holds an empty array under the member's name in their place; the budget
// writes the rows there when the result goes out whole, and turns only the rows a preview shows into JSON.
namespace ferrule::core {

class DeferredRows {
 public:
  virtual ~DeferredRows() = default;
  virtual std::uint64_t size() const = 0;
  // Row `index` (below size()) as JSON.
  virtual nlohmann::json row(std::uint64_t index) const = 0;
  // The exact length of the compact JSON text of row `index`.
  virtual std::uint64_t row_length(std::uint64_t index) const = 0;
  // The exact length of the compact JSON text of every row as one array: what a result of many rows is
  // measured by, where a source that knows it need not be asked row by row.
  virtual std::uint64_t rows_length() const;
  // The length of row `index`'s text in `form`, as json_form_len of row(index) gives it, and that text appended
  // to `out` (as append_json_text writes it): a preview measures and writes the rows it shows whole through
  // these, so a source that can tell them from what it holds need not turn the rows into JSON first.
  virtual std::uint64_t row_form_length(std::uint64_t index, TextForm form) const;
  virtual void append_row_text(std::string& out, std::uint64_t index, TextForm form = TextForm::compact) const;
  // Every row as one JSON array; a source may write them faster together than one at a time.
  virtual nlohmann::json all() const;
  // What to keep when the result is retained, where a more compact form of the same rows exists; none keeps
  // this one.
  virtual std::shared_ptr<const DeferredRows> retained_form() const { return nullptr; }
  // Called when the caller asked for the whole result (full mode) before the rows are written into it: a tool
  // whose text shows only some of the rows writes every row into the text too, so that a host which hands the
  // model only the text content still gives it the whole answer. Nothing by default.
  virtual void complete_text(nlohmann::json& /*result*/) const {}
  // Where the result's text block is these rows written out once more (a CSV of them), the characters of its
  // head that show as many rows as the tool's own short text would: a preview shows the rows from the structured
  // content, and an excerpt of that text past its head would spend its share on the same rows again. None for a
  // text of another kind.
  virtual std::optional<std::uint64_t> repeated_text_head() const { return std::nullopt; }
  // Where the result's text is these rows once more and the result is `excess` bytes of compact JSON past its
  // budget: cuts that text at a row so that it is at least `excess` bytes shorter, never below the rows of its
  // head, and says so in the text and the structured content. The rows themselves still go out whole, so an
  // answer that fits as the tool's own short text is not turned into a preview for repeating them. False, and
  // the result unchanged, where no such cut exists.
  virtual bool shorten_repeated_text(nlohmann::json& /*result*/, std::uint64_t /*excess*/) const { return false; }
};

// The member of a result's structured content that stands for the rows.
struct DeferredMember {
  std::string name;
  std::shared_ptr<const DeferredRows> rows;
};

// A result with rows yet to be written, as a route hands it over.
struct DeferredResult {
  nlohmann::json result;
  std::optional<DeferredMember> deferred;
};

// The placeholder of `member` in `result`: an empty array under its name in the structured content, or null
// when the result has none (a wrapper replaced it, or it never had one).
nlohmann::json* deferred_placeholder(nlohmann::json& result, const DeferredMember& member);
const nlohmann::json* deferred_placeholder(const nlohmann::json& result, const DeferredMember& member);

// Every row as one JSON array.
nlohmann::json deferred_rows_json(const DeferredRows& rows);

// The result with its rows written in place, whole, and without its preview guidance (the `_meta` member
// "ferrule/preview"): that guidance condenses the structured content for a preview that stands in for it, and an
// answer sent whole carries the content itself.
nlohmann::json whole_result(nlohmann::json result, const std::optional<DeferredMember>& member);

// The bytes the preview guidance adds to the result's compact text, the `_meta` member around it included when
// it holds nothing else: what whole_result leaves out of it. With `memory`, a walk that has already measured the
// result's values (the guidance among them) is asked instead of walking the guidance again.
std::uint64_t guidance_bytes(const nlohmann::json& result, WholeLengths* memory = nullptr);

// What the length walks and the excerpts read in place of the placeholder at `at`. Held by one caller at a
// time: the rows it has written are kept, so the candidate previews of one answer write each row once.
struct DeferredAt {
  const nlohmann::json* at = nullptr;
  const DeferredRows* rows = nullptr;
  mutable std::unordered_map<std::uint64_t, nlohmann::json> written;

  // The rows written are taken apart leaves first: the library's destructor of a whole row allocates, and a
  // refusal there, while memory is short, would end the process.
  ~DeferredAt();
  const nlohmann::json& row(std::uint64_t index) const;
};

}  // namespace ferrule::core
