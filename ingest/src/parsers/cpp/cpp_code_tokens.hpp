#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::ingest::cpp {

// The bytes of C and C++ text as the blanking scans read them: a word is a run of letters, digits and
// underscores that begins with no digit; white space is a blank, a tab, a line or form feed or a carriage return.
inline constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) {
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return bytes;
}();
inline bool is_word_byte(char c) { return kWordBytes[static_cast<unsigned char>(c)]; }
inline bool is_word_start(char c) { return is_word_byte(c) && !(c >= '0' && c <= '9'); }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The rest of is_macro_name's test, for a word that begins with a capital letter or an underscore.
bool is_upper_snake_macro_name(std::string_view word);

// Whether a word is written as a macro's name: upper snake case with an underscore. Most words begin with a
// lower-case letter, which settles it.
inline bool is_macro_name(std::string_view word) {
  return !word.empty() && ((word.front() >= 'A' && word.front() <= 'Z') || word.front() == '_') &&
         is_upper_snake_macro_name(word);
}

inline std::size_t word_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_word_byte(text[at])) ++at;
  return at;
}

// The offset just past the literal that opens at `at` (a quote; a raw string when an `R` stands before it), or
// none when it is not terminated.
std::optional<std::size_t> literal_end(std::string_view text, std::size_t at);

inline bool opens_comment(std::string_view text, std::size_t at) {
  return text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*');
}

// The end of the comment opening at `at`: a line comment ends before its line feed, a block comment after its
// closing mark (or at the end of the text).
inline std::size_t comment_end(std::string_view text, std::size_t at) {
  const std::size_t end = text[at + 1] == '/' ? text.find('\n', at) : text.find("*/", at + 2);
  if (end == std::string_view::npos) return text.size();
  return text[at + 1] == '/' ? end : end + 2;
}

// The end of the directive opening at `at`: its first line feed not escaped by a backslash.
inline std::size_t directive_end(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != '\n') at += text[at] == '\\' ? 2 : 1;
  return at < text.size() ? at : text.size();
}

// Steps over what starts at `at` and is no code: white space, a comment, a directive at a line's start or a
// literal, keeping `line_start` (nothing but white space and comments since the last line feed). `at` itself
// when code starts there; none for a literal that is not terminated.
inline std::optional<std::size_t> skip_non_code(std::string_view text, std::size_t at, bool& line_start) {
  const char c = text[at];
  if (c == '\n') {
    line_start = true;
    return at + 1;
  }
  if (is_space(c)) return at + 1;
  if (opens_comment(text, at)) return comment_end(text, at);
  if (c == '#' && line_start) return directive_end(text, at);
  if (c == '"' || c == '\'') {
    line_start = false;
    return literal_end(text, at);
  }
  return at;
}

// A token of the text outside comments, literals and directives: a word or one punctuation byte (a digit is
// one too). Offsets fit 32 bits, as the grammar's own do.
struct CodeToken {
  std::uint32_t start;
  std::uint32_t end;
  // Nothing but white space, comments and directives since the last line feed before the token.
  bool line_start;
  // A word written as a macro's name (is_macro_name).
  bool macro_name;
  // What lies between the previous token and this one besides white space and comments: whether a literal
  // does, and whether the last literal or directive there is a directive.
  bool literal_before;
  bool directive_last;
};

// The code tokens of a text, read once for every blanking scan. The reading stops at a literal that is not
// terminated, as the scans do: what follows it is no longer told apart from the literal.
struct CodeTokens {
  std::vector<CodeToken> tokens;
  std::vector<std::size_t> macro_names;      // the indices of the tokens that are macro names, in order
  std::vector<std::size_t> record_keywords;  // the indices of the `class` and `struct` words, in order
  // Each directive as a byte range [start, end) from its `#` to the line feed that ends it, in order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> directives;

  std::string_view text(std::string_view source, std::size_t t) const {
    return source.substr(tokens[t].start, tokens[t].end - tokens[t].start);
  }
  // The index of the first token that starts at or after `offset`.
  std::size_t first_at(std::size_t offset) const;
  // The same from token `t` on, for a scan going on where a span it found ends (a few tokens on).
  std::size_t next_at(std::size_t t, std::size_t offset) const {
    while (t < tokens.size() && tokens[t].start < offset) ++t;
    return t;
  }
};

CodeTokens code_tokens(std::string_view text);

}  // namespace vantrel::ingest::cpp
