#pragma once

#include <tree_sitter/api.h>

#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// The lines of the tree under `root` that the grammar could not read as written, in line order, overlapping and
// touching regions joined. An error node covers the text the grammar skipped; a node that closes with a token
// the grammar invented (a missing `;` or `}`) was read with the wrong extent, so the whole node counts.
std::vector<LineSpan> syntax_error_regions(TSNode root);

// `spans` in line order, overlapping and touching spans joined.
std::vector<LineSpan> joined_line_spans(std::vector<LineSpan> spans);

}  // namespace vantrel::ingest
