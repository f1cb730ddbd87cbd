#include "parsers/cpp/cpp_export_macros.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "hashing/flat_hash.hpp"
#include "parsers/shared/conditional_branches.hpp"
#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::cpp {
namespace {

// Every scan below steps through each word byte by byte: a table answers in one load.
constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) {
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return bytes;
}();
bool is_word_byte(char c) { return kWordBytes[static_cast<unsigned char>(c)]; }
bool is_word_start(char c) { return is_word_byte(c) && !(c >= '0' && c <= '9'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Whether a word is written as a macro's name: upper snake case with an underscore. Most words begin with a
// lower-case letter, which settles it.
bool is_macro_name(std::string_view word) {
  if (word.empty() || !((word.front() >= 'A' && word.front() <= 'Z') || word.front() == '_')) return false;
  return word.find('_') != std::string_view::npos && is_upper_snake_identifier(word);
}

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

// Whether the word just before `at`, past white space, is `typedef`.
bool follows_typedef(std::string_view text, std::size_t at) {
  while (at > 0 && is_space(text[at - 1])) --at;
  constexpr std::string_view kTypedef = "typedef";
  return at >= kTypedef.size() && text.substr(at - kTypedef.size(), kTypedef.size()) == kTypedef &&
         (at == kTypedef.size() || !is_word_byte(text[at - kTypedef.size() - 1]));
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
    } else if ((c == 'c' || c == 's') && (i == 0 || !is_word_byte(text[i - 1])) &&
               (keyword_at(text, i, "class") || keyword_at(text, i, "struct"))) {
      const std::size_t after = i + (text[i] == 'c' ? 5 : 6);
      const std::size_t found = spans.size();
      const std::size_t resume = spans_after_keyword(text, after, spans);
      // `typedef struct _TAG ALIAS;` names a type and its alias; only a definition carries export macros.
      if (follows_typedef(text, i)) {
        const std::size_t end = text.find_first_of("{;", resume);
        if (end == std::string_view::npos || text[end] == ';') spans.resize(found);
      }
      i = resume > after ? resume : after;
    } else if (is_word_start(c) && (i == 0 || !is_word_byte(text[i - 1]))) {
      i = word_end(text, i);  // no keyword, literal or comment starts inside a word
    } else {
      ++i;
    }
  }
  return spans;
}

namespace {

bool opens_comment(std::string_view text, std::size_t at) {
  return text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*');
}

// The end of the comment opening at `at`: a line comment ends before its line feed, a block comment after its
// closing mark (or at the end of the text).
std::size_t comment_end(std::string_view text, std::size_t at) {
  const std::size_t end = text[at + 1] == '/' ? text.find('\n', at) : text.find("*/", at + 2);
  if (end == std::string_view::npos) return text.size();
  return text[at + 1] == '/' ? end : end + 2;
}

// The end of the directive opening at `at`: its first line feed not escaped by a backslash.
std::size_t directive_end(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != '\n') at += text[at] == '\\' ? 2 : 1;
  return std::min(at, text.size());
}

// Steps over what starts at `at` and is no code: white space, a comment, a directive at a line's start or a
// literal, keeping `line_start` (nothing but white space and comments since the last line feed). `at` itself
// when code starts there; none for a literal that is not terminated.
std::optional<std::size_t> skip_non_code(std::string_view text, std::size_t at, bool& line_start) {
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

// Where the scan after a macro statement's line stops: the first '(', ';' or '{' outside comments, literals and
// directives, or the end of the text (as 0).
char first_opening_after(std::string_view text, std::size_t at) {
  bool line_start = true;  // `at` is a line's end
  while (at < text.size()) {
    const std::optional<std::size_t> next = skip_non_code(text, at, line_start);
    if (!next) return 0;
    if (*next != at) {
      at = *next;
      continue;
    }
    const char c = text[at];
    if (c == '(' || c == ';' || c == '{') return c;
    ++at;
    line_start = false;
  }
  return 0;
}

// The first offset at or after `at`, a line's end, that holds code: past white space, comments and directives;
// the text's length when no code follows.
std::size_t first_code_after(std::string_view text, std::size_t at) {
  bool line_start = true;
  while (at < text.size()) {
    const std::optional<std::size_t> next = skip_non_code(text, at, line_start);
    if (!next || *next == at) return next ? at : text.size();
    at = *next;
  }
  return text.size();
}

// The end of the line holding `at` when nothing but white space and a comment follows `at` on it.
std::optional<std::size_t> rest_of_line_empty(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != '\n' && is_space(text[at])) ++at;
  if (text.substr(at, 2) == "//") at = text.find('\n', at);
  if (at == std::string_view::npos || at >= text.size()) return text.size();
  if (text[at] == '\n') return at;
  return std::nullopt;
}

