#include "parsers/shared/slug.hpp"

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

std::string slug_of(std::string_view text, std::size_t max_chars) {
  const std::string_view head = utf8_first_chars(text, max_chars);
  std::string slug;
  slug.reserve(head.size());
  bool separator_pending = false;
  // Bytes of multi-byte characters are all >= 0x80 and never kept, so looking at bytes sees characters right.
  for (const char c : head) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool kept = letter || (c >= '0' && c <= '9') || c == '_';
    if (!kept) {
      separator_pending = !slug.empty();
      continue;
    }
    if (separator_pending) slug.push_back('-');
    separator_pending = false;
    slug.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return slug;
}

}  // namespace vantrel::ingest
