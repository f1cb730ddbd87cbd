#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "vault/block_structure.hpp"
#include "vault/note_link.hpp"
#include "vault/vault_constructs.hpp"
#include "vault/vault_config.hpp"
#include "vault/vault_patterns.hpp"

namespace vantrel::ingest::vault {

struct NoteFile {
  std::string rel_path;  // vault-relative, '/'-separated, with its extension
  std::filesystem::path abs_path;
};

// A tag that a tag_labels rule claims: the rule's key, the tag after the rule's prefix (as written, never empty)
// and, for a tag written in the body, the id of the innermost construct whose span holds its '#'.
struct TagMatch {
  std::string pattern;
  std::string rest;
  std::optional<std::string> construct;
};

struct ParsedNote {
  std::string id;
  std::string path;
  std::string label;
  std::string title;
  std::vector<std::pair<std::string, tessel::datatypes::Value>> properties;  // ascending by key
  std::vector<NoteLink> links;
  std::vector<std::string> inline_tags;
  std::vector<TagMatch> tag_matches;
  std::vector<std::string> hub_link_keys;
  std::vector<AttachmentRef> attachment_refs;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> headings;  // the titles of the note's headings, in document order
  std::optional<std::string> body;
  VaultConstructs constructs;  // empty unless the configuration declares structure rules
  // The links that wiki-link-valued properties of the constructs state, each with its construct's key.
  std::vector<std::pair<std::string, NoteLink>> construct_links;
  // The front-matter values the structure rules copy onto every construct, by name, as the note states them.
  std::vector<std::pair<std::string, tessel::datatypes::Value>> inherited;
};

// The file is not a note of this vault (no front matter where one is required, or kg_skip: true).
struct NoNote {};

// One note file: its record, "no note", or the text "reading {path}: {reason}" when it cannot be read.
using NoteResult = std::variant<ParsedNote, NoNote, std::string>;

NoteResult parse_note(const NoteFile& file, const VaultConfig& config, const VaultPatterns& patterns);

// The same parse over text already read (the file's bytes must be valid UTF-8).
NoteResult parse_note_text(const NoteFile& file, std::string_view text, const VaultConfig& config,
                           const VaultPatterns& patterns);

// The text of a front-matter value: integers in decimal, floats in their shortest form without exponent (a
// whole number without fraction), strings unchanged, booleans as words, anything else in its debug form.
std::string front_matter_text(const tessel::datatypes::Value& value);

// A string that reads as a date (YYYY-MM-DD) or a date and time becomes that value; anything else is returned
// as it is.
tessel::datatypes::Value coerce_date_value(const tessel::datatypes::Value& value);

// The key of the tag_labels rule whose prefix the tag starts with (each character compared by its lower case)
// and the non-empty rest of the tag after it; the longest prefix wins, later keys winning ties.
std::optional<std::pair<std::string, std::string>> match_tag_label(const std::map<std::string, TagLabelRule>& table,
                                                                   std::string_view tag);

}  // namespace vantrel::ingest::vault