// A call of the name at `at` (ending at `name_end`) whose balanced arguments end its line: where they close, and
// the line's end.
struct CallLine {
  std::size_t close;
  std::size_t line_end;
};
std::optional<CallLine> call_alone_on_its_line(std::string_view text, std::size_t at, std::size_t name_end) {
  std::size_t open = name_end;
  while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) ++open;
  if (open >= text.size() || text[open] != '(') return std::nullopt;
  const std::size_t close = attribute_end(text, at);
  if (close <= open || text[close - 1] != ')') return std::nullopt;
  const std::optional<std::size_t> line_end = rest_of_line_empty(text, close);
  if (!line_end) return std::nullopt;
  return CallLine{close, *line_end};
}

}  // namespace

std::vector<ByteSpan> standalone_macro_spans(std::string_view text) {
  std::vector<ByteSpan> spans;
  std::size_t depth = 0;
  // For each open brace, what it opens: the body of a struct, union or class, where a macro alone on its line
  // stands for members (`STRUCT_FIELDS`, `Q_OBJECT`); a namespace's, where lines read as at file scope; or any
  // other, where it may be a line of an expression or an enumerator and stays.
  enum class Body : std::uint8_t { other, record, space };
  std::vector<Body> bodies;
  bool record_head = false;  // `struct`, `union` or `class` read since the last `;`, brace, `(` or `=`
  bool namespace_head = false;  // `namespace` read since then
  bool enum_head = false;    // `enum` read since then: `enum class` opens an enumerator list
  bool line_start = true;  // nothing but white space and comments since the last line feed
  // The last thing read outside comments ends a declaration: the start of the text, a directive, `;`, `}` or a
  // macro statement blanked before. Only then may a line be a macro statement rather than a definition's head.
  bool after_declaration = true;
  // Inside a block: whether the last thing read ends or opens a statement (`;`, a brace, a directive), and
  // whether it was a closing brace.
  bool after_statement = true;
  bool after_block = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      line_start = true;
      ++i;
    } else if (is_space(c)) {
      ++i;
    } else if (opens_comment(text, i)) {
      i = comment_end(text, i);  // a line comment's line feed is read above
    } else if (c == '#' && line_start) {
      i = directive_end(text, i);
      after_declaration = true;
      after_statement = true;
    } else if (c == '"' || c == '\'') {
      const std::optional<std::size_t> end = literal_end(text, i);
      if (!end) break;
      i = *end;
      line_start = false;
      after_declaration = false;
      after_statement = after_block = false;
    } else if (is_word_start(c)) {
      const std::size_t end = word_end(text, i);
      const std::string_view word = text.substr(i, end - i);
      if (word == "__attribute__" || word == "__attribute") {
        // A GNU attribute (`int x __attribute__ ((unused)) = 0;`) says nothing the records keep, and the
        // grammar reads it in few of the places C allows it: after a declarator it loses the whole definition.
        std::size_t open = end;
        while (open < text.size() && is_space(text[open])) ++open;
        const std::size_t close = open < text.size() && text[open] == '(' ? attribute_end(text, i) : end;
        if (close > open && text[close - 1] == ')') {
          spans.emplace_back(i, close);
          i = close;
          line_start = false;
          continue;
        }
      }
      if (word == "struct" || word == "union" || word == "class") record_head = true;
      if (word == "enum") enum_head = true;
      if (word == "namespace") namespace_head = true;
      const bool in_record_body = !bodies.empty() && bodies.back() == Body::record;
      const bool statement_start = line_start && (depth == 0 || bodies.back() == Body::space);
      const bool member_start = line_start && in_record_body;
      const bool block_statement_start =
          line_start && depth > 0 && !in_record_body && bodies.back() != Body::space && after_statement;
      const bool closes_block = after_block;
      line_start = false;
      const bool may_be_statement = statement_start && after_declaration;
      after_declaration = false;
      after_statement = after_block = false;
      const bool macro_name = is_macro_name(word);
      if ((statement_start || member_start) && macro_name) {
        if (rest_of_line_empty(text, end)) {
          spans.emplace_back(i, end);
          after_declaration = true;
          i = end;
          continue;
        }
      }
      if (block_statement_start && macro_name) {
        // Macros that stand for `try` before a block and for its handlers after it, so that a build without
        // exceptions leaves a plain block (`LIB_TRY { ... } LIB_CATCH_ALL`). Read as written, the first is a
        // type whose initializer is the block, and the error after it runs to the end of the file.
        const std::size_t next = skip_ws_and_comments(text, end);
        if ((next < text.size() && text[next] == '{') || (closes_block && rest_of_line_empty(text, end))) {
          spans.emplace_back(i, end);
          after_statement = true;
          after_block = closes_block;
          i = end;
          continue;
        }
      }
      if ((member_start || block_statement_start) && macro_name) {
        // A function-like macro called alone on its line without a semicolon in a class body or a block
        // (`LIB_WARNINGS_PUSH_(4180)`, `LIB_COND_POP_()`): a member or a statement can begin only with a name
        // or end the body next, where an operator or a parenthesis would continue what the call began. Read as
        // written, the grammar takes the call for a declaration's head and loses the body's rest.
        if (const std::optional<CallLine> call = call_alone_on_its_line(text, i, end)) {
          const std::size_t next = first_code_after(text, call->line_end);
          if (next < text.size() && (is_word_start(text[next]) || text[next] == '}')) {
            spans.emplace_back(i, call->close);
            after_statement = true;
            i = call->close;
            continue;
          }
        }
      }
      if (may_be_statement) {
        // A function-like macro called as a statement at file scope, without a semicolon (`weak_alias (f, g)`,
        // `libc_hidden_def (f)`, `IMPL (name, 1)`): alone on its line, after the end of a declaration, and
        // followed by a declaration whose first opening is a parenthesis. Read as written, the grammar joins it
        // to the declaration below and names that by the macro. A definition's own head is followed by its
        // body (`{`) or by old-style parameter declarations (`;`) first, and stays.
        // An upper-snake one with its semicolon (`LIB_DEFAULT_FOR_(unsigned char, 0);`) defines what its
        // arguments name: read as a declaration, a type among them breaks it, and the error takes the
        // declarations after it.
        if (macro_name) {
          std::size_t open = end;
          while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) ++open;
          const std::size_t close = open < text.size() && text[open] == '(' ? attribute_end(text, i) : open;
          std::size_t semicolon = close;
          while (semicolon < text.size() && (text[semicolon] == ' ' || text[semicolon] == '\t')) ++semicolon;
          if (close > open && text[close - 1] == ')' && semicolon < text.size() && text[semicolon] == ';' &&
              rest_of_line_empty(text, semicolon + 1)) {
            spans.emplace_back(i, semicolon + 1);
            after_declaration = true;
            i = semicolon + 1;
            continue;
          }
        }
        if (const std::optional<CallLine> call = call_alone_on_its_line(text, i, end)) {
          // An upper-snake one (`LIB_PRAGMA(diagnostic push)`) is no definition's head either when a word
          // follows it rather than a body.
          const char next = first_opening_after(text, call->line_end);
          const std::size_t code = first_code_after(text, call->line_end);
          const bool word_follows = macro_name && code < text.size() && is_word_start(text[code]);
          if (next == '(' || next == 0 || word_follows) {
            spans.emplace_back(i, call->close);
            after_declaration = true;
            i = call->close;
            continue;
          }
        }
      }
      i = end;
    } else {
      if (c == '{') {
        ++depth;
        bodies.push_back(record_head && !enum_head ? Body::record : namespace_head ? Body::space : Body::other);
      }
      if (c == '}' && depth > 0) {
        --depth;
        bodies.pop_back();
      }
      // A namespace's opening brace ends a declaration as the start of the text does.
      after_declaration = c == ';' || c == '}' || (c == '{' && bodies.back() == Body::space);
      if (c == ';' || c == '{' || c == '}' || c == '(' || c == '=') record_head = enum_head = namespace_head = false;
      after_statement = c == ';' || c == '{' || c == '}';
      after_block = c == '}';
      ++i;
      line_start = false;
    }
  }
  return spans;
}

