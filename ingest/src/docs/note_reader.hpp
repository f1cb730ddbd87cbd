#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace vantrel::ingest::docs {

// Options of the markdown note reader.
struct NoteOptions {
  bool require_front_matter = true;  // a note without front matter is left out
  bool keep_body = false;            // the note keeps the text after its front matter
};

// The reader's options for a reading mode (0, 1 or 2); modes 0 and 1 ask for front matter and drop bodies.
NoteOptions note_options_for_mode(int mode);

struct NoteFileRef {
  std::string rel_path;  // relative to the root, '/'-separated, with extension
  std::filesystem::path abs_path;
};

struct VaultNote {
  std::string path;  // the rel_path it was read from
  // The front-matter title, else its name, else the first heading with text, else the file name without ".md".
  std::string title;
  std::vector<std::pair<std::string, tessel::datatypes::Value>> properties;  // ascending by key, no title or type
  std::optional<std::string> body;
};

// A file the reader left out, with the reason in words.
struct NoteSkip {
  std::string path;
  std::string reason;
};

struct NoteReading {
  std::vector<VaultNote> notes;   // in the order of the files handed in
  std::vector<NoteSkip> skipped;  // likewise
};

// Reads every file as UTF-8, splits off and parses its front matter and finds its title, on the data-parallel
// pool. Files that cannot be read, exceed kMaxDocumentBytes, are not valid UTF-8 or whose front matter cannot be
// parsed are skipped with their reason; files whose front matter sets kg_skip to true, and (with
// require_front_matter) files without front matter, are left out silently. Never fails as a whole.
NoteReading read_vault_notes(std::span<const NoteFileRef> files, const NoteOptions& options);

// The text of the first markdown heading (ATX or setext) with non-empty text, as the markdown reader renders
// it; none without one.
std::optional<std::string> first_heading_text(std::string_view markdown);

}  // namespace vantrel::ingest::docs
