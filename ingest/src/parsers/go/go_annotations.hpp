#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::go {

// The annotations of a Go tree, as `collect_annotations` finds them in its comment nodes, without walking the
// whole tree: Go comments are leaves, so only those that enclose an annotation keyword of the source are read.
std::optional<std::vector<Annotation>> go_annotations(TSNode root, std::string_view source);

}  // namespace vantrel::ingest::go