namespace {

// A token of the text outside comments, literals and directives: a word or one punctuation byte.
struct Token {
  std::size_t start;
  std::size_t end;
};

std::vector<Token> code_tokens(std::string_view text) {
  std::vector<Token> tokens;
  tokens.reserve(text.size() / 4);  // about what code holds, so that the list is seldom moved as it grows
  bool line_start = true;
  std::size_t i = 0;
  while (i < text.size()) {
    // Blanks and words are most of a text, and neither is a comment, a directive or a literal: they are read
    // here without asking skip_non_code.
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (is_word_start(c)) {
      const std::size_t end = word_end(text, i);
      tokens.push_back(Token{i, end});
      i = end;
      line_start = false;
      continue;
    }
    const std::optional<std::size_t> next = skip_non_code(text, i, line_start);
    if (!next) break;
    if (*next != i) {
      i = *next;
      continue;
    }
    const std::size_t end = i + 1;
    tokens.push_back(Token{i, end});
    i = end;
    line_start = false;
  }
  return tokens;
}

// Words that begin a declaration and follow no type or value: a name written just before one of them can only
// be a macro standing for specifiers or attributes (`FMT_CONSTEXPR void`, `LIB_API auto`, `LIB_INLINE static`).
bool declaration_keyword(std::string_view word) {
  static constexpr std::array<std::string_view, 31> kKeywords = {
      "void",     "auto",      "bool",      "char",      "wchar_t",  "char8_t",      "char16_t", "char32_t",
      "int",      "unsigned",  "signed",    "long",      "short",    "float",        "double",   "inline",
      "static",   "constexpr", "consteval", "constinit", "explicit", "virtual",      "friend",   "extern",
      "template", "typename",  "struct",    "class",     "union",    "thread_local", "enum"};
  return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

// specifier_macro_spans over the code tokens of `text`.
std::vector<ByteSpan> specifier_spans_of(std::string_view text, const std::vector<Token>& tokens) {
  const auto word = [&](std::size_t t) { return text.substr(tokens[t].start, tokens[t].end - tokens[t].start); };
  // Every round below asks this of every token: each token's answer is found once, and the rounds visit the
  // macro names alone (a few in a hundred tokens), in order.
  std::vector<bool> macro_names(tokens.size());
  std::vector<std::size_t> macro_tokens;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const char first = text[tokens[t].start];
    if (!((first >= 'A' && first <= 'Z') || first == '_')) continue;  // most tokens: no macro's name starts so
    if (is_macro_name(word(t))) {
      macro_names[t] = true;
      macro_tokens.push_back(t);
    }
  }
  const auto is_macro_token = [&](std::size_t t) { return static_cast<bool>(macro_names[t]); };
  // The token after a balanced parenthesized list that opens at token `t`, or none when it is not balanced.
  const auto after_arguments = [&](std::size_t t) -> std::optional<std::size_t> {
    std::size_t depth = 0;
    for (std::size_t u = t; u < tokens.size(); ++u) {
      const char c = text[tokens[u].start];
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return u + 1;
      if (c == ';' || c == '{' || c == '}') return std::nullopt;
    }
    return std::nullopt;
  };
  // Whether token `t` begins a declaration: a keyword of the list above, a destructor's `~`, or a macro name
  // already known to stand for specifiers.
  hashing::FlatHashSet<std::string_view> names;
  const auto known = [&](std::string_view w) { return names.contains(w); };
  const auto declaration_follows = [&](std::size_t t) {
    if (t >= tokens.size()) return false;
    const std::string_view w = word(t);
    return w == "~" || declaration_keyword(w) || (is_macro_token(t) && known(w));
  };
  // A qualified name follows (`LIB_INLINE std::string f()`, `void LIB_INLINE pool::post()`): a macro before it
  // stands for specifiers, since a type or a value written there would leave the name without a declarator
  // or operator before it. Read as a type, the macro makes the name's first scope the function's owner.
  const auto qualified_name_follows = [&](std::size_t t) {
    return t + 2 < tokens.size() && is_word_start(text[tokens[t].start]) && text[tokens[t + 1].start] == ':' &&
           text[tokens[t + 2].start] == ':' && tokens[t + 1].end == tokens[t + 2].start;
  };
  // A type's name and then a declarator's follow (`GTEST_API_ Cardinality AtLeast(int n);`, `LIB_API Result*
  // make();`): two names in a row leave the macro no place as a type or a value, so it stands for specifiers.
  // Read as a type, it makes the function a member of the type's class. Where either name is written in
  // capitals, as macros are (`ZPOS64_T ZCALLBACK f(`), the first macro may be the type.
  const auto typed_declarator_follows = [&](std::size_t t) {
    if (t >= tokens.size() || !is_word_start(text[tokens[t].start]) || declaration_keyword(word(t)) ||
        is_upper_snake_identifier(word(t))) {
      return false;
    }
    std::size_t u = t + 1;
    while (u < tokens.size() && (text[tokens[u].start] == '*' || text[tokens[u].start] == '&')) ++u;
    return u + 1 < tokens.size() && is_word_start(text[tokens[u].start]) && !declaration_keyword(word(u)) &&
           !is_upper_snake_identifier(word(u)) && text[tokens[u + 1].start] == '(';
  };
  // The names the file declares classes by (`class list`, `struct typed_node`): such a name followed by `(` just
  // after a macro is a constructor's head (`LIB_CONSTEXPR typed_node(const Arg& arg)`), so the macro stands for
  // specifiers there too. Read as a type, it turns the constructor into a variable and its initializer list
  // into an error that swallows the rest of the class.
  std::vector<std::string_view> class_names;
  for (std::size_t t = 0; t + 1 < tokens.size(); ++t) {
    const std::string_view w = word(t);
    if ((w == "class" || w == "struct") && is_word_start(text[tokens[t + 1].start])) class_names.push_back(word(t + 1));
  }
  const auto constructor_follows = [&](std::size_t t) {
    return t + 1 < tokens.size() && text[tokens[t + 1].start] == '(' &&
           std::find(class_names.begin(), class_names.end(), word(t)) != class_names.end();
  };
  // Object-like uses name the macro for the whole file; a chain (`LIB_NORETURN LIB_API void`) is read from its
  // end, and names learnt late are applied by another round.
  // What follows a use other than a known macro name does not change from round to round: it is asked once.
  std::vector<bool> names_by_what_follows(macro_tokens.size());
  for (std::size_t m = 0; m < macro_tokens.size(); ++m) {
    const std::size_t t = macro_tokens[m];
    names_by_what_follows[m] = constructor_follows(t + 1) || qualified_name_follows(t + 1) ||
                               typed_declarator_follows(t + 1);
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t m = macro_tokens.size(); m-- > 0;) {
      const std::size_t t = macro_tokens[m];
      if (known(word(t))) continue;
      if (declaration_follows(t + 1) || names_by_what_follows[m]) {
        names.insert(word(t));
        grew = true;
      }
    }
  }
  std::vector<ByteSpan> spans;
  std::size_t past = 0;  // the first token the spans below have not passed over
  for (const std::size_t t : macro_tokens) {
    if (t < past) continue;
    past = t + 1;
    const bool call = t + 1 < tokens.size() && text[tokens[t + 1].start] == '(';
    // `if` takes its condition or `constexpr` next, so a name between them stands for `constexpr`
    // (`if FMT_CONSTEXPR20 (cond)`), whatever follows it.
    if (t > 0 && word(t - 1) == "if") {
      spans.emplace_back(tokens[t].start, tokens[t].end);
      continue;
    }
    if (!call) {
      // Before `operator` the use stays: the grammar reads a conversion to a const reference
      // (`operator const T&()`) only after a type, and without one loses the whole file to an error.
      const bool before_operator = t + 1 < tokens.size() && word(t + 1) == "operator";
      if (known(word(t)) && !before_operator) spans.emplace_back(tokens[t].start, tokens[t].end);
      continue;
    }
    // A function-like macro before a declaration keyword (`LIB_VISIBILITY("hidden") struct`) is an attribute
    // with its arguments.
    // Alone on its line it is a macro statement instead, which the grammar's error recovery reads.
    const std::optional<std::size_t> next = after_arguments(t + 1);
    const auto same_line = [&](std::size_t u) {
      return text.substr(tokens[u - 1].end, tokens[u].start - tokens[u - 1].end).find('\n') == std::string_view::npos;
    };
    if (next && declaration_follows(*next) && same_line(*next)) {
      spans.emplace_back(tokens[t].start, tokens[*next - 1].end);
      past = *next;
    }
  }
  return spans;
}

}  // namespace

