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

// The declaration that heads a definition the grammar split in two at an annotation macro written after the
// parameters (`std::string T::Trace(int n)\n    GTEST_LOCK_EXCLUDED_(mutex_) { ... }`, thread-safety and
// export annotations): the grammar closes the head with an invented `;` and reads the macro call as a
// definition of its own. Given that definition, the declaration just before it; a null node otherwise.
TSNode annotated_definition_head(const CppContext& context, TSNode definition);

// Whether a declaration is such a head: the definition after it is recorded under its name instead.
bool heads_annotated_definition(const CppSymbols& k, TSNode declaration, std::string_view source);

}  // namespace vantrel::ingest::cpp
