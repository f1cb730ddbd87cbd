#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// The names that code outside every recorded function writes: a callback passed to a top-level call, a test
// body handed to a test runner, a package-level initializer, an export list. Such code belongs to no function
// record, so no call site or function reference records what it uses. The texts of the nodes of the given kinds
// (the grammar's identifiers) on lines no function of `functions` covers, sorted, each once.
// `nameless` are kinds whose nodes the grammar builds of tokens and nodes of no kind of `kinds` (a string
// literal of quotes and fragments); the walk does not enter such a node unless an error lies inside it, where
// recovery may have put anything.
std::vector<std::string> names_outside_functions(TSNode root, std::string_view source,
                                                 std::span<const ParsedFunction> functions,
                                                 std::span<const TSSymbol> kinds,
                                                 std::span<const TSSymbol> nameless = {});

}  // namespace vantrel::ingest
