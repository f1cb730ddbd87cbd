#pragma once

// Work markers (TODO, FIXME, ...) in comments, and procedure names declared in docstrings and comments.

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/mod/parse_result.hpp"

namespace vantrel::ingest {

// The annotations of every comment node (of the given kinds) below `root`, in document order; nothing when
// there are none. A text that holds none of the marker words is not walked at all.
std::optional<std::vector<Annotation>> collect_annotations(TSNode root, std::string_view source,
                                                           std::span<const std::string_view> comment_kinds);

// Appends the annotations of one comment that starts on the 1-based line `line`, one per marked line.
void scan_comment_annotations(std::string_view comment, std::uint32_t line, std::vector<Annotation>& out);

// The procedure names a docstring or comment declares ("@procedure: name", "@cypher_procedure name"), in order.
std::vector<std::string> procedure_names(std::string_view text);

}  // namespace vantrel::ingest
