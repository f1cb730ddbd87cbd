/*
 * Trims white space and shortens text by moving the edges of a view, so nothing is copied and
 * results stay valid only as long as the caller's text.
 */
#include "server/support/text_edges.hpp"

namespace ferrule::support {
namespace {

// Unicode white space beyond ASCII, as UTF-8.
constexpr std::string_view kWideSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                            "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                            "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns the byte length of one space at the edge, 1 for ASCII and 2 or 3 for the wide ones; 0
// means none and ends the trimming loops.
std::size_t space_at_front(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.front())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t space_at_back(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.back())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trim_trailing_space(std::string_view text) {
  while (const std::size_t n = space_at_back(text)) text.remove_suffix(n);
  return text;
}

std::string_view trim_space(std::string_view text) {
  while (const std::size_t n = space_at_front(text)) text.remove_prefix(n);
  return trim_trailing_space(text);
}

std::string_view cut_at_byte(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Steps back while the first byte left out is a continuation byte. For "a€" (4 bytes) and a
  // limit of 3, the cut moves from 3 to 1 and leaves "a".
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace ferrule::support
