#include "vault/link_matches.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {
namespace {

// The byte length of the white space character at `at` (Unicode White_Space, as the patterns' "\s"), 0 if none.
std::size_t white_space_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
  // Every white space character past ASCII is encoded with one of these lead bytes.
  if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3) return 0;
  const CodePoint point = code_point_at(text, at);
  return is_white_space(point.value) ? point.length : 0;
}

std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const std::size_t length = white_space_length(text, at);
    if (length == 0) break;
    at += length;
  }
  return at;
}

std::size_t find_byte(std::string_view text, std::size_t from, char byte) {
  if (from >= text.size()) return text.size();
  const void* found = std::memchr(text.data() + from, byte, text.size() - from);
  return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// The scans of the walk; each gives the first position at or after `from` that it stops at, the text's size if
// none. Continuation bytes of UTF-8 never equal a stop byte or a white space lead, so stepping bytewise is exact.
std::size_t scan_close(std::string_view text, std::size_t from) { return find_byte(text, from, ']'); }
std::size_t scan_quote(std::string_view text, std::size_t from) { return find_byte(text, from, '"'); }

std::size_t scan_image_open(std::string_view text, std::size_t from) {
  for (std::size_t at = find_byte(text, from, '!'); at < text.size(); at = find_byte(text, at + 1, '!')) {
    if (at + 1 < text.size() && text[at + 1] == '[') return at;
  }
  return text.size();
}

std::size_t scan_wiki_target(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && text[at] != ']' && text[at] != '|' && text[at] != '\n') ++at;
  return at;
}

std::size_t scan_wiki_alias(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && text[at] != ']' && text[at] != '\n') ++at;
  return at;
}

std::size_t scan_destination(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && text[at] != ')' && white_space_length(text, at) == 0) ++at;
  return at;
}

// One scan with its last answer kept: no stop lies in [start, found), so a query from inside that range has the
// same answer. The walk's queries never go back, so each scan reads each byte about once.
class CachedScan {
 public:
  using Scan = std::size_t (*)(std::string_view, std::size_t);
  CachedScan(std::string_view text, Scan scan) : text_(text), scan_(scan) {}

