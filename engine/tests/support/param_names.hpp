#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace tessel::test_support {

namespace detail {

// ctest's test discovery takes a numeric last name component for the case's index and replaces it with the
// printed parameter (which is how raw bytes and addresses got into test names), so such a name gets a letter.
inline std::string finish(std::string name) {
  if (name.empty()) return "empty";
  if (name.find_first_not_of("0123456789") == std::string::npos) name.insert(0, "n");
  return name;
}

}  // namespace detail

// Makes a parameterised test's name from a text that describes the case. GoogleTest accepts only letters,
// digits and '_' in such names, so each run of other characters becomes one '_'; a long text is cut at a word
// boundary after `max_length` characters.
inline std::string gtest_name(std::string_view text, std::size_t max_length = 80) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) {
        if (name.size() >= max_length) break;
        name += '_';
      }
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return detail::finish(std::move(name));
}

// Like gtest_name, for cases whose input is a short literal where every character counts ("+05:30" beside
// "+0530"): each other character is spelled out (a run of blanks as one), so that different inputs keep
// different names.
inline std::string gtest_literal_name(std::string_view text) {
  std::string name;
  bool after_word = false;
  const auto word = [&](std::string_view w) {
    if (!name.empty()) name += '_';
    name += w;
    after_word = true;
  };
  char previous = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A run of blanks reads as one: indentation is rarely what tells two cases apart.
    const bool repeated_blank = c == previous && (c == ' ' || c == '\t');
    previous = c;
    if (repeated_blank) continue;
    if (std::isalnum(byte) || c == '_') {
      if (after_word) name += '_';
      after_word = false;
      name += c;
      continue;
    }
    switch (c) {
      case ' ': word("space"); break;
      case '+': word("plus"); break;
      case '-': word("minus"); break;
      case ':': word("colon"); break;
      case '.': word("dot"); break;
      case ',': word("comma"); break;
      case '/': word("slash"); break;
      case '\\': word("backslash"); break;
      case '<': word("lt"); break;
      case '>': word("gt"); break;
      case '[': word("lbracket"); break;
      case ']': word("rbracket"); break;
      case '*': word("star"); break;
      case '~': word("tilde"); break;
      case '=': word("eq"); break;
      case '#': word("hash"); break;
      case '\n': word("newline"); break;
      case '\t': word("tab"); break;
      case '"': word("quote"); break;
      case '\'': word("apostrophe"); break;
      case '(': word("lparen"); break;
      case ')': word("rparen"); break;
      case '{': word("lbrace"); break;
      case '}': word("rbrace"); break;
      case '@': word("at"); break;
      case ';': word("semicolon"); break;
      case '!': word("bang"); break;
      case '|': word("pipe"); break;
      case '$': word("dollar"); break;
      case '%': word("percent"); break;
      case '&': word("amp"); break;
      case '?': word("question"); break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "x%02X", byte);
        word(hex);
      }
    }
  }
  return detail::finish(std::move(name));
}

// A text as one quoted line for a case printer: the test listing that ctest reads holds one test per line, so a
// line break, a control character or a byte outside ASCII in a printed case is written as an escape.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + '"';
}

// Name generator for case structs that carry a `name` describing the case:
// INSTANTIATE_TEST_SUITE_P(Group, Suite, ::testing::Values(...), test_support::CaseName{}).
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return gtest_name(info.param.name);
  }
};

}  // namespace tessel::test_support
