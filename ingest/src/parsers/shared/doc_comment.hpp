#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// The text of a `/** ... */` documentation comment: the markers removed, each line trimmed and stripped of a
// leading "* " (or "*"), the lines joined by line feeds and the whole trimmed. None when the comment is not of
// that form or nothing remains.
std::optional<std::string> block_doc_comment(std::string_view comment);

}  // namespace vantrel::ingest
