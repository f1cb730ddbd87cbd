#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::ingest::cpp {

// A byte range [start, end) of the source text.
using ByteSpan = std::pair<std::size_t, std::size_t>;

// The export macros and attribute specifiers that stand between `class` or `struct` and the type name
// (`class MYLIB_API Widget`, `struct __attribute__((packed)) Header`): the grammars read the macro as the
// type's name, so these spans are blanked before parsing. Strings, raw strings and comments are passed over.
std::vector<ByteSpan> export_macro_spans(std::string_view text);

// The macros and attributes the grammar cannot read where they stand, which it would take for types or
// declarations and so lose the definitions around them:
// - object-like macros written alone on a line outside every brace (`FMT_BEGIN_NAMESPACE`, `LIB_END_NAMESPACE`,
//   `FMT_CONSTEXPR` above a definition's head) or inside a struct, union or class body (`STRUCT_FIELDS`,
//   `Q_OBJECT`): an upper-snake name with an underscore and nothing else on its line but white space and
//   comments;
// - function-like macros called as statements at file scope without a semicolon (`weak_alias (f, g)`);
// - GNU attributes (`__attribute__ ((unused))`) wherever they stand.
// Lines of preprocessor directives, strings and comments are passed over.
std::vector<ByteSpan> standalone_macro_spans(std::string_view text);

// The macros that stand for specifiers or attributes before a declaration (`FMT_CONSTEXPR void f()`,
// `LIB_API auto g()`, `LIB_VISIBILITY("hidden") struct s`), which the grammar reads as a type and so breaks the
// declaration: an upper-snake name with an underscore seen at least once just before a word that begins a
// declaration (`void`, `auto`, `inline`, `struct`, `~`, ...) or before another such macro. Every use of such a
// name that is not a call is blanked; a function-like one only where a declaration follows its arguments on
// its line.
// Directives, strings and comments are passed over.
std::vector<ByteSpan> specifier_macro_spans(std::string_view text);

// The conditional groups that split one definition's head (`#if defined(X)` / `TEST(A, Old) {` / `#else` /
// `TEST(A, New) {` / `#endif`): every branch opens as many more braces than it closes, and the group has an
// `#else`. The grammar reads two heads and one body as an error that loses the rest of the file, so the
// group's directives and every branch but one are blanked: the branch a compilation with nothing configured
// takes (the first after `#ifndef`, `#if !...` or `#if 1`, the `#else` one otherwise). The same holds for a group
// whose every branch is one name before a parameter list: the grammar reads two names as an error that runs to
// the end of the file.
std::vector<ByteSpan> split_head_spans(std::string_view text);

// The keyword of each cast written as a call of a sized type (`unsigned(id) < unsigned(size())`,
// `long(x)`): the grammar reads no such cast and its recovery loses the definitions around it, while the
// blanked `(id)` is a parenthesized expression it reads. The keyword must follow a token that ends no type or
// declarator (an operator, an opening parenthesis or bracket, a comma, `return`), and what its parenthesis
// opens with must be no declarator (`unsigned (*fp)(int)`) nor a parameter type (`function<unsigned(int)>`).
std::vector<ByteSpan> sized_type_cast_spans(std::string_view text);

// `text` with every byte of the export macro and standalone macro spans except line feeds turned into a
// blank, so that offsets and line numbers stay those of the original; none when there are no spans (the text
// is parsed as it is, without a copy).
std::optional<std::string> blank_export_macros(std::string_view text);

// The first offset at or after `at` that is neither white space nor inside a comment; the text's length when
// nothing else follows.
std::size_t skip_ws_and_comments(std::string_view text, std::size_t at);

}  // namespace vantrel::ingest::cpp
