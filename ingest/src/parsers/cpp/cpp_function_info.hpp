#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>

#include "parsers/cpp/cpp_context.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::cpp {

// The function record of a definition, a prototype or a class member whose direct children hold the function's
// declarator. `owner` is the simple name of the enclosing class for methods. Appends nothing; the caller
// appends the record and may adjust it (method access, template and linkage marks).
ParsedFunction cpp_function_info(const CppContext& context, TSNode node, std::string_view scope, bool is_method,
                                 std::optional<std::string_view> owner);

// The function declarator under the pointer and reference declarators of a returned pointer or reference
// (`char **name(void)`, `T &get()`), at any depth; `declarator` itself when it is none of these or holds no
// further declarator.
TSNode returned_function_declarator(const CppSymbols& k, TSNode declarator);

// Whether a declaration (or member declaration) without a type body of its own declares a function: its
// declarator is a function declarator, directly or under the pointer and reference declarators of a returned
// pointer or reference (`char *name(void);`). A function declarator around a parenthesized pointer or reference
// (`int (*handler)(int);`) declares a variable that points to a function, not a function.
bool declares_function(const CppSymbols& k, TSNode declaration);

}  // namespace vantrel::ingest::cpp
