/*
 * Reads note files in parallel and turns each into a note with a title, properties and, on
 * request, its body. Front matter is split off and parsed first, since it can end the reading of a
 * file early and can supply the title. Without a title there, md4c parses the body for its first
 * heading, its callbacks sharing one `HeadingCapture` through the user pointer. Each task writes
 * only the outcome at its own index, and a sequential pass then gathers notes and skips, so both
 * lists keep the input order.
 */
#include "docs/note_reader.hpp"

#include <exception>

#include <md4c.h>

#include "docs/doc_file_read.hpp"
#include "docs/front_matter.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;

// State of one `md_parse` call. `text` collects the current heading and is cleared when the next
// one starts; `found` is set once and then kept.
struct HeadingCapture {
  int heading_depth = 0;  // > 0 while inside a heading block
  std::string text;
  std::optional<std::string> found;
};

int enter_block(MD_BLOCKTYPE type, void*, void* user) {
  auto* capture = static_cast<HeadingCapture*>(user);
  if (type == MD_BLOCK_H) {
    ++capture->heading_depth;
    capture->text.clear();
  }
  return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* user) {
  auto* capture = static_cast<HeadingCapture*>(user);
  if (type != MD_BLOCK_H) return 0;
  --capture->heading_depth;
  // The parser does not stop on every non-zero answer (a heading's end is not where it checks), so later
  // headings still arrive here: the first one with text is kept.
  if (capture->found) return 1;
  const std::string_view text = trim_unicode_space(capture->text);
  // A heading of white space alone does not count, and the search goes on to the next one.
  if (text.empty()) return 0;
  capture->found = std::string(text);
  return 1;  // the first heading with text is all the reader needs: stop parsing
}

// Spans need no handling: their text still reaches `text_callback`, so "# The *main* loop" gives
// "The main loop".
int span_edge(MD_SPANTYPE, void*, void*) { return 0; }

int text_callback(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  auto* capture = static_cast<HeadingCapture*>(user);
  if (capture->heading_depth == 0) return 0;
  // A heading underlined with "===" can run over several lines; the space keeps the words on both
  // sides of a break apart.
  if (type == MD_TEXT_SOFTBR || type == MD_TEXT_BR) {
    capture->text.push_back(' ');
  } else if (type != MD_TEXT_NULLCHAR) {
    capture->text.append(text, size);
  }
  return 0;
}

// A value of another kind counts as absent: `title: 2024` is an Int64, so the caller moves on to
// its next source. The pointer leads into `properties` and holds only until that vector is
// changed.
const std::string* non_empty_text(const std::vector<std::pair<std::string, Value>>& properties, std::string_view key) {
  for (const auto& [name, value] : properties) {
    if (name == key && value.is(ValueKind::String) && !value.as_string().empty()) return &value.as_string();
  }
  return nullptr;
}

bool sets_kg_skip(const std::vector<std::pair<std::string, Value>>& properties) {
  for (const auto& [name, value] : properties) {
    // Parsed front matter holds a key once, so the first hit decides. Only a Boolean true skips
    // the note; a quoted "true" is a String and does not.
    if (name == "kg_skip") return value.is(ValueKind::Boolean) && value.as_boolean();
  }
  return false;
}

// "a/b/Note.md" gives "Note".
std::string fallback_title(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

// One file: a note, a skip with its reason, or nothing (left out on purpose).
struct NoteOutcome {
  std::optional<VaultNote> note;
  std::optional<std::string> skip_reason;
};

NoteOutcome read_note(const NoteFileRef& file, const NoteOptions& options) {
  auto text = read_document_text(file.abs_path, kMaxDocumentBytes);
  if (!text) return {std::nullopt, std::move(text.error())};
  const FrontMatterSplit split = split_front_matter(*text);
  // Both fields stay empty, so the file appears neither among the notes nor among the skips. A
  // file that could not be read has already returned its reason above.
  if (!split.yaml && options.require_front_matter) return {};
  std::vector<std::pair<std::string, Value>> properties;
  if (split.yaml) {
    auto parsed = parse_front_matter(*split.yaml);
    if (!parsed) return {std::nullopt, std::move(parsed.error())};
    properties = std::move(*parsed);
  }
  // Tested before the title is chosen, so a note left out this way costs no markdown parse.
  if (sets_kg_skip(properties)) return {};
  VaultNote note;
  note.path = file.rel_path;
  if (const std::string* title = non_empty_text(properties, "title")) {
    note.title = *title;
  } else if (const std::string* name = non_empty_text(properties, "name")) {
    note.title = *name;
  } else if (auto heading = first_heading_text(split.body)) {
    note.title = std::move(*heading);
  } else {
    note.title = fallback_title(file.rel_path);
  }
  // This has to follow the title choice, which reads these entries. "name" stays a property even
  // when it supplied the title.
  std::erase_if(properties, [](const auto& entry) { return entry.first == "title" || entry.first == "type"; });
  note.properties = std::move(properties);
  // `split.body` is a view into the local `text`, so the note needs its own copy.
  if (options.keep_body) note.body = std::string(split.body);
  return {std::move(note), std::nullopt};
}

}  // namespace

// Modes 0 and 1 demand front matter and drop the body; every other value does the opposite.
NoteOptions note_options_for_mode(int mode) {
  NoteOptions options;
  options.require_front_matter = mode == 0 || mode == 1;
  options.keep_body = !(mode == 0 || mode == 1);
  return options;
}

std::optional<std::string> first_heading_text(std::string_view markdown) {
  HeadingCapture capture;
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB;
  parser.enter_block = enter_block;
  parser.leave_block = leave_block;
  parser.enter_span = span_edge;
  parser.leave_span = span_edge;
  parser.text = text_callback;
  // The return value says nothing useful here, since `leave_block` answers non-zero precisely when
  // a heading was found; `capture.found` carries the result and stays empty without one.
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &capture);
  return std::move(capture.found);
}

NoteReading read_vault_notes(std::span<const NoteFileRef> files, const NoteOptions& options) {
  // Sized before the tasks start, so no write moves the vector and the tasks need no lock.
  std::vector<NoteOutcome> outcomes(files.size());
  tessel::graph::parallel::for_each_index_parallel(files.size(), tessel::graph::parallel::available_parallelism(),
                                                   [&](std::size_t i) {
    // No exception may leave a pool thread: an allocation failure on one note costs that note alone.
    try {
      outcomes[i] = read_note(files[i], options);
    } catch (const std::exception& error) {
      outcomes[i] = NoteOutcome{std::nullopt, std::string("cannot be read: ") + error.what()};
    }
  });
  NoteReading reading;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (outcomes[i].note) reading.notes.push_back(std::move(*outcomes[i].note));
    if (outcomes[i].skip_reason) reading.skipped.push_back({files[i].rel_path, std::move(*outcomes[i].skip_reason)});
  }
  return reading;
}

}  // namespace vantrel::ingest::docs
