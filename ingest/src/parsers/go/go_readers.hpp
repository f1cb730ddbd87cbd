#pragma once

// Small readers over Go syntax nodes that the function, declaration and type steps share.

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest::go {

// The text of the node's first child whose kind is `kind`, "type_identifier" or "field_identifier"; none when
// no child matches. The text is empty when it is not valid UTF-8.
std::optional<std::string_view> go_name_child(TSNode node, std::string_view source, TSSymbol kind);

// The "//" comment lines directly above a declaration, markers and one following space removed, joined by
// "\n" in source order; none without any. A block comment or another declaration ends the run; blank lines
// do not.
std::optional<std::string> go_doc_comment(TSNode node, std::string_view source);

// The 1-based first and last lines of a node.
inline std::uint32_t start_line(TSNode node) { return ts_node_start_point(node).row + 1; }
inline std::uint32_t end_line(TSNode node) { return ts_node_end_point(node).row + 1; }

}  // namespace vantrel::ingest::go
