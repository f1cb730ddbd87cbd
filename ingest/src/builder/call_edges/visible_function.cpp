#include "builder/call_edges/visible_function.hpp"

namespace vantrel::ingest::call_edges {

std::optional<std::string_view> unique_visible_function(const FunctionNameIndex& index, const NameLists* nested,
                                                        std::string_view name) {
  const auto top = index.top(name);
  const auto inner = FunctionNameIndex::in(nested, name);
  if (top.size() + inner.size() != 1) return std::nullopt;
  return top.empty() ? inner.front() : top.front();
}

}  // namespace vantrel::ingest::call_edges
