#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ferrule::compact {

// Folds every fenced code block of more than 20 lines to its first and last 5 and every <details> section of more
// than 3 inner lines to one line, storing what was folded as "cb_{n}" and "details_{n}" elements when a store is
// given. Never fails.
std::string collapse_text(std::string_view text, nlohmann::json* store);

struct Truncated {
  std::string text;
  bool cut = false;
};

// `collapse_text`, then a cut at `max_bytes` on a character boundary marked "…[truncated]".
Truncated truncate_text(std::string_view text, std::size_t max_bytes, nlohmann::json* store);

}  // namespace ferrule::compact
