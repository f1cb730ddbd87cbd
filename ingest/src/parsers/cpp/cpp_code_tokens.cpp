/*
 * Splits C or C++ text into tokens in one pass from left to right, without a syntax tree. Words
 * and single punctuation bytes become tokens, while blanks, comments, literals and line-leading
 * directives do not; a literal or directive instead leaves a flag on the token after it. The lists
 * of macro names and record keywords hold indexes into the token list, whereas directives are kept
 * as byte ranges. Tokens come out ordered by start, which `first_at` relies on.
 */
#include "parsers/cpp/cpp_code_tokens.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::cpp {

// The underscore is required, so `API` alone does not pass.
bool is_upper_snake_macro_name(std::string_view word) {
  return word.find('_') != std::string_view::npos && is_upper_snake_identifier(word);
}

// `text[at]` must be the opening quote. The result is the offset just past the closing quote, or
// none when the literal is never closed.
std::optional<std::size_t> literal_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  if (quote == '"' && at > 0 && text[at - 1] == 'R') {
    const std::size_t open = text.find('(', at + 1);
    const std::size_t next_quote = text.find('"', at + 1);
    if (open != std::string_view::npos && open < next_quote) {
      // A raw string ends only at its own delimiter: `R"x(a"b)x"` is closed by `)x"`, and the
      // quote after `a` is passed over.
      std::string closing = ")";
      closing.append(text.substr(at + 1, open - at - 1)).push_back('"');
      const std::size_t close = text.find(closing, open + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return close + closing.size();
    }
  }
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // The escaped byte is skipped, so the middle quote of `'\''` does not close the literal.
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return std::nullopt;
}

// The index of the first token starting at or after `offset`, or the token count when there is
// none. With starts 0, 4 and 9, offset 4 gives 1 and offset 5 gives 2.
std::size_t CodeTokens::first_at(std::size_t offset) const {
  return static_cast<std::size_t>(
      std::ranges::lower_bound(tokens, offset, {}, [](const CodeToken& token) { return std::size_t{token.start}; }) -
      tokens.begin());
}

CodeTokens code_tokens(std::string_view text) {
  // Offsets are stored in 32 bits, and this check keeps the casts below from cutting them.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::logic_error("internal error: a C or C++ text over 4 GiB reached the code tokens");
  }
  CodeTokens scan;
  scan.tokens.reserve(text.size() / 2);  // code holds about one token in two bytes: the list is seldom moved
  // What the next token records of what stands before it (see CodeToken).
  bool line_start = true;
  bool literal_before = false;
  bool directive_last = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // Blanks, line feeds, words and punctuation are most of a text: each is told by its first byte.
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      do ++i;  // indentation comes in runs
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t'));
      continue;
    }
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    // Punctuation is one byte per token, so `->` gives two.
    std::size_t end = i + 1;
    bool macro_name = false;
    if (is_word_start(c)) {
      end = word_end(text, i);
      const std::string_view word(text.data() + i, end - i);
      macro_name = is_macro_name(word);
      // The token is pushed further down, so the current size is the index it will get.
      if (macro_name) scan.macro_names.push_back(scan.tokens.size());
      if ((c == 'c' && word == "class") || (c == 's' && word == "struct")) {
        scan.record_keywords.push_back(scan.tokens.size());
      }
    } else if (c == '"' || c == '\'') {
      const std::optional<std::size_t> after = literal_end(text, i);
      if (!after) break;  // what follows is no longer told apart from the literal
      i = *after;
      line_start = false;
      literal_before = true;
      directive_last = false;
      continue;
    } else if (c == '/' && opens_comment(text, i)) {
      // `line_start` is left as it is, so a `#` after a leading block comment still opens a
      // directive.
      i = comment_end(text, i);  // a line comment's line feed is read above
      continue;
    } else if (c == '#' && line_start) {
      end = directive_end(text, i);
      scan.directives.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end));
      // `literal_before` is kept, so a token after a literal and then a directive carries both
      // flags; a literal after a directive clears `directive_last`.
      directive_last = true;
      i = end;
      continue;
    } else if (is_space(c)) {
      ++i;
      continue;
    }
    scan.tokens.push_back(CodeToken{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end), line_start,
                                    macro_name, literal_before, directive_last});
    // The flags describe only the gap before one token, so they are cleared once it is stored.
    line_start = literal_before = directive_last = false;
    i = end;
  }
  return scan;
}

}  // namespace vantrel::ingest::cpp
