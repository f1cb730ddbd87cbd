#pragma once

#include <string_view>

namespace tessel::graph::languages::cypher {

// Whether a text holds a list literal ("[1, 'a']", white space around it allowed): such text is the list it
// spells to every operation that takes a list. The one test of it, shared by the checks of a parsed
// statement and the operators; the list itself is read by `executor::parse_list_literal_text`.
inline bool holds_list_literal(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

}  // namespace tessel::graph::languages::cypher
