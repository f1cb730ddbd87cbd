#include "parsers/cpp/cpp_export_macros.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "hashing/flat_hash.hpp"
#include "parsers/cpp/cpp_code_tokens.hpp"
#include "parsers/shared/conditional_branches.hpp"
#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::cpp {
namespace {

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

namespace {

// The offsets of the `class` and `struct` keywords in the directive `text[start, end)`, past its comments and
// literals: a macro's definition (`#define LIB_CLASS class LIB_API`) is blanked as code is, so that what the
// grammar keeps of it reads the same.
void record_keywords_in_directive(std::string_view text, std::size_t start, std::size_t end,
                                  std::vector<std::size_t>& offsets) {
  if (text.substr(start, end - start).find("class") == std::string_view::npos &&
      text.substr(start, end - start).find("struct") == std::string_view::npos) {
    return;  // most directives name neither
  }
  std::size_t i = start;
  while (i < end) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::optional<std::size_t> after = literal_end(text, i);
      if (!after) return;
      i = *after;
    } else if (opens_comment(text, i)) {
      i = comment_end(text, i);
    } else if (is_word_start(c) && !is_word_byte(text[i - 1])) {
      const std::size_t after = word_end(text, i);
      const std::string_view word = text.substr(i, after - i);
      if ((word == "class" || word == "struct") && after < text.size()) offsets.push_back(i);
      i = after;
    } else {
      ++i;
    }
  }
}

// export_macro_spans over the code tokens of `text`: only a `class` or `struct` keyword, in code or in a
// directive, starts a span.
std::vector<ByteSpan> export_spans_of(std::string_view text, const CodeTokens& scan) {
  std::vector<std::size_t> keywords;  // their offsets, in order
  std::size_t directive = 0;
  const auto directives_before = [&](std::size_t offset) {
    for (; directive < scan.directives.size() && scan.directives[directive].first < offset; ++directive) {
      record_keywords_in_directive(text, scan.directives[directive].first, scan.directives[directive].second,
                                   keywords);
    }
  };
  for (const std::size_t k : scan.record_keywords) {
    const CodeToken& keyword = scan.tokens[k];
    directives_before(keyword.start);
    // A keyword glued to a number before it (`1class`) or ending the text starts nothing.
    if ((keyword.start == 0 || !is_word_byte(text[keyword.start - 1])) && keyword.end < text.size()) {
      keywords.push_back(keyword.start);
    }
  }
  directives_before(text.size());
  std::vector<ByteSpan> spans;
  std::size_t past = 0;  // the first offset the spans found have not passed over
  for (const std::size_t at : keywords) {
    if (at < past) continue;
    const std::size_t after = at + (text[at] == 'c' ? 5 : 6);
    const std::size_t found = spans.size();
    const std::size_t resume = spans_after_keyword(text, after, spans);
    // `typedef struct _TAG ALIAS;` names a type and its alias; only a definition carries export macros.
    if (follows_typedef(text, at)) {
      const std::size_t end = text.find_first_of("{;", resume);
      if (end == std::string_view::npos || text[end] == ';') spans.resize(found);
    }
    past = std::max(resume, after);
  }
  return spans;
}

}  // namespace

std::vector<ByteSpan> export_macro_spans(std::string_view text) { return export_spans_of(text, code_tokens(text)); }

