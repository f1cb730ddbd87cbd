#pragma once

#include <string_view>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_resolution.hpp"

namespace vantrel::ingest::call_edges {

// Whether a call of a builtin's name (`name`, the last piece of the call's target) is the builtin's: unless the
// source states a project type that defines it (`receiver_type`: `Self::new()`, `len` of a project
// collection), it is a bare call of a function the caller's own file defines (`forEach(list, fn)` beside
// `function forEach`) in a language where that definition shadows the builtin, or a bare call in a C++ method
// whose class (or a base of it) defines it: the member is found before any name outside the class (`size()` in
// `str()`). A call an import names (`fmt.Errorf`) is asked about before this, never here.
bool calls_the_builtin(const ParsedFunction& caller, const CallSite& site, std::string_view name, bool bare,
                       std::string_view receiver_type, const NameSet& builtins, const CallIndexes& idx);

}  // namespace vantrel::ingest::call_edges
