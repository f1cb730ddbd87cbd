/*
 * Finds angle brackets that belong to no markup and blanks them in a copy of the text. The main
 * loop stands outside markup at each step and jumps over a whole comment, tag or raw-text body at
 * once, so a bracket it meets itself is either the start of markup or stray.
 */
#include "parsers/html/html_text_guard.hpp"

#include <cstddef>
#include <vector>

#include "parsers/html/html_attributes.hpp"

namespace vantrel::ingest::html {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_byte(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':'; }

// The offset of the first `</name` at or after `at` (any case), or the text's length.
std::size_t raw_text_end(std::string_view text, std::size_t at, std::string_view name) {
  // The returned offset is that of the "<", so the caller's loop then reads the closing tag like
  // an ordinary one.
  for (std::size_t i = text.find("</", at); i != std::string_view::npos; i = text.find("</", i + 2)) {
    if (equals_ignoring_ascii_case(text.substr(i + 2, name.size()), name)) return i;
  }
  return text.size();
}

// The offset just past the `>` that ends the tag opening at `at`, passing over quoted attribute values; the
// text's length when the tag never ends.
std::size_t tag_end(std::string_view text, std::size_t at) {
  char quote = 0;
  // A quote opens a value only after an equals sign; in <p title=it's> the apostrophe is plain
  // text and the ">" still ends the tag.
  bool after_equals = false;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if ((c == '"' || c == '\'') && after_equals) {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
    // White space leaves the flag as it is, so title = "a>b" is still read as a quoted value and
    // its ">" does not end the tag.
    if (quote == 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') after_equals = c == '=';
  }
  return text.size();
}

}  // namespace

std::optional<std::string> guard_stray_angle_brackets(std::string_view text) {
  std::vector<std::size_t> stray;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '>') {
      stray.push_back(i++);
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text.substr(i, 4) == "<!--") {
      const std::size_t end = text.find("-->", i + 4);
      // An unclosed comment runs to the end of the text, and nothing after its opening counts as
      // stray.
      i = end == std::string_view::npos ? text.size() : end + 3;
    } else if (next == '!' || next == '?') {
      i = tag_end(text, i);
    } else if (is_ascii_letter(next) || (next == '/' && i + 2 < text.size() && is_ascii_letter(text[i + 2]))) {
      const bool closing = next == '/';
      const std::size_t name_start = i + (closing ? 2 : 1);
      std::size_t name_end = name_start;
      while (name_end < text.size() && is_name_byte(text[name_end])) ++name_end;
      const std::string_view name = text.substr(name_start, name_end - name_start);
      i = tag_end(text, i);
      // The bodies of script and style are passed over so that a comparison such as a > b in code
      // keeps its characters.
      if (!closing && (equals_ignoring_ascii_case(name, "script") || equals_ignoring_ascii_case(name, "style"))) {
        i = raw_text_end(text, i, name);
      }
    } else {
      // A "<" followed by neither a letter, "!", "?" nor "/" with a letter opens nothing: in "a <
      // b > c" offsets 2 and 6 are recorded.
      stray.push_back(i++);
    }
  }
  if (stray.empty()) return std::nullopt;
  std::string guarded(text);
  // One blank replaces one byte, which keeps the length and every offset equal to the original's;
  // the parser relies on this to read node text from the unguarded source.
  for (const std::size_t at : stray) guarded[at] = ' ';
  return guarded;
}

}  // namespace vantrel::ingest::html
