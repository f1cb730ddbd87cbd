#include "parsers/cpp/cpp_export_macros.hpp"

#include <stdexcept>

#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::cpp {
namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::size_t word_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_word_byte(text[at])) ++at;
  return at;
}

// The offset just past the literal that opens at `at` (a quote), or none when it is not terminated.
std::optional<std::size_t> literal_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  if (quote == '"' && at > 0 && text[at - 1] == 'R') {
    const std::size_t open = text.find('(', at + 1);
    const std::size_t next_quote = text.find('"', at + 1);
    if (open != std::string_view::npos && open < next_quote) {
      std::string closing = ")";
      closing.append(text.substr(at + 1, open - at - 1)).push_back('"');
      const std::size_t close = text.find(closing, open + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return close + closing.size();
    }
  }
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return std::nullopt;
}

// The end of an attribute specifier whose identifier starts at `at`: after the identifier, or after the
// parenthesis balancing the one that follows it.
std::size_t attribute_end(std::string_view text, std::size_t at) {
  const std::size_t name_end = word_end(text, at);
  std::size_t i = name_end;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i >= text.size() || text[i] != '(') return name_end;
  std::size_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::optional<std::size_t> end = literal_end(text, i);
      if (!end) return text.size();
      i = *end;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

bool starts_attribute(std::string_view rest) {
  return rest.starts_with("__declspec") || rest.starts_with("__attribute__") || rest.starts_with("alignas");
}

// Collects the spans after a `class` or `struct` keyword ending at `at`; returns where the main scan goes on.
std::size_t spans_after_keyword(std::string_view text, std::size_t at, std::vector<ByteSpan>& spans) {
  std::optional<ByteSpan> pending;
  for (;;) {
    at = skip_ws_and_comments(text, at);
    if (at >= text.size()) break;
    if (starts_attribute(text.substr(at))) {
      if (pending) spans.push_back(*pending);
      pending.reset();
      const std::size_t end = attribute_end(text, at);
      spans.emplace_back(at, end);
      at = end;
      continue;
    }
    if (!is_word_start(text[at])) break;
    const std::size_t end = word_end(text, at);
    const std::string_view word = text.substr(at, end - at);
    if (word == "final" || word == "override") break;
    if (pending) spans.push_back(*pending);
    pending.reset();
    if (!is_upper_snake_identifier(word)) break;
    pending = ByteSpan{at, end};
    at = end;
  }
  // The last upper-snake word before a stop is the type's own name and stays.
  return at;
}

bool keyword_at(std::string_view text, std::size_t at, std::string_view keyword) {
  if (text.substr(at, keyword.size()) != keyword) return false;
  const std::size_t after = at + keyword.size();
  return after < text.size() && !is_word_byte(text[after]);
}

}  // namespace

std::size_t skip_ws_and_comments(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (is_space(text[at])) {
      ++at;
    } else if (text.substr(at, 2) == "//") {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end;
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return at;
}

std::vector<ByteSpan> export_macro_spans(std::string_view text) {
  std::vector<ByteSpan> spans;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::optional<std::size_t> end = literal_end(text, i);
      if (!end) break;
      i = *end;
    } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      i = skip_ws_and_comments(text, i);
    } else if ((i == 0 || !is_word_byte(text[i - 1])) && (keyword_at(text, i, "class") || keyword_at(text, i, "struct"))) {
      const std::size_t after = i + (text[i] == 'c' ? 5 : 6);
      const std::size_t resume = spans_after_keyword(text, after, spans);
      i = resume > after ? resume : after;
    } else {
      ++i;
    }
  }
  return spans;
}

std::vector<ByteSpan> standalone_macro_spans(std::string_view text) {
  std::vector<ByteSpan> spans;
  std::size_t depth = 0;
  bool line_start = true;  // nothing but white space and comments since the last line feed
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      line_start = true;
      ++i;
    } else if (is_space(c)) {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      // A comment ends at its line feed or its closing mark; a line comment's line feed is read above.
      if (text[i + 1] == '/') {
        const std::size_t end = text.find('\n', i);
        i = end == std::string_view::npos ? text.size() : end;
      } else {
        const std::size_t end = text.find("*/", i + 2);
        i = end == std::string_view::npos ? text.size() : end + 2;
      }
    } else if (c == '#' && line_start) {
      // A directive runs to the first line feed not escaped by a backslash.
      while (i < text.size() && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    } else if (c == '"' || c == '\'') {
      const std::optional<std::size_t> end = literal_end(text, i);
      if (!end) break;
      i = *end;
      line_start = false;
    } else if (is_word_start(c)) {
      const std::size_t end = word_end(text, i);
      const std::string_view word = text.substr(i, end - i);
      if (line_start && depth == 0 && word.find('_') != std::string_view::npos && is_upper_snake_identifier(word)) {
        std::size_t after = end;
        while (after < text.size() && text[after] != '\n' && is_space(text[after])) ++after;
        if (text.substr(after, 2) == "//") after = text.find('\n', after);
        if (after == std::string_view::npos || after >= text.size() || text[after] == '\n') {
          spans.emplace_back(i, end);
        }
      }
      i = end;
      line_start = false;
    } else {
      if (c == '{') ++depth;
      if (c == '}' && depth > 0) --depth;
      ++i;
      line_start = false;
    }
  }
  return spans;
}

std::optional<std::string> blank_export_macros(std::string_view text) {
  std::vector<ByteSpan> spans = export_macro_spans(text);
  const std::vector<ByteSpan> standalone = standalone_macro_spans(text);
  spans.insert(spans.end(), standalone.begin(), standalone.end());
  if (spans.empty()) return std::nullopt;
  std::string blanked(text);
  for (const auto& [start, end] : spans) {
    if (start > end || end > blanked.size()) {
      throw std::logic_error("internal error: export macro span lies outside its source");
    }
    for (std::size_t i = start; i < end; ++i) {
      if (blanked[i] != '\n') blanked[i] = ' ';
    }
  }
  return blanked;
}

}  // namespace vantrel::ingest::cpp
