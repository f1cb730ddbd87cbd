#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "parsers/julia/julia_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::julia {

// The record of a long-form `function ... end` or a short-form `f(x) = ...` definition; none when its head is
// not a plain or dotted name (operator definitions, call overloads on a typed receiver). `previous` is the
// definition's previous named sibling, where its docstring would be.
std::optional<ParsedFunction> julia_function_info(const JuliaSymbols& k, TSNode definition, TSNode previous,
                                                  std::string_view source, std::string_view module,
                                                  std::string_view file_path);

// The calls below `node` in pre-order, nested function and macro definitions left out.
// `scope` is the enclosing function's (none: no argument's kind is read), see julia_argument_kind.
struct JuliaCallerScope;
void collect_julia_calls(const JuliaSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls,
                         const JuliaCallerScope* scope = nullptr);

}  // namespace vantrel::ingest::julia
