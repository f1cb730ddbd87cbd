#include "parsers/shared/annotations.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parsers/shared/fixed_pattern.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

const FixedPattern& annotation_pattern() {
  static const FixedPattern pattern("(?i)^(TODO|FIXME|HACK|SAFETY|XXX|BUG|NOTE|WARNING)\\b[:\\s]*(.*)",
                                    "annotation regex compiles");
  return pattern;
}

// "DO NOT MODIFY BY HAND" heads what Dart's code generators write (`// GENERATED CODE - DO NOT MODIFY BY HAND`
// on every .g.dart and .freezed.dart file), which none of the other markers catches.
const FixedPattern& generated_pattern() {
  static const FixedPattern pattern(
      "(?i)(\\bcode\\s+generated\\b|\\bdo\\s+not\\s+edit\\b|\\bdo\\s+not\\s+modify\\s+by\\s+hand\\b|"
      "\\bautomatically\\s+generated\\b|<\\s*auto-generated\\s*>|"
      "@generated\\b|\\bgenerated\\s+by\\s+openapi|^\\s*(?://|#|/\\*|\\*|--|<!--)\\s*Generated\\s+by\\b)",
      "generated marker regex compiles");
  return pattern;
}

const FixedPattern& procedure_pattern() {
  static const FixedPattern pattern("(?m)^\\s*@(?:cypher_)?procedure[:\\s]+([a-zA-Z_][a-zA-Z0-9_]*)",
                                    "procedure annotation regex compiles");
  return pattern;
}

constexpr std::array<std::string_view, 8> kKeywords = {"todo", "fixme", "hack", "safety",
                                                       "xxx",  "bug",   "note", "warning"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `word` (lower case ASCII) in any ASCII case.
bool holds_ascii_word(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() && ascii_lower(text[at + i]) == word[i]) ++i;
    if (i == word.size()) return true;
  }
  return false;
}

// Every alternative of the generated marker holds "generated" or "not", whose letters have no other case
// than their ASCII ones even under Unicode case folding: a comment line holding neither is settled without
// running the pattern, which would otherwise run on most files' first comment lines.
bool may_mark_generated(std::string_view line) {
  return holds_ascii_word(line, "generated") || holds_ascii_word(line, "not");
}

// Splits at "\n", dropping one "\r" before it; the last piece counts even without a line feed.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::size_t index = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!visit(line, index++)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string_view strip_comment_markers(std::string_view line) {
  line = trim_unicode_space(line);
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view marker : {"<!--", "/*", "//", "--", "#", "!", "*", "/", ";"}) {
      if (line.starts_with(marker)) {
        line = trim_unicode_space(line.substr(marker.size()));
        stripped = true;
        break;
      }
    }
  }
  if (line.ends_with("-->")) {
    line = trim_unicode_space(line.substr(0, line.size() - 3));
  } else if (line.ends_with("*/")) {
    line = trim_unicode_space(line.substr(0, line.size() - 2));
  }
  return line;
}

std::optional<std::string> generated_reason(std::string_view text) {
  const std::string_view head = utf8_prefix_within(text, 4096);
  int non_empty = 0;
  bool generated = false;
  for_each_line(head, [&](std::string_view line, std::size_t) {
    const std::string_view trimmed = trim_unicode_space(line);
    if (trimmed.empty()) return true;
    ++non_empty;
    for (std::string_view marker : {"//", "#", "*", "/*", "--", "<!--", ";"}) {
      if (trimmed.starts_with(marker)) {
        generated = may_mark_generated(line) && generated_pattern().search(line).has_value();
        break;
      }
    }
    return !generated && non_empty < 10;
  });
  if (generated) return "generated";
  return std::nullopt;
}

bool looks_minified(std::string_view text) {
  if (text.size() >= 1024 && text.find('\n') == std::string_view::npos) return true;
  std::uint64_t total = 0;
  std::uint64_t lines = 0;
  while (!text.empty() && lines < 50) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) {
      total += line.size();
      ++lines;
    }
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  if (lines < 5) return false;
  return total / lines >= 501;
}

// By byte, one more than the index of the keyword that begins with it in either case, or 0: no two keywords
// share a first letter, so a keyword is compared only where its first letter stands.
constexpr std::array<std::uint8_t, 256> kKeywordByFirst = [] {
  std::array<std::uint8_t, 256> first{};
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    const char letter = kKeywords[i].front();
    for (std::size_t j = 0; j < i; ++j) {
      if (kKeywords[j].front() == letter) throw "two annotation keywords share a first letter";
    }
    first[static_cast<unsigned char>(letter)] = static_cast<std::uint8_t>(i + 1);
    first[static_cast<unsigned char>(letter - 'a' + 'A')] = static_cast<std::uint8_t>(i + 1);
  }
  return first;
}();

constexpr std::uint32_t byte_pair(char first, char second) {
  return static_cast<unsigned char>(first) | (static_cast<std::uint32_t>(static_cast<unsigned char>(second)) << 8);
}

