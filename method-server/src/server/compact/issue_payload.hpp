#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrule::compact {

struct PayloadLimits {
  std::size_t max_chars = 60000;  // the output budget; the tiers aim at 90 % of it
  std::size_t per_item = 15000;   // one body or one patch
};

// Compacts an issue or pull-request payload in place: bot comments hidden, code blocks folded, long threads
// digested, oversized items cut, then harsher tiers while the estimate exceeds the target. What is cut goes to
// the store (when given); "_compaction" says what was done. Returns the notes of the stages that acted.
std::vector<std::string> compact_payload(nlohmann::json& payload, nlohmann::json* store, const PayloadLimits& limits);

struct CompactedIssue {
  std::string text;                     // the payload as indented JSON
  std::optional<std::string> elements;  // the store as compact JSON, when a store was given and read
};

// `compact_payload` over texts: the payload parsed ("Invalid JSON: {message}" when it is not), the store parsed
// when it is JSON (compaction runs without one otherwise).
std::expected<CompactedIssue, std::string> compact_issue_json(const std::string& payload_text,
                                                              const std::optional<std::string>& elements_text,
                                                              const PayloadLimits& limits = {});

}  // namespace ferrule::compact
