#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/note_link.hpp"
#include "vault/vault_config.hpp"
#include "vault/vault_patterns.hpp"

namespace vantrel::ingest::vault {

struct LinkContext {
  std::optional<std::string> rel_type;  // the stretch's default type; none means LINKS_TO
  std::string folder;                   // the note's folder, vault-relative, "" at the root
  const VaultConfig* config = nullptr;
  std::optional<std::string> section;
};

// What link extraction appends to a note's record.
struct LinkOutput {
  LinkList links;
  std::vector<AttachmentRef> attachments;  // every occurrence
  UniqueTexts path_warnings;
  UniqueTexts type_warnings;
};

// Scans one stretch. `scan` is `source` with the link characters of code blanked (same length, same character
// boundaries): matches are found in `scan`, captured values read from `source`.
void extract_links(const LinkContext& context, const VaultPatterns& patterns, std::string_view scan,
                   std::string_view source, LinkOutput& out);

// Helpers the note parser shares.
// The path with empty and "." pieces dropped and each ".." removing the piece before it (none above the root).
std::string normalise_vault_path(std::string_view path);
std::string percent_decode_link(std::string_view text);
struct WikiParts {
  std::string page;
  std::optional<std::string> anchor;
  std::optional<std::string> alias;
};
WikiParts split_wikilink(std::string_view target, std::optional<std::string_view> alias);
std::string upper_snake_name(std::string_view label);
bool is_absolute_link_path(std::string_view text);
void check_link_path(UniqueTexts& warnings, std::string_view target, std::string_view folder);
// A text that is exactly one wiki link gives its page without trailing ".md"s (none when the page is empty).
std::optional<std::string> wikilink_line_target(const VaultPatterns& patterns, std::string_view text);
// The parts of a text that is one wiki link, or none.
std::optional<WikiParts> parse_wikilink_line(const VaultPatterns& patterns, std::string_view text);
// The targets of a value that is one wiki link, or a non-empty list of strings that each are one; else none.
std::optional<std::vector<std::string>> wikilink_targets(const VaultPatterns& patterns, const tessel::datatypes::Value& value);

}  // namespace vantrel::ingest::vault
