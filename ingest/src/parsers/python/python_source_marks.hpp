#pragma once

// Where in a Python source an import statement or a comment could lie, so that the walks looking for them
// pass over the subtrees that cannot hold one.

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel::ingest::python {

// The offsets in the source of every "import" keyword text, and of every "#" when comments are wanted. Every
// import statement holds the word and every comment starts with the sign, so a node whose range holds no mark
// has neither below it.
class SourceMarks {
 public:
  SourceMarks(std::string_view source, bool with_comments);

  // Whether a mark starts in [start, end).
  bool any_within(std::uint32_t start, std::uint32_t end) const;
  // Whether a mark starts in the range of `node`.
  bool any_within(TSNode node) const { return any_within(ts_node_start_byte(node), ts_node_end_byte(node)); }

 private:
  std::vector<std::uint32_t> offsets_;
};

}  // namespace vantrel::ingest::python
