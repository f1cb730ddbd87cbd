#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_symbols.hpp"

namespace vantrel::ingest::cpp {

// The name of the declaration `node` among its direct children: an operator or destructor name as written, the
// simple name of a template or qualified name, or an identifier of `kind` (or a plain, field or type
// identifier). Upper-snake identifiers are passed over, since they are usually macros standing before the name.
std::optional<std::string_view> cpp_name(const CppSymbols& k, TSNode node, TSSymbol kind, std::string_view source);

// The name of a class, struct, union or enum specifier: `cpp_name` of the specifier, or, for a definition with a
// body that it finds no name for, the name the grammar gives the specifier. Export macros standing before a
// type's name are blanked before parsing, so an upper-snake name left on a definition is the type's own
// (`class DB {`); a bodiless mention (`struct NODE_T *p;`) keeps the macro rule. A specialization
// (`class Action<R(Args...)> {`) is named by the template it specializes.
std::optional<std::string_view> cpp_type_name(const CppSymbols& k, TSNode specifier, std::string_view source);

// The simple name a name node carries: `a::b::c` gives `c`, `ns::Box<T>::put` gives `put`.
std::optional<std::string_view> cpp_name_of_node(const CppSymbols& k, TSNode node, std::string_view source);

// The scopes a qualified name is written in, outermost first, each without its template arguments:
// `fmt::formatter<T>::format` gives `fmt` and `formatter`, `::f` and `f` give none. `last_is_template` tells
// whether the innermost scope carried template arguments (so it names a type, not a namespace).
struct NameScopes {
  std::vector<std::string_view> scopes;
  bool last_is_template = false;
};
NameScopes cpp_name_scopes(const CppSymbols& k, TSNode node, std::string_view source);

// The declaration's text up to its body: the specifier macros written before it on its line (which the
// grammar never sees) and its children's texts, joined by one blank.
std::string cpp_signature(const CppSymbols& k, TSNode node, std::string_view source);

// The `/** ... */` block or the run of `///` lines standing as the node's previous named sibling, without the
// comment markers; none for any other comment.
std::optional<std::string> cpp_doc_comment(const CppSymbols& k, TSNode previous, std::string_view source);

}  // namespace vantrel::ingest::cpp