namespace {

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

// The words the scan for standalone macros reads apart from the others: a GNU attribute, and the keywords that
// make a brace open a record's body, an enumerator list or a namespace. Told apart by their size first, since
// most words are none of them.
enum class HeadWord : std::uint8_t { other, attribute, record, enumeration, space };
HeadWord head_word(std::string_view word) {
  const char c = word.front();
  switch (word.size()) {
    case 4:
      return c == 'e' && word == "enum" ? HeadWord::enumeration : HeadWord::other;
    case 5:
      return (c == 'c' && word == "class") || (c == 'u' && word == "union") ? HeadWord::record : HeadWord::other;
    case 6:
      return c == 's' && word == "struct" ? HeadWord::record : HeadWord::other;
    case 9:
      return c == 'n' && word == "namespace" ? HeadWord::space : HeadWord::other;
    case 11:
      return c == '_' && word == "__attribute" ? HeadWord::attribute : HeadWord::other;
    case 13:
      return c == '_' && word == "__attribute__" ? HeadWord::attribute : HeadWord::other;
    default:
      return HeadWord::other;
  }
}

// standalone_macro_spans over the code tokens of `text`.
std::vector<ByteSpan> standalone_spans_of(std::string_view text, const CodeTokens& scan) {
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
  // The last thing read outside comments ends a declaration: the start of the text, a directive, `;`, `}` or a
  // macro statement blanked before. Only then may a line be a macro statement rather than a definition's head.
  bool after_declaration = true;
  // Inside a block: whether the last thing read ends or opens a statement (`;`, a brace, a directive), and
  // whether it was a closing brace.
  bool after_statement = true;
  bool after_block = false;
  const std::vector<CodeToken>& tokens = scan.tokens;
  for (std::size_t t = 0; t < tokens.size();) {
    const CodeToken& token = tokens[t];
    if (token.literal_before) {
      after_declaration = false;
      after_statement = after_block = false;
    }
    if (token.directive_last) {
      after_declaration = true;
      after_statement = true;
    }
    const bool line_start = token.line_start;
    const std::size_t i = token.start;
    const char c = text[i];
    if (is_word_start(c)) {
      const std::size_t end = token.end;
      const std::string_view word(text.data() + i, end - i);
      const HeadWord kind = head_word(word);
      if (kind == HeadWord::attribute) {
        // A GNU attribute (`int x __attribute__ ((unused)) = 0;`) says nothing the records keep, and the
        // grammar reads it in few of the places C allows it: after a declarator it loses the whole definition.
        std::size_t open = end;
        while (open < text.size() && is_space(text[open])) ++open;
        const std::size_t close = open < text.size() && text[open] == '(' ? attribute_end(text, i) : end;
        if (close > open && text[close - 1] == ')') {
          spans.emplace_back(i, close);
          t = scan.next_at(t, close);
          continue;
        }
      }
      if (kind == HeadWord::record) record_head = true;
      if (kind == HeadWord::enumeration) enum_head = true;
      if (kind == HeadWord::space) namespace_head = true;
      const bool in_record_body = !bodies.empty() && bodies.back() == Body::record;
      const bool statement_start = line_start && (depth == 0 || bodies.back() == Body::space);
      const bool member_start = line_start && in_record_body;
      const bool block_statement_start =
          line_start && depth > 0 && !in_record_body && bodies.back() != Body::space && after_statement;
      const bool closes_block = after_block;
      const bool may_be_statement = statement_start && after_declaration;
      after_declaration = false;
      after_statement = after_block = false;
      const bool macro_name = token.macro_name;
      if ((statement_start || member_start) && macro_name) {
        if (rest_of_line_empty(text, end)) {
          spans.emplace_back(i, end);
          after_declaration = true;
          t = scan.next_at(t, end);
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
          t = scan.next_at(t, end);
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
            t = scan.next_at(t, call->close);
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
            t = scan.next_at(t, semicolon + 1);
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
            t = scan.next_at(t, call->close);
            continue;
          }
        }
      }
      ++t;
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
      ++t;
    }
  }
  return spans;
}

}  // namespace

std::vector<ByteSpan> standalone_macro_spans(std::string_view text) {
  return standalone_spans_of(text, code_tokens(text));
}

