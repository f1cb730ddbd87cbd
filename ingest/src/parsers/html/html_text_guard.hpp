#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest::html {

// `text` with every `<` and `>` that stands in text content rather than in markup turned into a blank
// (`a > b`, `(r) =>` in highlighted code, `x < 3`), or none when there is none. HTML lets text hold a bare `>`
// and a `<` that opens no tag, but the grammar reads neither: one of them turns the rest of the page into an
// error and the elements after it are lost. Offsets and line numbers stay those of the original, so the tree
// of the guarded text is read against the original text. Tags, comments, declarations, quoted attribute
// values and the raw text of script and style elements are left as they are.
std::optional<std::string> guard_stray_angle_brackets(std::string_view text);

}  // namespace vantrel::ingest::html
