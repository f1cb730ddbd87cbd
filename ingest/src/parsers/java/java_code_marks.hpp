#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest::java {

// Where a body's text may hold something the walk of its calls reads. A call, a construction and an explicit
// constructor call each hold "(", as do the heads of `if`, `while`, `for`, `do`, `catch` and `switch`, method
// and record parameters, resources and annotations with arguments; a ternary holds "?", a lambda "->", a type
// body, a block and an array initialiser "{". A range of the text that holds none of these bytes holds none of
// those nodes (a mark inside a comment or a literal only makes the walk look where it finds nothing).
// The text is scanned forward as ranges are asked, so the ranges of a pre-order walk cost one pass over it.
class JavaCodeMarks {
 public:
  // `text` is the source up to the end of the walked body (offsets are the tree's byte offsets).
  explicit JavaCodeMarks(std::string_view text) : text_(text) {}

  // Whether bytes [start, end) of the text hold a mark.
  bool any_within(std::uint32_t start, std::uint32_t end);

 private:
  // The offset of the first mark at or after `from`, the text's size when there is none.
  std::uint32_t first_mark_from(std::uint32_t from) const;

  std::string_view text_;
  // Invariant: no mark lies in [searched_from_, next_mark_), and next_mark_ is a mark or the text's size.
  std::uint32_t searched_from_ = 0;
  std::uint32_t next_mark_ = 0;
  bool searched_ = false;
};

}  // namespace vantrel::ingest::java
