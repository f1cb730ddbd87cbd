#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// The source bytes of a node, borrowed from `source`; empty when they are not valid UTF-8. A node whose range
// lies outside `source` (a tree read with another text) is a fault of the caller.
std::string_view node_text(TSNode node, std::string_view source);

// The trimmed text of the node's first direct child of kind `kind`, with one enclosing pair of "[" "]" or
// "<" ">" removed and trimmed again; nothing when there is no such child or the text ends up empty.
std::optional<std::string> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind);

}  // namespace vantrel::ingest
