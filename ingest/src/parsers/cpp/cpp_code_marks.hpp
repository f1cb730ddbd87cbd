#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest::cpp {

// Where a body's text may hold something the walk of its calls or its branch count reads. A call holds "(";
// a `new` its keyword; an operator an overload may stand for holds its symbol (`+`, `<<=`, `*`, `&`, `[`, `++`)
// or its word (`and`, `bitor`, `not_eq`, ...); `if`, `while`, `for`, `do`, `switch` and `catch` hold "(" (or
// `if consteval`'s "{"), a ternary "?", a lambda "[", a block, a class body and an initialiser list "{", a
// template "<". `->` alone is no mark: it names a member, and the call on it holds its own "(". A range of the
// text that holds none of these holds none of those nodes (a mark inside a comment or a literal only makes the
// walk look where it finds nothing). A declaration (`Point p;`) needs none: the kinds that may hold one
// without a mark of their own are told by kind (see cpp_calls.cpp).
// The text is scanned forward as ranges are asked, so the ranges of a pre-order walk cost one pass over it.
class CppCodeMarks {
 public:
  // `text` is the source up to the end of the walked body (offsets are the tree's byte offsets).
  explicit CppCodeMarks(std::string_view text) : text_(text) {}

  // Whether bytes [start, end) of the text hold a mark; `start` is where a token starts.
  bool any_within(std::uint32_t start, std::uint32_t end);

 private:
  // The offset of the first mark at or after `from` (a token's start), the text's size when there is none.
  std::uint32_t first_mark_from(std::uint32_t from) const;

  std::string_view text_;
  // Invariant: no mark lies in [searched_from_, next_mark_), and next_mark_ is a mark or the text's size.
  std::uint32_t searched_from_ = 0;
  std::uint32_t next_mark_ = 0;
  bool searched_ = false;
};

}  // namespace vantrel::ingest::cpp
