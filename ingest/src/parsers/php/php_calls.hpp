#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/php/php_receivers.hpp"
#include "parsers/php/php_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::php {

// Appends one call site for every function, member, null-safe member and scoped call in `node` and below, in
// tree order (an outer call before the calls in its arguments). Closures and nested declarations are entered:
// their calls count for the function whose body is walked. The target is the called name alone, without
// receiver, namespace or class; a call whose callee has no plain name (a parenthesised closure) is passed over.
// A method called on a variable of `receiver_classes` (variable as written, qualified class) outside the
// closures of the body, on a property of `$this` it names as `$this->name` outside anonymous classes, or on a
// class by name (`Helpers::m()`, resolved in `namespace_name` with `imports`), carries that class as its
// receiver type; so does one on a local that `documented_locals` types where the call lies. A call on another
// property of `$this` in a method of the derived class `owner_class` carries that class and the property behind
// kPropertyOfValueMark: a base class may declare it.
void collect_php_calls(const PhpSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls,
                       std::string_view namespace_name = {}, std::span<const std::string> imports = {},
                       std::span<const std::pair<std::string, std::string>> receiver_classes = {},
                       std::span<const DocumentedLocal> documented_locals = {}, std::string_view owner_class = {});

}  // namespace vantrel::ingest::php
