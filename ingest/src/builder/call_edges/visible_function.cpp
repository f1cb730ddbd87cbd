/*
 * Serves callers without a filter by passing the template a predicate that accepts every
 * candidate, so its exactly-one rule applies unchanged.
 */
#include "builder/call_edges/visible_function.hpp"

namespace vantrel::ingest::call_edges {

std::optional<std::string_view> unique_visible_function(const FunctionNameIndex& index, const NameLists* nested,
                                                        std::string_view name) {
  return unique_visible_function(index, nested, name, [](std::string_view) { return true; });
}

}  // namespace vantrel::ingest::call_edges
