/*
 * Counts call arguments in one pass over named children; an empty list gives 0, not none.
 */
#include "parsers/shared/argument_count.hpp"

#include <string_view>

#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest {

std::optional<std::uint32_t> argument_count(TSNode arguments) {
  if (ts_node_is_null(arguments)) return std::nullopt;
  std::uint32_t count = 0;
  for_each_named_child(arguments, [&](TSNode child) {
    // The suffix also matches kinds such as `line_comment` and `block_comment`.
    if (!std::string_view(ts_node_type(child)).ends_with("comment")) ++count;
  });
  return count;
}

}  // namespace vantrel::ingest
