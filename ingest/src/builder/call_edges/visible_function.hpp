#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "builder/call_edges/call_indexes.hpp"

namespace vantrel::ingest::call_edges {

// The one function a simple name denotes as seen from a file, among the candidates `accept` takes (by
// qualified name): the top-level functions of that name and the functions of that name nested in the file,
// taken together, must number exactly one. `nested` is the file's nested lists (null when the file has none).
// No tie-break: two candidates are as good as none.
template <typename Accept>
std::optional<std::string_view> unique_visible_function(const FunctionNameIndex& index, const NameLists* nested,
                                                        std::string_view name, Accept accept) {
  std::optional<std::string_view> found;
  for (const std::span<const std::string_view> candidates : {index.top(name), FunctionNameIndex::in(nested, name)}) {
    for (const std::string_view candidate : candidates) {
      if (!accept(candidate)) continue;
      if (found) return std::nullopt;
      found = candidate;
    }
  }
  return found;
}

// The same among all candidates.
std::optional<std::string_view> unique_visible_function(const FunctionNameIndex& index, const NameLists* nested,
                                                        std::string_view name);

}  // namespace vantrel::ingest::call_edges
