#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "selftest_client.hpp"

// The self-test's checks: how each answer of the child server is judged, one report line per check.
namespace tessel::mcp {

enum class SelftestOutcome { pass, fail, note };

struct SelftestCheck {
  std::string name;
  SelftestOutcome outcome = SelftestOutcome::note;
  std::string detail;

  static SelftestCheck make(std::string name, SelftestOutcome outcome, std::string detail) {
    SelftestCheck made;
    made.name = std::move(name);
    made.outcome = outcome;
    made.detail = std::move(detail);
    return made;
  }
};

// The text of a `tools/call` result, or a short failure text when the result is an error or carries no text.
std::expected<std::string, std::string> tool_result_text(const nlohmann::json& result);

// The first non-blank line, trimmed and cut to 100 characters; empty for an all-blank text.
std::string first_meaningful_line(std::string_view text);

// The params of a `tools/call` request.
nlohmann::json tool_call_params(const char* name, nlohmann::json arguments);

// The checks that look only at the tool list and the `cypher_query` answer, in report order.
SelftestCheck graph_tools_check(const std::vector<std::string>& tool_names);
SelftestCheck github_tools_check(const std::vector<std::string>& tool_names);
// The "graph hydrates" judgement of a `cypher_query` result.
SelftestCheck graph_hydrates_check(const nlohmann::json& result);

// A recipe catalogue is either wholly registered and non-empty, or not registered at all (then no line).
std::optional<SelftestCheck> recipe_catalog_check(SelftestClient& client, const std::vector<std::string>& names);
// Run when the server says it offers prompts.
SelftestCheck skills_check(SelftestClient& client);

}  // namespace tessel::mcp
