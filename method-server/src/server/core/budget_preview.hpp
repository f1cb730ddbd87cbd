#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/server_state.hpp"

namespace ferrule::core {

inline constexpr std::uint64_t kDefaultBudgetBytes = 16384;
inline constexpr std::uint64_t kMinimumMaxBytes = 4096;

// What a caller asks of the budget, from the "_response" member of a tool call's arguments.
struct ResponseOptions {
  bool full = false;
  std::optional<std::uint64_t> max_bytes;
};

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

// The largest preview of the value at `path` (already checked to exist) from `offset` whose compact JSON fits
// the budget; the retained result whole, marked, when not even an empty preview fits.
nlohmann::json fit_budget_preview(const RetainedResult& entry, const std::string& path, std::uint64_t offset,
                                  std::uint64_t budget, const std::string& expansion_tool);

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
