#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/block_structure.hpp"
#include "vault/note_link.hpp"
#include "vault/note_parser.hpp"
#include "vault/vault_config.hpp"
#include "vault/vault_patterns.hpp"

// Build instructions a note carries in HTML comments of its body, `<!-- tessel key: value -->`: a property, typed
// links, or `heading`, which promotes the line after it to a heading. A comment that is not of this form is left
// alone and nothing is said about it.
namespace vantrel::ingest::vault {

struct NoteDirective {
  std::string key;                   // possibly empty: `<!-- tessel -->`
  std::optional<std::string> value;  // trimmed; present, maybe empty, when the comment holds a ':'
  std::size_t start = 0;             // the comment block's bytes in the body
  std::size_t end = 0;
  std::size_t block = 0;  // the comment block's index in the block structure
};

// The directives among the HTML blocks, in block order; their spans join the ranges that link and tag scanning
// leave out.
std::vector<NoteDirective> recognise_note_directives(std::string_view body, BlockStructure& structure);

// Applies the `heading` directives: the first line of the paragraph after each becomes a heading one level under
// the heading before it. What cannot be promoted is a warning of the structure.
void promote_heading_directives(std::string_view body, const std::vector<NoteDirective>& directives,
                                BlockStructure& structure);

// Applies the other directives to the note, after its links are extracted: wiki-link values become links of the
// relationship the key names, any other value a property (a later statement of a key wins, with a warning).
void apply_note_directives(const std::vector<NoteDirective>& directives, const VaultConfig& config,
                           const VaultPatterns& patterns, std::string_view folder, ParsedNote& note, LinkList& links);

}  // namespace vantrel::ingest::vault
