#pragma once

// The records of single Rust items, as the item walk meets them. `leading` is the run of attribute items and
// comments written right before the item.

#include <tree_sitter/api.h>

#include <span>
#include <string_view>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/thread_parser.hpp"

namespace vantrel::ingest::rust {

class RustFieldTypes;

// The place of the items being recorded.
struct ItemScope {
  std::string_view source;
  std::string_view module;     // the current module path, inline modules included
  std::string_view file_path;  // stored path of the file
  bool in_test = false;        // a test file, or inside a cfg(test) module
  const RustFieldTypes* field_types = nullptr;  // the file's struct fields
};

// Macro calls whose bodies are read as items, one inside another, at most this deep.
inline constexpr std::uint32_t kMaxMacroDepth = 4;

// The body of a macro call written `name! { ... }` read again as Rust items, its nodes at their places in
// `source`: crates gate items behind such calls (`cfg_net! { pub struct TcpStream ... }`, `cfg_coop! { fn
// poll_read ... }` inside an impl), which the grammar leaves a tree of tokens. Null for a call in parentheses or
// brackets, one without its closing brace, and a body that does not read as items without error or holds none (a
// macro of its own syntax).
SyntaxTree macro_body_as_items(TSNode macro, std::string_view source);

void record_free_function(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result);

// The struct record, then its named fields.
void record_struct(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result);

void record_enum(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result);

// The trait record, its methods and declarations as functions, and an inherent relation when it has any.
void record_trait(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result);

// The relation of an impl block ("implements" a trait or "inherent") and its methods; nothing when the
// implementing type has no simple name.
void record_impl(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result);

// A "const_item" or "static_item".
void record_constant(TSNode item, const ItemScope& scope, ParseResult& result);

// A "type_item".
void record_type_alias(TSNode item, const ItemScope& scope, ParseResult& result);

}  // namespace vantrel::ingest::rust