namespace {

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
std::vector<ByteSpan> specifier_spans_of(std::string_view text, const CodeTokens& scan) {
  const std::vector<CodeToken>& tokens = scan.tokens;
  const auto word = [&](std::size_t t) { return scan.text(text, t); };
  // The rounds below visit the macro names alone (a few in a hundred tokens), in order.
  const std::vector<std::size_t>& macro_tokens = scan.macro_names;
  const auto is_macro_token = [&](std::size_t t) { return tokens[t].macro_name; };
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
  for (const std::size_t t : scan.record_keywords) {
    if (t + 1 < tokens.size() && is_word_start(text[tokens[t + 1].start])) class_names.push_back(word(t + 1));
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
long brace_balance(std::string_view text, const CodeTokens& scan, std::size_t start, std::size_t end) {
  long opened = 0;
  for (std::size_t t = scan.first_at(start); t < scan.tokens.size() && scan.tokens[t].start < end; ++t) {
    const char c = text[scan.tokens[t].start];
    if (c == '{') ++opened;
    if (c == '}') --opened;
  }
  return opened;
}

// Whether every branch of `group` is one name and a parameter list follows the group: the conditional chooses
// the name of the function whose head it stands in (`static double\n#ifdef X\nlong_name\n#else\nname\n#endif\n(`).
bool chooses_a_name(std::string_view text, const CodeTokens& scan, const ConditionalText& group) {
  for (const auto& [start, end] : group.branches) {
    const std::size_t first = scan.first_at(start);
    const bool one_token = first < scan.tokens.size() && scan.tokens[first].start < end &&
                           (first + 1 == scan.tokens.size() || scan.tokens[first + 1].start >= end);
    if (!one_token || !is_word_start(text[scan.tokens[first].start])) return false;
  }
  const std::size_t next = skip_ws_and_comments(text, group.directives.back().second);
  return next < text.size() && text[next] == '(';
}

// Whether some `#` of the text is followed, past blanks, by `else`: no conditional has an `#else` otherwise,
// and most texts are then spared the search for conditionals.
bool mentions_else_directive(std::string_view text) {
  for (std::size_t hash = text.find('#'); hash != std::string_view::npos; hash = text.find('#', hash + 1)) {
    std::size_t at = hash + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\f' || text[at] == '\v' ||
                                text[at] == '\r')) {
      ++at;
    }
    if (text.substr(at, 4) == "else") return true;
  }
  return false;
}

// split_head_spans over the code tokens of `text`.
std::vector<ByteSpan> split_head_spans_of(std::string_view text, const CodeTokens& scan) {
  std::vector<ByteSpan> spans;
  if (!mentions_else_directive(text)) return spans;
  for (const ConditionalText& group : closed_conditionals(text)) {
    if (!group.has_else || group.branches.size() < 2) continue;
    // Each branch opens as many braces as the first, which opens some: the others are counted only while
    // that can hold (the branches of nested conditionals are read again for each).
    const long first_opened =
        brace_balance(text, scan, group.branches.front().first, group.branches.front().second);
    const bool split =
        first_opened > 0 && std::all_of(group.branches.begin() + 1, group.branches.end(), [&](const auto& branch) {
          return brace_balance(text, scan, branch.first, branch.second) == first_opened;
        });
    if (!split && !chooses_a_name(text, scan, group)) continue;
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

}  // namespace

std::vector<ByteSpan> split_head_spans(std::string_view text) { return split_head_spans_of(text, code_tokens(text)); }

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

// The annotation macros written after a declarator (`void f(int) LOCKS_EXCLUDED(mu_);`,
// `int x GUARDED_BY(mu);`, `int g() const REQUIRES_SHARED(mu) override;`): an upper-snake call with an
// underscore after a parameter list, a name or `const`, followed by the declaration's end, initialiser or
// another such call. They are not the declaration's name; the grammar takes them for one, or for a
// function declarator of a data member. A parenthesis after `if`, `while`, `return` and the like is an
// expression's, and a call after `return` or `else` starts a statement: neither is an annotation.
std::vector<ByteSpan> annotation_spans_of(std::string_view text, const CodeTokens& scan) {
  std::vector<ByteSpan> spans;
  // What the last token read was: a word (kept in `last_word`), a `)` whose `(` followed `paren_word`, or
  // anything else.
  enum class Last : std::uint8_t { other, word, close };
  Last last = Last::other;
  std::string_view last_word;
  std::vector<std::string_view> paren_words;  // per open parenthesis, the word just before it
  std::string_view close_word;
  const std::vector<CodeToken>& tokens = scan.tokens;
  for (std::size_t t = 0; t < tokens.size();) {
    const CodeToken& token = tokens[t];
    if (token.literal_before || token.directive_last) last = Last::other;
    const std::size_t i = token.start;
    const char c = text[i];
    if (is_word_start(c)) {
      const std::size_t end = token.end;
      const std::string_view word(text.data() + i, end - i);
      // Only an upper-snake word with an underscore may annotate: what stands before any other one is not
      // looked at.
      if (token.macro_name) {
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
            t = scan.next_at(t, close);
            continue;  // what came before still stands before the next annotation
          }
        }
        // An object-like one after a parameter list (`long now() LIB_NOEXCEPT {`) stands for a specifier; the
        // grammar takes it for the declarator and leaves the definition without a name.
        if (!call && last == Last::close && after_declarator &&
            (open < text.size() && (text[open] == '{' || annotates_after(text, end, false)))) {
          spans.emplace_back(i, end);
          t = scan.next_at(t, end);
          continue;
        }
      }
      last = Last::word;
      last_word = word;
      ++t;
    } else {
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
      ++t;
    }
  }
  return spans;
}

// sized_type_cast_spans over the code tokens of `text`.
std::vector<ByteSpan> sized_cast_spans_of(std::string_view text, const CodeTokens& scan) {
  const std::vector<CodeToken>& tokens = scan.tokens;
  static constexpr std::array<std::string_view, 4> kSizedTypes = {"unsigned", "signed", "long", "short"};
  static constexpr std::string_view kOperandStarts = "(,=+-*/%<>!~?:[&|^";
  static constexpr std::array<std::string_view, 5> kOperandWords = {"return", "case", "throw", "co_return",
                                                                     "co_yield"};
  static constexpr std::string_view kDeclaratorStarts = "*&^)";
  const auto word = [&](std::size_t t) { return scan.text(text, t); };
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
  // Every scan reads the same tokens: the text is split into them once.
  const CodeTokens scan = code_tokens(text);
  std::vector<ByteSpan> spans = export_spans_of(text, scan);
  for (const auto spans_of : {standalone_spans_of, specifier_spans_of, split_head_spans_of, annotation_spans_of,
                              sized_cast_spans_of}) {
    const std::vector<ByteSpan> found = spans_of(text, scan);
    spans.insert(spans.end(), found.begin(), found.end());
  }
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
