#pragma once

#include <optional>
#include <string>
#include <unordered_set>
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

// Texts kept once each, in the order first seen. The hash set makes a note of a million messages cost one pass.
struct UniqueTexts {
  std::vector<std::string> items;
  std::unordered_set<std::string> seen;
  void add(std::string text) {
    if (seen.insert(text).second) items.push_back(std::move(text));
  }
};

// Links kept once each (equal in every field), in the order first seen.
struct LinkList {
  std::vector<NoteLink> items;
  std::unordered_set<std::string> seen;
  void add(NoteLink link) {
    std::string key = link.target + '\0' + link.rel_type + '\0' + (link.external ? '1' : '0') + (link.reversed ? '1' : '0');
    for (const auto& [name, value] : link.properties) key += '\0' + name + '\0' + value;
    if (seen.insert(std::move(key)).second) items.push_back(std::move(link));
  }
};

}  // namespace vantrel::ingest::vault