// By the two bytes a keyword's first two letters may be written as (the first in the low byte), either letter
// in either case, whether a keyword may begin there: the first letters alone stand at about every third byte of
// a text, the pairs rarely, and the scan of a whole source then seldom leaves its one lookup per byte.
constexpr std::array<std::uint64_t, 1024> kKeywordPairs = [] {
  std::array<std::uint64_t, 1024> pairs{};
  for (const std::string_view keyword : kKeywords) {
    for (const char first : {keyword[0], static_cast<char>(keyword[0] - 'a' + 'A')}) {
      for (const char second : {keyword[1], static_cast<char>(keyword[1] - 'a' + 'A')}) {
        const std::uint32_t pair = byte_pair(first, second);
        pairs[pair >> 6] |= std::uint64_t{1} << (pair & 63);
      }
    }
  }
  return pairs;
}();

// Whether one of the keywords, in any ASCII case, begins at `at`.
bool keyword_at(std::string_view text, std::size_t at) {
  const std::uint8_t which = kKeywordByFirst[static_cast<unsigned char>(text[at])];
  if (which == 0) return false;
  const std::string_view keyword = kKeywords[which - 1];
  if (text.size() - at < keyword.size()) return false;
  for (std::size_t i = 1; i < keyword.size(); ++i) {
    if (ascii_lower(text[at + i]) != keyword[i]) return false;
  }
  return true;
}

constexpr std::string_view kLongS = "\xC5\xBF";
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

// Whether `line` opens with one of the keywords as the annotation pattern's case folding reads them: each
// letter in either ASCII case, `s` also as LONG S and `k` also as KELVIN SIGN. Only such a line can match the
// pattern, which is then run on it to settle the word boundary and the captures.
bool opens_with_keyword(std::string_view line) {
  if (line.empty()) return false;
  const std::uint8_t which = kKeywordByFirst[static_cast<unsigned char>(line.front())];
  std::string_view keyword;
  if (which != 0) {
    keyword = kKeywords[which - 1];
  } else if (line.starts_with(kLongS)) {
    keyword = "safety";
  } else {
    return false;
  }
  std::size_t at = 0;
  for (const char letter : keyword) {
    const std::string_view rest = line.substr(at);
    if (!rest.empty() && ascii_lower(rest.front()) == letter) {
      at += 1;
    } else if (letter == 's' && rest.starts_with(kLongS)) {
      at += kLongS.size();
    } else if (letter == 'k' && rest.starts_with(kKelvinSign)) {
      at += kKelvinSign.size();
    } else {
      return false;
    }
  }
  return true;
}

// The offsets where a keyword may begin, and those of the two letters the annotation pattern's Unicode case
// folding takes for keyword letters (LONG S, U+017F, for `s`; KELVIN SIGN, U+212A, for `k`), ascending; empty
// when no keyword stands in the source in any ASCII case, whatever variants it holds. A comment none of them
// lies in holds no annotation.
std::vector<std::uint32_t> keyword_offsets(std::string_view source) {
  std::vector<std::uint32_t> offsets;
  for (std::size_t at = 0; (at = find_annotation_keyword(source, at)) != std::string_view::npos; ++at) {
    offsets.push_back(static_cast<std::uint32_t>(at));
  }
  if (offsets.empty()) return offsets;
  bool variants = false;
  for (const std::string_view variant : {kLongS, kKelvinSign}) {
    for (std::size_t at = 0; (at = source.find(variant, at)) != std::string_view::npos; ++at) {
      offsets.push_back(static_cast<std::uint32_t>(at));
      variants = true;
    }
  }
  if (variants) std::ranges::sort(offsets);
  return offsets;
}

// The annotation of one comment line on 1-based line `line`, if it has one.
std::optional<Annotation> line_annotation(std::string_view text, std::uint32_t line) {
  const std::string_view stripped = strip_comment_markers(text);
  if (!opens_with_keyword(stripped)) return std::nullopt;
  const auto captures = annotation_pattern().search(stripped);
  if (!captures) return std::nullopt;
  Annotation annotation;
  annotation.kind = std::string((*captures)[1].value_or(""));
  std::transform(annotation.kind.begin(), annotation.kind.end(), annotation.kind.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  annotation.text = std::string(utf8_first_chars(trim_unicode_space((*captures)[2].value_or("")), 200));
  annotation.line = line;
  return annotation;
}

// Appends the annotations of `comment`, which begins at byte `start` of the source on 1-based line `line`,
// reading only its lines that hold one of `offsets` (the source offsets of keyword_offsets from the comment's
// start on): a line opening with a keyword holds one, its first letter's or that of a LONG S or KELVIN SIGN
// among its letters, so the lines between are passed over unread. The lines are those
// scan_comment_annotations splits the comment into.
void append_annotations_on_offset_lines(std::string_view comment, std::uint32_t start, std::uint32_t line,
                                        std::span<const std::uint32_t> offsets, std::vector<Annotation>& found) {
  std::size_t line_start = 0;
  for (const std::uint32_t offset : offsets) {
    const std::size_t at = offset - start;
    if (at >= comment.size()) return;
    if (at < line_start) continue;  // on the line read last
    for (std::size_t end; (end = comment.find('\n', line_start)) < at; line_start = end + 1) ++line;
    const std::size_t end = comment.find('\n', at);
    std::string_view text = comment.substr(line_start, end - line_start);
    if (end != std::string_view::npos && text.ends_with('\r')) text.remove_suffix(1);
    if (std::optional<Annotation> annotation = line_annotation(text, line)) found.push_back(std::move(*annotation));
    if (end == std::string_view::npos) return;
    line_start = end + 1;
    ++line;
  }
}

}  // namespace

