/*
 * Cuts and trims text in UTF-8 by moving over views and copying only for the final string. The
 * views returned point into the caller's text, which has to outlive them.
 */
#include "tools/text_cut.hpp"

#include "text/utf8.hpp"

namespace tessel::mcp::tools {

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view first_chars(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    // A byte that starts no well-formed sequence counts as one character, as a lossy reading shows it.
    const std::size_t length = text::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
  }
  // With limit 2, "aéb" advances 1 byte and then 2, so the first 3 bytes are kept and
  // truncate_chars gives "aé…".
  return text.substr(0, at);
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
  const std::string_view kept = first_chars(text, limit);
  return kept.size() == text.size() ? std::string(text) : std::string(kept) + "…";
}

}  // namespace tessel::mcp::tools
