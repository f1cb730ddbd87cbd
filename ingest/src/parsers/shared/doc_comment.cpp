#include "parsers/shared/doc_comment.hpp"

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

std::optional<std::string> block_doc_comment(std::string_view comment) {
  comment = trim_unicode_space(comment);
  if (comment.size() <= 2 || !comment.starts_with("/**")) return std::nullopt;
  std::string_view rest = comment.substr(3);
  if (rest.size() >= 2 && rest.ends_with("*/")) rest.remove_suffix(2);

  std::string text;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = rest.find('\n', at);
    std::string_view line = trim_unicode_space(rest.substr(at, end == std::string_view::npos ? end : end - at));
    // One star at most is removed, so "** x" keeps "* x"; a bare "*" has lost its trailing space
    // to the trim and takes the second case.
    if (line.starts_with("* ")) {
      line.remove_prefix(2);
    } else if (line.starts_with('*')) {
      line.remove_prefix(1);
    }
    // Only the first line starts at 0, so blank lines inside the comment keep their line feed.
    if (at > 0) text.push_back('\n');
    text.append(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace vantrel::ingest
