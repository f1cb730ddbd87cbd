#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest::cpp {

// The offset of the first mark at or after `from` (a token's start) in `text`, the text's size when there is none. A
// mark is where a body's text may hold something the walk of its calls or its branch count reads. A call holds "("; a
// `new` its keyword; an operator an overload may stand for holds its symbol (`+`, `<<=`, `*`, `&`, `[`, `++`) or its
// word (`and`, `bitor`, `not_eq`, ...); `if`, `while`, `for`, `do`, `switch` and `catch` hold "(" (or `if
// consteval`'s "{"), a ternary "?", a lambda "[", a block, a class body and an initialiser list "{", a template "<".
// `->` alone is no mark: it names a member, and the call on it holds its own "(". A range of the text that holds none
// of these holds none of those nodes (a mark inside a comment or a literal only makes the walk look where it finds
// nothing). A declaration (`Point p;`) needs none: the kinds that may hold one without a mark of their own are told
// by kind (see cpp_calls.cpp). Ranges are asked through `TextMarks`.
std::uint32_t first_cpp_code_mark(std::string_view text, std::uint32_t from);

}  // namespace vantrel::ingest::cpp
