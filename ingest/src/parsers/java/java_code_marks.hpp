#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest::java {

// The offset of the first mark of code at or after `from` in `text`, the text's size when there is none. A
// call, a construction and an explicit constructor call each hold "(", as do the heads of `if`, `while`,
// `for`, `do`, `catch` and `switch`, method and record parameters, resources and annotations with arguments; a
// ternary holds "?", a lambda "->", a type body, a block and an array initialiser "{". A range of the text that
// holds none of these bytes holds none of those nodes (a mark inside a comment or a literal only makes the walk
// look where it finds nothing).
std::uint32_t first_java_code_mark(std::string_view text, std::uint32_t from);

}  // namespace vantrel::ingest::java
