#pragma once

// What a Rust function body uses: its call sites (also those written in macro arguments), the constant-like
// names it mentions and the function names it passes as call arguments. Targets are recorded as written, in a
// short form; nothing here resolves them. No collector enters a nested function item.

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/rust/rust_field_types.hpp"
#include "parsers/rust/rust_local_bindings.hpp"
#include "parsers/rust/rust_stated_types.hpp"

namespace vantrel::ingest::rust {

// What a body's call sites are read against: the type "self" and "Self" stand for, the function's local
// names with their stated types, and the declared types of the file's struct fields.
struct RustCallScope {
  std::optional<std::string_view> owner;
  const RustLocals* locals = nullptr;
  const RustFieldTypes* fields = nullptr;
};

// Appends the call sites below `node`, depth first in source order.
void collect_rust_calls(TSNode node, std::string_view source, const RustCallScope& scope, std::vector<CallSite>& out);

// Appends at most one call site for the node that names a called function. A call through a local name is
// marked local_value, any other lone name module_scope (a bare name in Rust never reaches a method), except
// in a macro's tokens, where a method call may read as a lone name; a receiver whose type the source states
// carries it (then the local mark is left off, the type deciding alone).
void rust_call_target(TSNode callee, std::string_view source, std::uint32_t line, const RustCallScope& scope,
                      bool in_macro, std::vector<CallSite>& out);

// Appends the calls in a macro's token tree: a name followed by a parenthesised token tree.
void collect_macro_calls(TSNode token_tree, std::string_view source, const RustCallScope& scope,
                         std::vector<CallSite>& out);

// Appends the constant-like names below `node`; a path contributes its last segment only.
void collect_rust_constant_refs(TSNode node, std::string_view source, std::vector<NameRef>& out);

// Appends the names of functions passed as call arguments below `node`, with or without type arguments.
void collect_rust_function_refs(TSNode node, std::string_view source, std::vector<FunctionRef>& out);

// At least two bytes of "A"-"Z", "0"-"9" and "_", one of them a letter.
bool is_rust_constant_name(std::string_view text);

}  // namespace vantrel::ingest::rust
