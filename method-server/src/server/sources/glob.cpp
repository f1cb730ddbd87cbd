/*
 * Translates a glob into one regular expression in a single left-to-right pass, then matches whole
 * names against it. Compilation fails with a text, either from the bracket and brace checks here
 * or from RE2 itself. Copies of a compiled glob share one immutable expression.
 */
#include "server/sources/glob.hpp"

#include <re2/re2.h>

namespace ferrule::sources {

std::expected<Glob, std::string> Glob::compile(std::string_view pattern) {
  std::string regex = "^(?:";
  int braces = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    switch (c) {
      case '*':
        if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
          ++i;
          // "**/" also matches no directory at all.
          if (i + 1 < pattern.size() && pattern[i + 1] == '/') {
            ++i;
            regex += "(?:.*/)?";
          } else {
            regex += ".*";
          }
        } else {
          regex += "[^/]*";
        }
        break;
      case '?': regex += "[^/]"; break;
      case '[': {
        // Searching from `i + 2` makes a "]" right after the "[" a member, as in "[]]", and keeps
        // `body` from being empty for `front()` below.
        const std::size_t close = pattern.find(']', i + 2);
        if (close == std::string_view::npos) return std::unexpected(std::string("unclosed character class"));
        std::string_view body = pattern.substr(i + 1, close - i - 1);
        regex += '[';
        if (body.front() == '!' || body.front() == '^') {
          regex += '^';
          body.remove_prefix(1);
        }
        for (const char member : body) {
          // A "-" is passed through unescaped, so ranges such as "[a-z]" keep working.
          if (member == '\\' || member == '[' || member == ']') regex += '\\';
          regex += member;
        }
        regex += ']';
        i = close;
        break;
      }
      case '{': regex += "(?:"; ++braces; break;
      case '}':
        if (braces == 0) return std::unexpected(std::string("unopened alternate group"));
        regex += ')';
        --braces;
        break;
      // "{a,b}" becomes "(?:a|b)"; outside braces a comma stands for itself.
      case ',': regex += braces > 0 ? "|" : ","; break;
      // QuoteMeta leaves bytes from 0x80 up unescaped, so a multi-byte UTF-8 character survives
      // being quoted byte by byte.
      default: regex += RE2::QuoteMeta(std::string_view(&c, 1));
    }
  }
  if (braces != 0) return std::unexpected(std::string("unclosed alternate group"));
  regex += ")$";
  RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(regex, options);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  Glob glob;
  glob.regex_ = std::move(compiled);
  glob.names_path_ = pattern.find('/') != std::string_view::npos;
  return glob;
}

bool Glob::matches(std::string_view text) const { return RE2::FullMatch(text, *regex_); }

}  // namespace ferrule::sources
