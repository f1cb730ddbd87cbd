#pragma once

// What a Rust function body uses: its call sites (also those written in macro arguments), the constant-like
// names it mentions and the function names it passes as call arguments. Targets are recorded as written, in a
// short form; nothing here resolves them. No collector enters a nested function item.

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::rust {

// Appends the call sites below `node`, depth first in source order.
void collect_rust_calls(TSNode node, std::string_view source, std::vector<CallSite>& out);

// Appends at most one call site for the node that names a called function.
void rust_call_target(TSNode callee, std::string_view source, std::uint32_t line, std::vector<CallSite>& out);

// Appends the calls in a macro's token tree: a name followed by a parenthesised token tree.
void collect_macro_calls(TSNode token_tree, std::string_view source, std::vector<CallSite>& out);

// Appends the constant-like names below `node`; a path contributes its last segment only.
void collect_rust_constant_refs(TSNode node, std::string_view source, std::vector<NameRef>& out);

// Appends the names of functions passed as call arguments below `node`.
void collect_rust_function_refs(TSNode node, std::string_view source, std::vector<FunctionRef>& out);

// At least two bytes of "A"-"Z", "0"-"9" and "_", one of them a letter.
bool is_rust_constant_name(std::string_view text);

}  // namespace vantrel::ingest::rust
