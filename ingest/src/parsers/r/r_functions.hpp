#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/r/r_context.hpp"

namespace vantrel::ingest::r {

// The name an identifier stands for: its text, without the backticks that quote a non-syntactic name
// (`my fn` names my fn).
std::string_view r_identifier_name(TSNode identifier, std::string_view source);

// The value nodes of a call's unnamed arguments, in order.
std::vector<TSNode> r_positional_arguments(const RSymbols& k, TSNode call);

// The (name, value node) pairs of a call's named arguments, in order.
std::vector<std::pair<std::string_view, TSNode>> r_named_arguments(const RSymbols& k, TSNode call,
                                                                   std::string_view source);

// The content of a string literal (empty for ""), or none for a node that is not one.
std::optional<std::string_view> r_string_value(const RSymbols& k, TSNode node, std::string_view source);

// The comment lines directly above the top-level statement at `index`, roxygen markers removed; none without.
std::optional<std::string> r_docstring(const RContext& context, std::size_t index);

// Every call through a plain identifier below `node`, in source order.
void collect_r_calls(const RSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls);

// The record of one function bound to `name`. `anchor_index` is the top-level statement that stands for the
// function (its line and docstring); an owner makes the function a method of that S4 class.
ParsedFunction r_function_info(const RContext& context, std::string_view name, TSNode definition,
                               std::size_t anchor_index, std::optional<std::string_view> owner);

}  // namespace vantrel::ingest::r
