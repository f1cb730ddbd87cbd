#include "server/sources/line_search.hpp"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ferrule::sources {
namespace {

std::size_t line_end(std::string_view text, std::size_t start) {
  const std::size_t end = text.find('\n', start);
  return end == std::string_view::npos ? text.size() : end;
}

// The start of the line before the one that starts at `start` (> 0).
std::size_t previous_line_start(std::string_view text, std::size_t start) {
  if (start < 2) return 0;
  const std::size_t newline = text.rfind('\n', start - 2);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

bool same_on_lines_and_texts(const std::string& pattern) {
  return pattern.find("\\A") == std::string::npos && pattern.find("\\z") == std::string::npos &&
         pattern.find("(?") == std::string::npos;
}

bool is_plain_literal(const std::string& pattern) {
  return pattern.find_first_of("\\.+*?()|[]{}^$") == std::string::npos;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII upper-case letters of `text` lower-cased into `out` (of the same size), eight bytes at a time: a byte's
// high bit marks it as a letter from A to Z when it is at least "A", at most "Z" and below 0x80.
void lower_ascii_letters(std::string_view text, char* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t at_least_a = low7 + (0x80 - 'A') * kOnes;
    const std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = (at_least_a ^ above_z) & ~word & kHigh;
    word |= upper >> 2;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

bool holds(std::string_view text, const std::string& piece) {
  return ::memmem(text.data(), text.size(), piece.data(), piece.size()) != nullptr;
}

// Pieces shorter than this are not worth a scan of their own.
constexpr int kMinPieceLength = 3;

}  // namespace

std::expected<LineSearch, std::string> LineSearch::compile(const std::string& pattern, bool case_insensitive) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!case_insensitive);
  auto line_regex = std::make_shared<const RE2>(pattern, options);
  if (!line_regex->ok()) return std::unexpected(line_regex->error());
  LineSearch search;
  search.line_regex_ = std::move(line_regex);
  if (same_on_lines_and_texts(pattern)) {
    auto text_regex = std::make_shared<const RE2>("(?m)" + pattern, options);
    if (text_regex->ok()) search.text_regex_ = std::move(text_regex);
  }
  if (!case_insensitive && same_on_lines_and_texts(pattern) && !is_plain_literal(pattern)) {
    auto pieces = std::make_shared<re2::FilteredRE2>(kMinPieceLength);
    int id = 0;
    if (pieces->Add(pattern, options, &id) == RE2::NoError) {
      std::vector<std::string> atoms;
      pieces->Compile(&atoms);
      if (!atoms.empty() && std::all_of(atoms.begin(), atoms.end(), [](const std::string& a) { return is_ascii(a); })) {
        search.required_pieces_ = std::move(pieces);
        search.pieces_ = std::move(atoms);
      }
    }
  }
  return search;
}

bool LineSearch::may_match(std::string_view text, std::string& scratch) const {
  if (!required_pieces_) return true;
  // Lower-casing ASCII letters only is enough: every piece is ASCII, and the pattern is case-sensitive, so a
  // match holds each of its pieces with the letters as written, which lower-case to the piece.
  scratch.resize(text.size());
  lower_ascii_letters(text, scratch.data());
  const std::string_view lowered(scratch);
  std::vector<int> found;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (holds(lowered, pieces_[i])) found.push_back(static_cast<int>(i));
  }
  std::vector<int> possible;
  required_pieces_->AllPotentials(found, &possible);
  return !possible.empty();
}

std::size_t LineSearch::next_matching_line(std::string_view text, std::size_t from) const {
  while (from < text.size()) {
    std::size_t start = from;
    if (text_regex_) {
      // A match anywhere on a line is also a match of the multi-line pattern at the same place, so the leftmost
      // match of the text never lies past the next matching line; it may span lines, hence the confirmation.
      re2::StringPiece found;
      if (!text_regex_->Match(text, from, text.size(), RE2::UNANCHORED, &found, 1)) return std::string_view::npos;
      const auto at = static_cast<std::size_t>(found.data() - text.data());
      if (at > from) {
        const std::size_t newline = text.rfind('\n', at - 1);
        start = newline == std::string_view::npos || newline < from ? from : newline + 1;
      }
      // An empty match after a final "\n" lies on no line: that newline opens none.
      if (start >= text.size()) return std::string_view::npos;
    }
    const std::size_t end = line_end(text, start);
    if (RE2::PartialMatch(text.substr(start, end - start), *line_regex_)) return start;
    from = end + 1;
  }
  return std::string_view::npos;
}

std::uint64_t LineSearch::search(std::string_view text, std::uint64_t context, std::uint64_t max_matches,
                                 std::vector<FoundLine>& out) const {
  std::size_t cursor = 0;  // start of line `cursor_line`; every line before it has been dealt with
  std::uint64_t cursor_line = 1;
  std::uint64_t after_until = 0;  // last context line owed to the latest match
  std::uint64_t matches = 0;
  const auto emit = [&](bool is_match) {
    const std::size_t end = line_end(text, cursor);
    out.push_back(FoundLine{cursor_line, text.substr(cursor, end - cursor), is_match});
    cursor = end + 1;
    ++cursor_line;
  };
  while (matches < max_matches && cursor < text.size()) {
    const std::size_t found = next_matching_line(text, cursor);
    if (found == std::string_view::npos) break;
    while (cursor < found && cursor_line <= after_until) emit(false);
    const auto skipped = static_cast<std::uint64_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(cursor), text.begin() + static_cast<std::ptrdiff_t>(found), '\n'));
    const std::uint64_t number = cursor_line + skipped;
    const std::uint64_t first = std::max(cursor_line, number > context ? number - context : 1);
    std::size_t start = found;
    for (std::uint64_t line = number; line > first; --line) start = previous_line_start(text, start);
    cursor = start;
    cursor_line = first;
    while (cursor_line < number) emit(false);
    emit(true);
    ++matches;
    after_until = number + context;
  }
  if (matches < max_matches) {
    while (cursor < text.size() && cursor_line <= after_until) emit(false);
  }
  return matches;
}

}  // namespace ferrule::sources
