#pragma once

#include <string_view>

namespace vantrel::ingest::docs {

// The kind of a document from its id: "readme", "changelog", "contributing", "license", "code_of_conduct",
// "security", "adr", "guide" (anything in a doc or docs directory) or "doc". The first rule that holds wins.
std::string_view doc_kind(std::string_view id);

}  // namespace vantrel::ingest::docs
