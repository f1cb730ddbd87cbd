/*
 * Measures bracket nesting in one pass with constant memory and no recursion, so the text's own
 * depth cannot exhaust the stack here.
 */
#include "server/support/json_depth.hpp"

namespace ferrule::support {

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    // Brackets inside strings do not count, and an escaped quote does not end one: {"a":[1,"[["]}
    // gives 2.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        // A stray closer at depth 0 is ignored, or the unsigned counter would wrap to a huge
        // depth.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace ferrule::support