std::vector<ByteSpan> specifier_macro_spans(std::string_view text) { return specifier_spans_of(text, code_tokens(text)); }

namespace {

// How many more braces the code of `text[start, end)` opens than it closes: braces in comments, literals and
// directives do not count.
long brace_balance(std::string_view text, std::size_t start, std::size_t end) {
  long opened = 0;
  bool line_start = true;
  std::size_t i = start;
  while (i < end) {
    const std::optional<std::size_t> next = skip_non_code(text, i, line_start);
    if (!next) break;
    if (*next != i) {
      i = *next;
      continue;
    }
    if (text[i] == '{') ++opened;
    if (text[i] == '}') --opened;
    line_start = false;
    ++i;
  }
  return opened;
}

// Whether every branch of `group` is one name and a parameter list follows the group: the conditional chooses
// the name of the function whose head it stands in (`static double\n#ifdef X\nlong_name\n#else\nname\n#endif\n(`).
bool chooses_a_name(std::string_view text, const ConditionalText& group) {
  for (const auto& [start, end] : group.branches) {
    const std::vector<Token> tokens = code_tokens(text.substr(start, end - start));
    if (tokens.size() != 1 || !is_word_start(text[start + tokens[0].start])) return false;
  }
  const std::size_t next = skip_ws_and_comments(text, group.directives.back().second);
  return next < text.size() && text[next] == '(';
}

}  // namespace

