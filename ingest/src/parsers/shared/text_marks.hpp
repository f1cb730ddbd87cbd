#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest {

// Whether ranges of a source text hold a mark, for a walk that passes over subtrees whose bytes cannot hold
// what it reads. What a mark is belongs to the reader: `first_mark` gives the offset of the first mark starting
// at or after `from`, the text's size when there is none. The text is scanned forward as ranges are asked, so
// the ranges of a pre-order walk cost one pass over it.
class TextMarks {
 public:
  using FirstMark = std::uint32_t (*)(std::string_view text, std::uint32_t from);

  // `text` is the source up to the end of the walked node (offsets are the tree's byte offsets).
  TextMarks(std::string_view text, FirstMark first_mark) : text_(text), first_mark_(first_mark) {}

  // Whether a mark starts in bytes [start, end) of the text.
  bool any_within(std::uint32_t start, std::uint32_t end);

 private:
  std::string_view text_;
  FirstMark first_mark_;
  // Invariant: no mark starts in [searched_from_, next_mark_), and next_mark_ is a mark's start or the text's
  // size.
  std::uint32_t searched_from_ = 0;
  std::uint32_t next_mark_ = 0;
  bool searched_ = false;
};

}  // namespace vantrel::ingest
