#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// The work markers (TODO, FIXME, HACK, SAFETY, XXX, BUG, NOTE, WARNING) of the comment nodes of the given
// kinds, in document order; none when there are none. A source without any of the keywords (ASCII case
// ignored) is not walked at all.
std::optional<std::vector<Annotation>> collect_annotations(TSNode root, std::string_view source,
                                                           std::span<const std::string_view> comment_kinds);

// The annotations of one comment whose text starts on 1-based line `line`.
std::vector<Annotation> scan_comment_annotations(std::string_view comment, std::uint32_t line);

// "generated" when one of the first ten non-empty lines is a comment marking generated code, "minified" when
// the text looks minified, else none.
std::optional<std::string> content_skip_reason(std::string_view text);

// The procedure names a docstring or comment declares ("@procedure: name" or "@cypher_procedure name" at a
// line start), in order.
std::vector<std::string> procedure_names(std::string_view text);

// Whether the text holds one of the eight annotation keywords, ASCII case ignored.
bool has_annotation_keyword(std::string_view text);

// The offset of the first of the eight annotation keywords at or after `from`, ASCII case ignored; npos when
// there is none. Only a comment holding one can hold an annotation.
std::size_t find_annotation_keyword(std::string_view text, std::size_t from);

}  // namespace vantrel::ingest
