#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builder/call_edges/call_indexes.hpp"
#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::call_edges {

// Where a call goes when the caller's file binds the head name of its target (the text before the first "."
// or "::", or the whole target) by an import: the head is replaced by the qualified name it stands for, the
// rest is joined with the language's qualified-name separator, and the result is looked up as a qualified
// name. A name that is not defined where the import points is followed through the bindings of the module
// that re-exports it (a package's `__init__`, an index file), at most `kMaxReexportHops` times.
//
// None when the head is not bound (the name-based chain decides). Otherwise the functions the import
// reaches, views of the index lists; empty when it binds something that is no project function (a module or
// a package outside the tree, a class, a value).
//
// `star_reaches` (none: no memory kept) remembers, from one call to the next on one thread, which star-imported
// modules pass which names on: a package that star-imports its subpackages is then read once per name for
// the many calls through it, not once per call.
inline constexpr int kMaxReexportHops = 8;
using StarReaches = hashing::FlatHashMap<std::string, bool>;
std::optional<std::span<const std::string_view>> follow_import_binding(std::string_view target,
                                                                       std::string_view file,
                                                                       const CallIndexes& indexes,
                                                                       std::string& scratch,
                                                                       StarReaches* star_reaches = nullptr);

}  // namespace vantrel::ingest::call_edges
