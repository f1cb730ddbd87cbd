#pragma once

#include "parsers/records/parse_result.hpp"

namespace vantrel::bench {

// The merged, deduplicated parse of the tree below `root`, as a build makes it, on a parser pool of `threads`
// threads (one pool per width, made on first use and kept).
ingest::ParseResult parse_tree_as_build(const char* root, unsigned threads);

}  // namespace vantrel::bench
