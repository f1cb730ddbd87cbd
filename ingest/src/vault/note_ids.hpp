#pragma once

#include <span>
#include <string>
#include <vector>

#include "vault/note_parser.hpp"

namespace vantrel::ingest::vault {

struct ResolvedNotes {
  std::vector<ParsedNote> notes;  // by id (byte order), equal ids in file order
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// Parses every file on the worker pool, orders the notes by id, repairs ids several notes share and gathers
// every note's messages prefixed with its path. A file that cannot be read is no note, and its reason is an
// error of the result: a vault build never loses a note without saying so.
ResolvedNotes resolve_vault_note_ids(std::span<const NoteFile> files, const VaultConfig& config,
                                     const VaultPatterns& patterns, unsigned threads);

}  // namespace vantrel::ingest::vault
