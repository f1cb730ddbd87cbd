#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "vault/vault_patterns.hpp"

// Where the wiki links ([[target|alias]]) and markdown links ([text](destination "title")) of a stretch lie.
namespace vantrel::ingest::vault {

struct LinkMatchGroup {
  bool present = false;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const LinkMatchGroup&) const = default;
};

struct LinkMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  // 1-based capture groups; [0] unused. A wiki link: target, alias. A markdown link: text, destination, title.
  std::array<LinkMatchGroup, 4> groups;
  bool wiki = false;
  bool operator==(const LinkMatch&) const = default;
};

// Every match of the patterns' `wikilink()` (when `wikilinks` is set) and `markdown_link()` in `text`, in order
// of start, a markdown link before a wiki link at the same start. Matches of one kind never overlap each other
// (each is the leftmost match after the end of the one before), while a match of each kind may overlap: a wiki
// link written inside a markdown link's title is both.
//
// One walk over the '[' of the text settles both kinds. The links most notes hold are read by hand; a markdown
// link whose text may hold an image ("[![alt](src)](dest)") is left to the pattern, whose choice among the
// ways such a text can be read is the one of record. `text` is UTF-8, as every note the reader takes is (where
// the patterns' character classes match no broken sequence, the walk reads its bytes as any other). Every step of the walk reads forward from where the one
// before stopped, so a hostile line of brackets costs one pass.
// The leftmost match of `pattern` (at most three capture groups kept) at or after `from`.
std::optional<LinkMatch> leftmost_pattern_match(const RE2& pattern, std::string_view text, std::size_t from);

void find_link_matches(const VaultPatterns& patterns, std::string_view text, bool wikilinks,
                       std::vector<LinkMatch>& out);

}  // namespace vantrel::ingest::vault
