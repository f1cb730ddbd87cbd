#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::ingest::vault {

// One outgoing link of a note.
struct NoteLink {
  std::string target;  // a wiki page as written, a vault-relative note path without ".md", or a whole URL
  std::string rel_type;
  std::vector<std::pair<std::string, std::string>> properties;  // "section", "anchor", "label", in that order
  bool external = false;  // an http:// or https:// destination
  bool reversed = false;  // the edge runs from the target to the note
  bool operator==(const NoteLink&) const = default;
};

// One reference to a file that is not a note.
struct AttachmentRef {
  std::string target;  // up to the first '?' or '#', trimmed
  std::optional<std::string> text;
  std::optional<std::string> section;
  bool operator==(const AttachmentRef&) const = default;
};

}  // namespace vantrel::ingest::vault
