#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest::typescript {

// The offset of the first declaration keyword at or after `from` in `text`, the text's size when there is
// none. The collector of nested functions enters a function declaration (`function`, `function*`, after an
// optional `async`), a `const`, `let` or `var` declaration, a class (`class`, after its decorators and an
// optional `abstract`) and a namespace (`namespace`, `module`); each holds its keyword, and the collector
// records nothing and notes no passed-over definition outside them. So a range of the text that holds none of
// these words (each not running on into a longer word) need not be entered (a word inside a comment, a string
// or a property name only makes the walk look where it finds nothing).
std::uint32_t first_declaration_keyword(std::string_view text, std::uint32_t from);

}  // namespace vantrel::ingest::typescript