  std::size_t from(std::size_t start) {
    if (start >= text_.size()) return text_.size();
    if (!valid_ || start < start_ || start > found_) {
      found_ = scan_(text_, start);
      start_ = start;
      valid_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  Scan scan_;
  bool valid_ = false;
  std::size_t start_ = 0;
  std::size_t found_ = 0;
};

LinkMatchGroup group(std::size_t start, std::size_t end) { return {true, start, end}; }

class Walk {
 public:
  Walk(const VaultPatterns& patterns, std::string_view text)
      : patterns_(patterns),
        text_(text),
        close_(text, scan_close),
        image_open_(text, scan_image_open),
        destination_(text, scan_destination),
        quote_(text, scan_quote),
        wiki_target_(text, scan_wiki_target),
        wiki_alias_(text, scan_wiki_alias) {}

  // Whether no link of either kind can start any more.
  bool done(bool wikilinks) const { return markdown_done_ && (wiki_done_ || !wikilinks); }

  // The markdown link starting at the '[' at `open`, when it is the next one.
  std::optional<LinkMatch> markdown_at(std::size_t open) {
    if (markdown_done_ || open < markdown_next_) return std::nullopt;
    std::optional<LinkMatch> match;
    if (ahead_) {
      if (ahead_->start != open) return std::nullopt;
      match = std::move(ahead_);
      ahead_.reset();
    } else {
      match = read_markdown(open);
    }
    if (match) markdown_next_ = match->end;
    return match;
  }

  // The wiki link starting at the '[' at `open`, when it is the next one.
  std::optional<LinkMatch> wiki_at(std::size_t open) {
    if (wiki_done_ || open < wiki_next_) return std::nullopt;
    const std::size_t size = text_.size();
    if (open + 1 >= size || text_[open + 1] != '[') return std::nullopt;
    const std::size_t target_end = wiki_target_.from(open + 2);
    if (target_end >= size) {
      wiki_done_ = true;  // no ']', '|' or line feed is left, so no later "[[" closes either
      return std::nullopt;
    }
    if (target_end == open + 2) return std::nullopt;
    LinkMatch match;
    match.wiki = true;
    match.start = open;
    match.groups[1] = group(open + 2, target_end);
    std::size_t close = target_end;
    if (text_[target_end] == '|') {
      close = wiki_alias_.from(target_end + 1);
      match.groups[2] = group(target_end + 1, close);
    }
    if (close + 1 >= size || text_[close] != ']' || text_[close + 1] != ']') return std::nullopt;
    match.end = close + 2;
    wiki_next_ = match.end;
    return match;
  }

 private:
  std::optional<LinkMatch> read_markdown(std::size_t open) {
    const std::size_t size = text_.size();
    // The text runs to the first ']' unless an image inside it carries the text past that bracket.
    const std::size_t close = close_.from(open + 1);
    if (close >= size) {
      markdown_done_ = true;  // no ']' is left, so no later '[' opens a link either
      return std::nullopt;
    }
    if (close == failed_close_) return std::nullopt;  // what follows the ']' was read and is no destination
    if (image_open_.from(open + 1) + 1 < close) {
      ahead_ = leftmost_pattern_match(patterns_.markdown_link(), text_, open);
      if (!ahead_) {
        markdown_done_ = true;
        return std::nullopt;
      }
      if (ahead_->start != open) return std::nullopt;
      std::optional<LinkMatch> match = std::move(ahead_);
      ahead_.reset();
      return match;
    }
    LinkMatch match;
    match.start = open;
    match.groups[1] = group(open + 1, close);
    if (read_destination(close, match)) return match;
    failed_close_ = close;
    return std::nullopt;
  }

  // "(destination)" or "(destination "title")" right after the text's closing bracket.
  bool read_destination(std::size_t close, LinkMatch& match) {
    const std::size_t size = text_.size();
    const std::size_t start = close + 2;
    if (start >= size || text_[close + 1] != '(') return false;
    const std::size_t end = destination_.from(start);
    if (end == start || end >= size) return false;
    match.groups[2] = group(start, end);
    if (text_[end] == ')') {
      match.end = end + 1;
      return true;
    }
    const std::size_t quote = skip_white_space(text_, end);
    if (quote >= size || text_[quote] != '"') return false;
    const std::size_t closing = quote_.from(quote + 1);
    if (closing + 1 >= size || text_[closing + 1] != ')') return false;
    match.groups[3] = group(quote + 1, closing);
    match.end = closing + 2;
    return true;
  }

  const VaultPatterns& patterns_;
  std::string_view text_;
  CachedScan close_, image_open_, destination_, quote_, wiki_target_, wiki_alias_;
  std::size_t markdown_next_ = 0;
  std::size_t wiki_next_ = 0;
  bool markdown_done_ = false;
  bool wiki_done_ = false;
  std::size_t failed_close_ = std::string_view::npos;
  std::optional<LinkMatch> ahead_;  // the pattern's next markdown link, which starts at a later '['
};

}  // namespace

std::optional<LinkMatch> leftmost_pattern_match(const RE2& pattern, std::string_view text, std::size_t from) {
  const re2::StringPiece whole(text.data(), text.size());
  std::array<re2::StringPiece, 4> captures;
  const int count = std::min(pattern.NumberOfCapturingGroups() + 1, 4);
  if (from > text.size() || !pattern.Match(whole, from, text.size(), RE2::UNANCHORED, captures.data(), count)) {
    return std::nullopt;
  }
  LinkMatch match;
  match.start = static_cast<std::size_t>(captures[0].data() - text.data());
  match.end = match.start + captures[0].size();
  for (std::size_t g = 1; g < static_cast<std::size_t>(count); ++g) {
    if (captures[g].data() == nullptr) continue;
    const auto start = static_cast<std::size_t>(captures[g].data() - text.data());
    match.groups[g] = group(start, start + captures[g].size());
  }
  return match;
}

void find_link_matches(const VaultPatterns& patterns, std::string_view text, bool wikilinks,
                       std::vector<LinkMatch>& out) {
  out.clear();
  Walk walk(patterns, text);
  for (std::size_t open = find_byte(text, 0, '['); open < text.size(); open = find_byte(text, open + 1, '[')) {
    if (auto match = walk.markdown_at(open)) out.push_back(*match);
    if (wikilinks) {
      if (auto match = walk.wiki_at(open)) out.push_back(*match);
    }
    if (walk.done(wikilinks)) break;
  }
}

}  // namespace vantrel::ingest::vault
