#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>

namespace vantrel::ingest {

// The number of arguments a call writes: the named children of its argument list other than comments. None for
// a null node (a call whose grammar node has no argument list).
std::optional<std::uint32_t> argument_count(TSNode arguments);

}  // namespace vantrel::ingest
