#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/response_options.hpp"
#include "server/core/server_state.hpp"
#include "server/core/value_excerpt.hpp"

namespace ferrule::core {

inline constexpr std::uint64_t kDefaultBudgetBytes = 16384;
inline constexpr std::uint64_t kMinimumMaxBytes = 4096;


// Reads the options (object, array of up to two elements, or null) and checks their rules; the error is the
// message of a -32602 answer.
std::expected<ResponseOptions, std::string> read_response_options(const nlohmann::json& value);

bool has_non_text_content(const nlohmann::json& result);
nlohmann::json retained_payload(const nlohmann::json& result);
nlohmann::json text_tool_result(std::string text, bool is_error);
nlohmann::json attach_budget_status(nlohmann::json result, std::uint64_t budget, std::string_view reason);

// A call of the inspect tool that a client can send as it stands.
nlohmann::json expansion_call(const std::string& inspect_tool, const std::string& result_id, const std::string& path,
                              std::uint64_t offset, std::string_view mode);

// The value a JSON Pointer into a retained result's payload selects. A path into deferred rows selects in the
// row it names, written for the occasion and held by `owned`.
struct SelectedValue {
  const nlohmann::json* value = nullptr;  // null: no value there (or a malformed pointer)
  std::shared_ptr<const nlohmann::json> owned;
};
SelectedValue select_retained_value(const RetainedResult& entry, const std::string& path);

// The candidate previews of the value at `path` (already checked to exist) from `offset` under `budget`, which
// differ only in the budget of their excerpt. What they share is written and measured once; a candidate is
// measured from the sizes of its parts without writing them, and only the one answered is written.
class PreviewCandidates {
 public:
  // Every reference must outlive the candidates. `known` holds what an earlier walk of the same values learnt
  // (LengthMemo's rules), so that the candidates do not measure it again.
  PreviewCandidates(const RetainedResult& entry, const nlohmann::json& selected, const DeferredAt& rows,
                    const std::string& path, std::uint64_t offset, std::uint64_t budget, const std::string& inspect_tool,
                    LengthMemo known = {});

  // The exact length of the compact text of the answer write(excerpt_budget) gives.
  std::uint64_t measure(std::uint64_t excerpt_budget) const;
  // The candidate's answer: one text block carrying its document. With `written_text`, the block's text is left
  // empty and the document goes there instead, written as it lies inside the block's JSON string literal.
  // `measured`, when given, is what measure(excerpt_budget) answered: the document is written into one buffer
  // of that size.
  nlohmann::json write(std::uint64_t excerpt_budget, std::optional<std::string>* written_text = nullptr,
                       std::optional<std::uint64_t> measured = std::nullopt) const;
  // How many bytes of answer `step` more bytes of excerpt budget add while every part still has more to show:
  // the excerpt's own, and an eighth or a quarter of them for each overview the answer carries. The search
  // aims its first probe with it.
  std::uint64_t growth_per(std::uint64_t step) const;

 private:
  // The members every candidate shows alike, less `next`; and `next` less the page, which differs.
  void build_fixed_body();
  // Where the call that pages on points: the selection from where the excerpt stopped, or else the open page
  // inside it with the most left to show.
  struct PageTarget {
    const std::string& path;
    std::uint64_t offset;
  };
  std::optional<PageTarget> page_target(std::uint64_t next_offset, const std::optional<OpenPage>& inner) const;
  // That call.
  std::optional<nlohmann::json> next_page(std::uint64_t next_offset, const std::optional<OpenPage>& inner) const;
  std::string tail(std::uint64_t excerpt_budget) const;
  // The budget of the content overview: an eighth of the excerpt's, and where the text repeats the rows no more
  // than shows its head.
  std::uint64_t content_budget(std::uint64_t excerpt_budget) const;
  // The least overview budget that shows the first `characters` of the text, or `ceiling` when none below it does.
  std::uint64_t head_budget(std::uint64_t characters, std::uint64_t ceiling) const;

  const RetainedResult& entry_;
  const nlohmann::json& selected_;
  const DeferredAt& rows_;
  const std::string& path_;
  std::uint64_t offset_;
  std::uint64_t budget_;
  const std::string& inspect_tool_;
  std::uint64_t units_;
  nlohmann::json scope_;
  bool is_error_ = false;
  const nlohmann::json null_;
  const nlohmann::json* content_ = nullptr;  // what the content overview describes, when the answer has one
  std::optional<std::uint64_t> content_cap_;  // the most a text that repeats the rows is given
  nlohmann::json metadata_rest_;             // the result's metadata less the guidance
  bool has_metadata_rest_ = false;
  const nlohmann::json* guidance_ = nullptr;
  std::uint64_t around_ = 0;        // the answer around the document's text, less that text's quotes
  std::uint64_t fixed_length_ = 0;  // the text literal of a document of the fixed members only
  std::uint64_t page_call_length_ = 0;  // the embedded text of the call that pages on at path "" from offset 0
  nlohmann::json fixed_rest_;       // built once a call: the candidates measure and write from it
  nlohmann::json fixed_next_;
  mutable LengthMemo memo_;         // what measuring one candidate learns of the values every candidate shows
  // An overview's length as last measured, and the budgets of the overview under which it is the same: the
  // candidates give the overviews budgets that often fall in one such range.
  struct KeptOverview {
    BudgetRange same;
    std::uint64_t length = 0;
  };
  std::uint64_t overview_length(const nlohmann::json& value, std::uint64_t overview_budget,
                                std::optional<KeptOverview>& kept) const;
  mutable std::optional<KeptOverview> content_kept_;
  mutable std::optional<KeptOverview> metadata_kept_;
  mutable std::optional<KeptOverview> guidance_kept_;
};

// The largest preview of the value at `path` (already checked to exist) from `offset` whose compact JSON fits
// the budget; the retained result whole, marked, when not even an empty preview fits. With `written_text`, a
// preview's text is handed over there as PreviewCandidates::write does. `known`: as for PreviewCandidates, the
// lengths of the entry's values already measured, with its rows where they are inside.
nlohmann::json fit_budget_preview(const RetainedResult& entry, const std::string& path, std::uint64_t offset,
                                  std::uint64_t budget, const std::string& expansion_tool,
                                  std::optional<std::string>* written_text = nullptr, LengthMemo known = {});

// The member of a call's arguments that carries its response options: "_response", with "_" appended while the
// tool's own input schema declares a property of that name.
std::string response_options_key(const nlohmann::json& input_schema);

// The schema of the response-options property every budgeted tool gains.
nlohmann::json response_options_schema();

// The definition of the expansion tool under the given name.
nlohmann::json inspect_tool_definition(const std::string& name);
// The definition with the response-options property added to its input schema, under the very key the call
// reads, so that what the listing advertises is what the server honours.
nlohmann::json add_preview_property(nlohmann::json definition);

}  // namespace ferrule::core