std::vector<ByteSpan> split_head_spans(std::string_view text) {
  std::vector<ByteSpan> spans;
  for (const ConditionalText& group : closed_conditionals(text)) {
    if (!group.has_else || group.branches.size() < 2) continue;
    // Each branch opens as many braces as the first, which opens some: the others are counted only while
    // that can hold (the branches of nested conditionals are read again for each).
    const long first_opened = brace_balance(text, group.branches.front().first, group.branches.front().second);
    const bool split =
        first_opened > 0 && std::all_of(group.branches.begin() + 1, group.branches.end(), [&](const auto& branch) {
          return brace_balance(text, branch.first, branch.second) == first_opened;
        });
    if (!split && !chooses_a_name(text, group)) continue;
    // An unconfigured compilation takes the first branch after `#ifndef`, `#if !...` and `#if 1`.
    std::string_view rest = group.opening.substr(1);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::size_t word_size = 0;
    while (word_size < rest.size() && is_word_byte(rest[word_size])) ++word_size;
    const std::string_view word = rest.substr(0, word_size);
    rest.remove_prefix(word_size);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    const bool first_taken = word == "ifndef" || (word == "if" && (rest.starts_with('!') || rest.starts_with('1')));
    const std::size_t kept = first_taken ? 0 : group.branches.size() - 1;
    spans.insert(spans.end(), group.directives.begin(), group.directives.end());
    for (std::size_t b = 0; b < group.branches.size(); ++b) {
      if (b != kept) spans.push_back(group.branches[b]);
    }
  }
  std::sort(spans.begin(), spans.end());
  return spans;
}

