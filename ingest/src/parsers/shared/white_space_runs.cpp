/*
 * Collapses white space in one forward pass, using unicode_space_length to skip each space whole.
 */
#include "parsers/shared/white_space_runs.hpp"

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

std::string collapse_white_space(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool pending_blank = false;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t space = unicode_space_length(text, at); space != 0) {
      // False while nothing is written, which drops a leading run; a trailing run's blank is never
      // flushed.
      pending_blank = !collapsed.empty();
      at += space;
      continue;
    }
    if (pending_blank) collapsed.push_back(' ');
    pending_blank = false;
    // Continuation bytes pass singly, as no space starts with one.
    collapsed.push_back(text[at++]);
  }
  return collapsed;
}

}  // namespace vantrel::ingest
