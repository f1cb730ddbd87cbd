#pragma once

#include "hashing/flat_hash.hpp"
#include <absl/hash/hash.h>

#include <algorithm>
#include <cstddef>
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

// Links kept once each (equal in every field), in the order first seen. The map holds the first link of each
// hash of the fields, so a link is compared only with one of the same hash (and with all, in the rare case that
// two different links share a hash); no key text is built per link.
struct LinkList {
  std::vector<NoteLink> items;
  hashing::FlatHashMap<std::size_t, std::size_t> first_of_hash;
  void add(NoteLink link) {
    const std::size_t hash = absl::HashOf(link.target, link.rel_type, link.properties, link.external, link.reversed);
    const auto [found, inserted] = first_of_hash.try_emplace(hash, items.size());
    if (!inserted && (items[found->second] == link || std::ranges::find(items, link) != items.end())) return;
    items.push_back(std::move(link));
  }
};

}  // namespace vantrel::ingest::vault