namespace {

// Words before a parenthesis that make it a statement's or an expression's, not a declarator's.
constexpr std::array<std::string_view, 13> kStatementWords = {
    "if", "while", "for", "switch", "catch", "return", "sizeof", "decltype", "alignof", "noexcept", "throw",
    "static_assert", "constexpr"};
// Words after which an upper-snake call starts a statement or an expression, or stands where a declaration's
// type or name goes (`static DEFINE_MUTEX(mu);`), rather than annotating a declaration.
constexpr std::array<std::string_view, 29> kStatementStarts = {
    "return", "else",  "do",     "case",     "goto",     "new",      "delete",  "throw",    "co_return", "co_yield",
    "co_await", "typedef", "if", "while",  "for",      "switch",   "constexpr", "static", "extern",  "inline",
    "virtual", "explicit", "friend", "using", "namespace", "template", "typename", "struct", "class"};

// Words that may stand between a declarator's parameters and an annotation of it.
constexpr std::array<std::string_view, 5> kParameterQualifiers = {"const", "volatile", "noexcept", "override",
                                                                  "final"};

// Whether what follows an annotation's call at `at` ends or continues a declaration, or, for a call after the
// parameters or their qualifiers (`after_parameters`), opens its body (`void f(int) LOCKS_EXCLUDED(mu) {`):
// left in, the grammar splits a method defined in its class there and names the method after the macro. After
// a type (`inline int RUN_ALL_TESTS() {`) the call is the function's own name.
bool annotates_after(std::string_view text, std::size_t at, bool after_parameters) {
  at = skip_ws_and_comments(text, at);
  if (at >= text.size()) return false;
  const char c = text[at];
  if (c == ';' || c == '=' || c == ',' || (c == '{' && after_parameters)) return true;
  if (c == ':') return at + 1 >= text.size() || text[at + 1] != ':';
  if (!is_word_start(c)) return false;
  const std::string_view word = text.substr(at, word_end(text, at) - at);
  if (word == "override" || word == "final" || word == "const" || word == "noexcept") return true;
  // Another annotation of the same declaration.
  std::size_t after = skip_ws_and_comments(text, at + word.size());
  return is_macro_name(word) && after < text.size() &&
         text[after] == '(';
}

}  // namespace

