/*
 * Finds work markers in comments by passing the text through ever narrower tests.
 * collect_annotations first searches the whole source for a marker word, and only then walks the
 * tree and hands each node of the given comment kinds to scan_comment_annotations, which strips
 * the comment signs from every line and matches what is left. procedure_names stands apart from
 * this path and searches a whole text with its own pattern.
 */
#include "parsers/shared/comment_annotations.hpp"

#include <algorithm>
#include <array>

#include "parsers/shared/complexity_metrics.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/text_lines.hpp"
#include "parsers/shared/text_pattern.hpp"
#include "parsers/shared/text_utils.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest {
namespace {

constexpr std::size_t kAnnotationTextChars = 200;
// These must be upper case, since has_marker_word raises only the letters of the text, and must
// agree with the words in annotation_pattern: a word listed only there would be missed in a source
// that holds none of these.
constexpr std::array<std::string_view, 8> kMarkerWords = {"TODO", "FIXME", "HACK",    "SAFETY",
                                                         "XXX",  "BUG",   "NOTE",    "WARNING"};

const TextPattern& annotation_pattern() {
  static const TextPattern pattern("(?i)^(TODO|FIXME|HACK|SAFETY|XXX|BUG|NOTE|WARNING)\\b[:\\s]*(.*)",
                                   "annotation regex compiles");
  return pattern;
}

const TextPattern& procedure_pattern() {
  static const TextPattern pattern("(?m)^\\s*@(?:cypher_)?procedure[:\\s]+([a-zA-Z_][a-zA-Z0-9_]*)",
                                   "procedure annotation regex compiles");
  return pattern;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether any marker word occurs anywhere in the text, in any ASCII case: files without one skip the walk.
bool has_marker_word(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = ascii_upper(text[i]);
    for (std::string_view word : kMarkerWords) {
      // The length test keeps text[i + k] inside the text when too few characters are left for the
      // word.
      if (c != word.front() || text.size() - i < word.size()) continue;
      bool equal = true;
      for (std::size_t k = 1; k < word.size() && equal; ++k) equal = ascii_upper(text[i + k]) == word[k];
      if (equal) return true;
    }
  }
  return false;
}

// The comment line without its leading markers ("<!--", "/*", "//", "--", "#", "!", "*", "/", ";") and its
// closing "-->" or "*/".
std::string_view strip_comment_markers(std::string_view line) {
  std::string_view text = trim_white_space(line);
  for (;;) {
    std::size_t cut = 0;
    if (text.starts_with("<!--")) {
      cut = 4;
    } else if (text.starts_with("/*") || text.starts_with("//") || text.starts_with("--")) {
      cut = 2;
    } else if (!text.empty() && std::string_view("#!*/;").find(text.front()) != std::string_view::npos) {
      cut = 1;
    } else {
      break;
    }
    text = trim_white_space_start(text.substr(cut));
  }
  if (text.ends_with("-->")) {
    text = trim_white_space_end(text.substr(0, text.size() - 3));
  } else if (text.ends_with("*/")) {
    text = trim_white_space_end(text.substr(0, text.size() - 2));
  }
  return text;
}

}  // namespace

void scan_comment_annotations(std::string_view comment, std::uint32_t line, std::vector<Annotation>& out) {
  std::uint32_t index = 0;
  for_each_line(comment, [&](std::string_view text) {
    const std::string_view stripped = strip_comment_markers(text);
    if (auto match = annotation_pattern().find(stripped); match && match->groups[1]) {
      Annotation annotation;
      annotation.kind.reserve(match->groups[1]->size());
      for (char c : *match->groups[1]) annotation.kind.push_back(ascii_upper(c));
      annotation.text = std::string(first_chars(trim_white_space(match->groups[2].value_or("")), kAnnotationTextChars));
      annotation.line = line + index;
      out.push_back(std::move(annotation));
    }
    ++index;
  });
}

std::optional<std::vector<Annotation>> collect_annotations(TSNode root, std::string_view source,
                                                           std::span<const std::string_view> comment_kinds) {
  if (!has_marker_word(source)) return std::nullopt;
  const NodeKindSet kinds(ts_node_language(root), comment_kinds);
  std::vector<Annotation> annotations;
  walk_subtree(root, [&](TSNode node) {
    if (kinds.contains(ts_node_symbol(node))) {
      scan_comment_annotations(node_text(node, source), ts_node_start_point(node).row + 1, annotations);
    }
    return true;
  });
  // A marker word in code or a string also passes the first test, so the walk can still end with
  // nothing.
  if (annotations.empty()) return std::nullopt;
  return annotations;
}

std::vector<std::string> procedure_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (auto match = procedure_pattern().find(text, from)) {
    if (match->groups[1]) names.emplace_back(*match->groups[1]);
    // An empty match cannot occur (the pattern needs "@procedure"), so the search always moves on.
    from = match->end;
  }
  return names;
}

}  // namespace vantrel::ingest
