#pragma once

namespace vantrel::ingest {

// Hands the tree-sitter runtime (and every grammar scanner compiled to reuse its allocator) allocation functions
// that throw std::bad_alloc when memory is refused, instead of the runtime's own, which end the process. The
// runtime keeps one set of allocation functions for the whole process; this installs ours once, the first time
// any thread asks, and is idempotent after that.
//
// A throw leaves the parser it came through in an unknown state: whoever catches it must not use or delete
// that parser again (see `thread_parser.cpp`). Trees, cursors and queries made before stay whole: a refused
// growth leaves the block it would have replaced as it was.
void use_refusing_parser_allocation();

}  // namespace vantrel::ingest
