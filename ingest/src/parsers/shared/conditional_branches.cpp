#include "parsers/shared/conditional_branches.hpp"

#include <algorithm>
#include <cstdint>

namespace vantrel::ingest {
namespace {

enum class Directive : std::uint8_t { none, open, next, close };

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }
bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The conditional directive a line holds (`#  ifdef X`, `#else // X`); the word must end where the directive's
// name does, so `#ifdefx` or `#include` is none.
Directive directive_of(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at == line.size() || line[at] != '#') return Directive::none;
  ++at;
  while (at < line.size() && is_blank(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && is_word(line[end])) ++end;
  const std::string_view word = line.substr(at, end - at);
  if (word == "if" || word == "ifdef" || word == "ifndef") return Directive::open;
  if (word == "elif" || word == "else" || word == "elifdef" || word == "elifndef") return Directive::next;
  if (word == "endif") return Directive::close;
  return Directive::none;
}

// Whether a block comment is still open at the end of `line`, given whether one was open at its start. Strings
// and character literals on the line are passed over so that a "/*" inside one opens nothing.
bool comment_open_after(std::string_view line, bool open) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (open) {
      if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '/') {
        open = false;
        ++i;
      }
      continue;
    }
    const char c = line[i];
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return false;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      open = true;
      ++i;
    } else if (c == '"' || c == '\'') {
      for (++i; i < line.size() && line[i] != c; ++i) {
        if (line[i] == '\\') ++i;
      }
    }
  }
  return open;
}

bool continues(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && is_blank(line[end - 1])) --end;
  return end > 0 && line[end - 1] == '\\';
}

// One open conditional while the lines are walked: its number in the order the conditionals open, and the
// branch the walk is in.
struct OpenConditional {
  std::size_t id;
  std::size_t branch;
};

// Walks the lines of `text`, calling `on_line(first byte, byte count, directive, open conditionals)`. A
// conditional directive continued over several lines reports each of its lines as that directive. The
// directive line itself is reported with the conditionals as they stand after it.
template <typename OnLine>
void walk_lines(std::string_view text, OnLine&& on_line) {
  std::vector<OpenConditional> open;
  std::size_t opened = 0;
  bool in_comment = false;
  bool continued = false;
  Directive continued_as = Directive::none;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    Directive directive = Directive::none;
    if (continued) {
      directive = continued_as;
    } else if (!in_comment) {
      directive = directive_of(line);
      if (directive == Directive::open) {
        open.push_back(OpenConditional{opened++, 0});
      } else if (directive == Directive::next && !open.empty()) {
        ++open.back().branch;
      } else if (directive == Directive::close && !open.empty()) {
        open.pop_back();
      }
    }
    on_line(start, end - start, directive, open);
    continued = directive != Directive::none && continues(line);
    continued_as = directive;
    if (directive == Directive::none) in_comment = comment_open_after(line, in_comment);
    start = end + 1;
  }
}

// The number of branches of each conditional, by the order they open in.
std::vector<std::size_t> branch_counts(std::string_view text) {
  std::vector<std::size_t> counts;
  walk_lines(text, [&](std::size_t, std::size_t, Directive directive, const std::vector<OpenConditional>& open) {
    if (directive == Directive::open) counts.push_back(1);
    if (directive == Directive::next && !open.empty()) counts[open.back().id] = open.back().branch + 1;
  });
  return counts;
}

}  // namespace

std::size_t conditional_branch_count(std::string_view text) {
  // A cheap test first: most files of a tree hold no directive at all.
  if (text.find('#') == std::string_view::npos) return 0;
  const std::vector<std::size_t> counts = branch_counts(text);
  return counts.empty() ? 0 : std::ranges::max(counts);
}

std::vector<std::uint32_t> conditional_directive_lines(std::string_view text) {
  std::vector<std::uint32_t> lines;
  if (text.find('#') == std::string_view::npos) return lines;
  std::uint32_t line = 0;
  walk_lines(text, [&](std::size_t, std::size_t, Directive directive, const std::vector<OpenConditional>&) {
    ++line;
    if (directive != Directive::none) lines.push_back(line);
  });
  return lines;
}

std::optional<BranchCopy> keep_branch(std::string_view text, std::size_t branch) {
  if (text.find('#') == std::string_view::npos) return std::nullopt;
  const std::vector<std::size_t> counts = branch_counts(text);
  if (counts.empty()) return std::nullopt;
  BranchCopy copy{std::string(text), {}};
  walk_lines(text, [&](std::size_t first, std::size_t size, Directive directive,
                       const std::vector<OpenConditional>& open) {
    const bool kept = directive == Directive::none && std::ranges::all_of(open, [&](const OpenConditional& c) {
                        return c.branch == std::min(branch, counts[c.id] - 1);
                      });
    copy.blanked_lines.push_back(!kept);
    if (!kept) {
      // A line's carriage return stays with it; every other byte is a space.
      for (std::size_t i = first; i < first + size; ++i) {
        if (copy.text[i] != '\r') copy.text[i] = ' ';
      }
    }
  });
  return copy;
}

}  // namespace vantrel::ingest