std::size_t find_annotation_keyword(std::string_view text, std::size_t from) {
  std::size_t at = from;
#if defined(__SSE2__)
  // Sixteen positions at a time where the processor has 16-byte vectors: a keyword begins only where the three
  // bytes from there, each with its case bit set, spell the first three letters of one (every keyword has three
  // or more, and the case bit maps no byte other than a letter's two cases onto a lower case letter). Each
  // position so marked is then compared whole, in order. A block reads the two bytes after its last position.
  const __m128i case_bit = _mm_set1_epi8(0x20);
  __m128i heads[kKeywords.size()][3];
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    for (std::size_t i = 0; i < 3; ++i) heads[k][i] = _mm_set1_epi8(kKeywords[k][i]);
  }
  const auto lowered = [&](std::size_t offset) {
    return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + offset)), case_bit);
  };
  for (; at + 18 <= text.size(); at += 16) {
    const __m128i first = lowered(at);
    const __m128i second = lowered(at + 1);
    const __m128i third = lowered(at + 2);
    __m128i marked = _mm_setzero_si128();
    for (const auto& head : heads) {
      marked = _mm_or_si128(marked, _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, head[0]),
                                                                _mm_cmpeq_epi8(second, head[1])),
                                                  _mm_cmpeq_epi8(third, head[2])));
    }
    for (auto marks = static_cast<unsigned>(_mm_movemask_epi8(marked)); marks != 0; marks &= marks - 1) {
      const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(marks));
      if (keyword_at(text, candidate)) return candidate;
    }
  }
#endif
  // Every keyword has three letters or more, so none begins at the last byte.
  for (; at + 1 < text.size(); ++at) {
    const std::uint32_t pair = byte_pair(text[at], text[at + 1]);
    if ((kKeywordPairs[pair >> 6] >> (pair & 63) & 1) == 0) continue;
    if (keyword_at(text, at)) return at;
  }
  return std::string_view::npos;
}

bool has_annotation_keyword(std::string_view text) { return find_annotation_keyword(text, 0) != std::string_view::npos; }

std::vector<Annotation> scan_comment_annotations(std::string_view comment, std::uint32_t line) {
  std::vector<Annotation> found;
  for_each_line(comment, [&](std::string_view text, std::size_t index) {
    if (std::optional<Annotation> annotation = line_annotation(text, line + static_cast<std::uint32_t>(index))) {
      found.push_back(std::move(*annotation));
    }
    return true;
  });
  return found;
}

std::optional<std::vector<Annotation>> collect_annotations(TSNode root, std::string_view source,
                                                           std::span<const std::string_view> comment_kinds) {
  const std::vector<std::uint32_t> offsets = keyword_offsets(source);
  if (offsets.empty()) return std::nullopt;
  std::vector<Annotation> found;
  // A cursor walk in document order: indexed child access would rescan each child list from its start. A node
  // whose bytes hold no keyword holds no comment with an annotation: its subtree is passed over.
  walk_subtree(root, [&](TSNode node) {
    const std::uint32_t start = ts_node_start_byte(node);
    const auto next = std::ranges::lower_bound(offsets, start);
    if (next == offsets.end() || *next >= ts_node_end_byte(node)) return false;
    if (std::find(comment_kinds.begin(), comment_kinds.end(), std::string_view(ts_node_type(node))) !=
        comment_kinds.end()) {
      const std::uint32_t line = ts_node_start_point(node).row + 1;
      append_annotations_on_offset_lines(node_text(node, source), start, line,
                                         std::span(next, offsets.end()), found);
    }
    return true;
  });
  if (found.empty()) return std::nullopt;
  return found;
}

std::optional<std::string> content_skip_reason(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::optional<std::string> reason = generated_reason(text)) return reason;
  if (looks_minified(text)) return "minified";
  return std::nullopt;
}

std::vector<std::string> procedure_names(std::string_view text) {
  std::vector<std::string> names;
  // The pattern is case-sensitive and every match holds the word: most doc strings hold none.
  if (text.find("procedure") == std::string_view::npos) return names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto captures = procedure_pattern().search(text, start);
    if (!captures) break;
    const std::string_view whole = *(*captures)[0];
    names.emplace_back((*captures)[1].value_or(""));
    const std::size_t end = static_cast<std::size_t>(whole.data() + whole.size() - text.data());
    start = end > start ? end : start + 1;
  }
  return names;
}

}  // namespace vantrel::ingest