std::vector<ByteSpan> annotation_macro_spans(std::string_view text) {
  std::vector<ByteSpan> spans;
  // What the last token read was: a word (kept in `last_word`), a `)` whose `(` followed `paren_word`, or
  // anything else.
  enum class Last : std::uint8_t { other, word, close };
  Last last = Last::other;
  std::string_view last_word;
  std::vector<std::string_view> paren_words;  // per open parenthesis, the word just before it
  std::string_view close_word;
  bool line_start = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      line_start = true;
      ++i;
    } else if (is_space(c)) {
      ++i;
    } else if (opens_comment(text, i)) {
      i = comment_end(text, i);
    } else if (c == '#' && line_start) {
      i = directive_end(text, i);
      last = Last::other;
    } else if (c == '"' || c == '\'') {
      const std::optional<std::size_t> end = literal_end(text, i);
      if (!end) break;
      i = *end;
      line_start = false;
      last = Last::other;
    } else if (is_word_start(c)) {
      const std::size_t end = word_end(text, i);
      const std::string_view word = text.substr(i, end - i);
      line_start = false;
      // Only an upper-snake word with an underscore may annotate: what stands before any other one is not
      // looked at.
      if (is_macro_name(word)) {
        const std::size_t open = skip_ws_and_comments(text, end);
        const bool call = open < text.size() && text[open] == '(';
        const bool after_parameters =
            (last == Last::close && !close_word.empty() && !is_upper_snake_identifier(close_word) &&
             std::ranges::find(kStatementWords, close_word) == kStatementWords.end()) ||
            (last == Last::word && std::ranges::find(kParameterQualifiers, last_word) != kParameterQualifiers.end());
        const bool after_declarator =
            after_parameters || (last == Last::word && !is_upper_snake_identifier(last_word) &&
                                 std::ranges::find(kStatementStarts, last_word) == kStatementStarts.end());
        if (call && after_declarator) {
          const std::size_t close = attribute_end(text, i);
          if (annotates_after(text, close, after_parameters)) {
            spans.emplace_back(i, close);
            i = close;
            continue;  // what came before still stands before the next annotation
          }
        }
        // An object-like one after a parameter list (`long now() LIB_NOEXCEPT {`) stands for a specifier; the
        // grammar takes it for the declarator and leaves the definition without a name.
        if (!call && last == Last::close && after_declarator &&
            (open < text.size() && (text[open] == '{' || annotates_after(text, end, false)))) {
          spans.emplace_back(i, end);
          i = end;
          continue;
        }
      }
      last = Last::word;
      last_word = word;
      i = end;
    } else {
      line_start = false;
      if (c == '(') {
        paren_words.push_back(last == Last::word ? last_word : std::string_view{});
        last = Last::other;
      } else if (c == ')') {
        close_word = paren_words.empty() ? std::string_view{} : paren_words.back();
        if (!paren_words.empty()) paren_words.pop_back();
        last = Last::close;
      } else {
        last = Last::other;
      }
      ++i;
    }
  }
  return spans;
}

