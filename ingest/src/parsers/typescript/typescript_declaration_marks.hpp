#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest::typescript {

// Where a body's text may hold a declaration the collector of nested functions enters: a function declaration
// (`function`, `function*`, after an optional `async`), a `const`, `let` or `var` declaration, a class
// (`class`, after its decorators and an optional `abstract`) or a namespace (`namespace`, `module`). Each
// holds its keyword, and the collector records nothing and notes no passed-over definition outside them, so a
// range of the text that holds none of these words (each not running on into a longer word) is not entered (a
// word inside a comment, a string or a property name only makes the walk look where it finds nothing).
// The text is scanned forward as ranges are asked, so the ranges of a pre-order walk cost one pass over it.
class TypeScriptDeclarationMarks {
 public:
  // `text` is the source up to the end of the walked node (offsets are the tree's byte offsets).
  explicit TypeScriptDeclarationMarks(std::string_view text) : text_(text) {}

  // Whether bytes [start, end) of the text hold the whole of a mark.
  bool any_within(std::uint32_t start, std::uint32_t end);

 private:
  // The offset of the first mark starting at or after `from`, the text's size when there is none.
  std::uint32_t first_mark_from(std::uint32_t from) const;

  std::string_view text_;
  // Invariant: no mark starts in [searched_from_, next_mark_), and next_mark_ is a mark's start or the text's
  // size.
  std::uint32_t searched_from_ = 0;
  std::uint32_t next_mark_ = 0;
  bool searched_ = false;
};

}  // namespace vantrel::ingest::typescript
