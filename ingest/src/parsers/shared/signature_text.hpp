#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest {

// A declaration's head as written: the texts of its children (named or not), in order, up to the first child
// for which `is_body(child)` holds, joined by one blank. A declaration without a body gives all its children.
template <typename IsBody>
std::string text_before_body(TSNode declaration, std::string_view source, IsBody&& is_body) {
  std::string signature;
  bool first = true;
  for_each_child(declaration, [&](TSNode child) {
    if (is_body(child)) return false;
    if (!first) signature += ' ';
    signature += node_text(child, source);
    first = false;
    return true;
  });
  return signature;
}

}  // namespace vantrel::ingest