namespace {

// sized_type_cast_spans over the code tokens of `text`.
std::vector<ByteSpan> sized_cast_spans_of(std::string_view text, const std::vector<Token>& tokens) {
  static constexpr std::array<std::string_view, 4> kSizedTypes = {"unsigned", "signed", "long", "short"};
  static constexpr std::string_view kOperandStarts = "(,=+-*/%<>!~?:[&|^";
  static constexpr std::array<std::string_view, 5> kOperandWords = {"return", "case", "throw", "co_return",
                                                                     "co_yield"};
  static constexpr std::string_view kDeclaratorStarts = "*&^)";
  const auto word = [&](std::size_t t) { return text.substr(tokens[t].start, tokens[t].end - tokens[t].start); };
  const auto is_word = [&](std::size_t t) { return is_word_start(text[tokens[t].start]); };
  std::vector<ByteSpan> spans;
  for (std::size_t t = 1; t + 2 < tokens.size(); ++t) {
    // The parenthesis after it is asked first: few tokens are followed by one.
    if (text[tokens[t + 1].start] != '(' || std::ranges::find(kSizedTypes, word(t)) == kSizedTypes.end()) continue;
    const bool operand = is_word(t - 1) ? std::ranges::find(kOperandWords, word(t - 1)) != kOperandWords.end()
                                        : kOperandStarts.find(text[tokens[t - 1].start]) != std::string_view::npos;
    if (!operand) continue;
    const bool declarator = is_word(t + 2) ? declaration_keyword(word(t + 2)) || word(t + 2) == "const" ||
                                                 word(t + 2) == "volatile"
                                           : kDeclaratorStarts.find(text[tokens[t + 2].start]) != std::string_view::npos;
    if (!declarator) spans.emplace_back(tokens[t].start, tokens[t].end);
  }
  return spans;
}

}  // namespace

std::vector<ByteSpan> sized_type_cast_spans(std::string_view text) { return sized_cast_spans_of(text, code_tokens(text)); }

std::optional<std::string> blank_export_macros(std::string_view text) {
  // Two of the scans read the same tokens: the text is split into them once.
  const std::vector<Token> tokens = code_tokens(text);
  std::vector<ByteSpan> spans = export_macro_spans(text);
  const std::vector<ByteSpan> standalone = standalone_macro_spans(text);
  spans.insert(spans.end(), standalone.begin(), standalone.end());
  const std::vector<ByteSpan> specifiers = specifier_spans_of(text, tokens);
  spans.insert(spans.end(), specifiers.begin(), specifiers.end());
  const std::vector<ByteSpan> split_heads = split_head_spans(text);
  spans.insert(spans.end(), split_heads.begin(), split_heads.end());
  const std::vector<ByteSpan> annotations = annotation_macro_spans(text);
  spans.insert(spans.end(), annotations.begin(), annotations.end());
  const std::vector<ByteSpan> casts = sized_cast_spans_of(text, tokens);
  spans.insert(spans.end(), casts.begin(), casts.end());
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
