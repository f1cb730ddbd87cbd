#include "parsers/shared/conditional_branches.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace vantrel::ingest {

// The conditionals of a text, by the order they open in: how many branches each has, and whether a copy keeps
// one branch of it (a conditional it leaves alone keeps its directives and every branch, as written).
struct BranchCopies::Found {
  std::vector<std::size_t> counts;
  std::vector<bool> chosen;

  // The most branches a chosen conditional has.
  std::size_t most_branches() const {
    std::size_t most = 0;
    for (std::size_t id = 0; id < counts.size(); ++id) {
      if (chosen[id]) most = std::max(most, counts[id]);
    }
    return most;
  }
};

namespace {

enum class Directive : std::uint8_t { none, open, next, close };

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }
bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The name of the directive a line holds (`if` for `#  if X`), empty when it holds none.
std::string_view directive_name(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at == line.size() || line[at] != '#') return {};
  ++at;
  while (at < line.size() && is_blank(line[at])) ++at;
  std::size_t end = at;
  while (end < line.size() && is_word(line[end])) ++end;
  return line.substr(at, end - at);
}

// The conditional directive a line holds (`#  ifdef X`, `#else // X`); the word must end where the directive's
// name does, so `#ifdefx` or `#include` is none.
Directive directive_of(std::string_view line) {
  const std::string_view word = directive_name(line);
  if (word == "if" || word == "ifdef" || word == "ifndef") return Directive::open;
  if (word == "elif" || word == "else" || word == "elifdef" || word == "elifndef") return Directive::next;
  if (word == "endif") return Directive::close;
  return Directive::none;
}

// Whether a block comment is still open at the end of `line`, given whether one was open at its start. Strings
// and character literals on the line are passed over so that a "/*" inside one opens nothing.
bool comment_open_after(std::string_view line, bool open) {
  // Most lines hold no comment mark at all: only a slash opens a comment and only "*/" closes one.
  if (open ? line.find("*/") == std::string_view::npos : line.find('/') == std::string_view::npos) return open;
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

// No conditional: the owner of a line that is not a directive, or of one without its `#if`.
constexpr std::size_t kNoConditional = static_cast<std::size_t>(-1);

// Walks the lines of `text`, calling `on_line(first byte, byte count, directive, open conditionals, owner)`. A
// conditional directive continued over several lines reports each of its lines as that directive. The
// directive line itself is reported with the conditionals as they stand after it, and with the number of the
// conditional it opens, continues or closes as its owner.
template <typename OnLine>
void walk_lines(std::string_view text, OnLine&& on_line) {
  std::vector<OpenConditional> open;
  std::size_t opened = 0;
  bool in_comment = false;
  bool continued = false;
  Directive continued_as = Directive::none;
  std::size_t owner = kNoConditional;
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
      owner = kNoConditional;
      if (directive == Directive::open) {
        owner = opened;
        open.push_back(OpenConditional{opened++, 0});
      } else if (directive == Directive::next && !open.empty()) {
        owner = open.back().id;
        ++open.back().branch;
      } else if (directive == Directive::close && !open.empty()) {
        owner = open.back().id;
        open.pop_back();
      }
    }
    on_line(start, end - start, directive, open, directive == Directive::none ? kNoConditional : owner);
    continued = directive != Directive::none && continues(line);
    continued_as = directive;
    if (directive == Directive::none) in_comment = comment_open_after(line, in_comment);
    start = end + 1;
  }
}

using Conditionals = BranchCopies::Found;

// Every conditional of `text` is chosen without `near`; with it, those whose lines from the `#if` to the `#endif`
// (or the end of the text) meet or border one of its spans.
Conditionals conditionals_of(std::string_view text, const std::vector<LineSpan>* near) {
  Conditionals found;
  std::vector<std::uint32_t> first_lines;
  std::vector<bool> closed;
  std::uint32_t line = 0;
  const auto meets = [&](std::uint32_t first, std::uint32_t last) {
    return std::ranges::any_of(*near, [&](const LineSpan& span) {
      return first <= span.last_line + 1 && span.first_line <= last + 1;
    });
  };
  walk_lines(text, [&](std::size_t, std::size_t, Directive directive, const std::vector<OpenConditional>& open,
                       std::size_t owner) {
    ++line;
    if (owner == kNoConditional) return;
    // A directive continued over lines reports each of them; the conditional opens on the first.
    if (directive == Directive::open && owner == found.counts.size()) {
      found.counts.push_back(1);
      found.chosen.push_back(near == nullptr);
      first_lines.push_back(line);
      closed.push_back(false);
    } else if (directive == Directive::next) {
      found.counts[owner] = open.back().branch + 1;
    } else if (directive == Directive::close) {
      closed[owner] = true;
      if (near != nullptr) found.chosen[owner] = meets(first_lines[owner], line);
    }
  });
  // A conditional left open runs to the end of the text.
  for (std::size_t id = 0; id < closed.size() && near != nullptr; ++id) {
    if (!closed[id]) found.chosen[id] = meets(first_lines[id], line);
  }
  return found;
}

std::optional<BranchCopy> copy_keeping(std::string_view text, std::size_t branch, const Conditionals& found) {
  if (found.most_branches() == 0) return std::nullopt;
  BranchCopy copy{std::string(text), {}, {}};
  walk_lines(text, [&](std::size_t first, std::size_t size, Directive directive,
                       const std::vector<OpenConditional>& open, std::size_t owner) {
    // A directive of a chosen conditional (or one without its `#if`) goes, and so does every line inside a
    // branch of a chosen conditional that the copy does not keep.
    const bool own_directive = directive != Directive::none && (owner == kNoConditional || found.chosen[owner]);
    const auto kept_branch = [&](const OpenConditional& c) {
      return !found.chosen[c.id] || c.branch == std::min(branch, found.counts[c.id] - 1);
    };
    // A directive line is reported inside the conditional it opens or continues; the text it stands in is that
    // of the conditionals around that one.
    const bool inside_own = directive != Directive::none && directive != Directive::close &&
                            owner != kNoConditional && !open.empty() && open.back().id == owner;
    const auto around = inside_own ? std::span(open).first(open.size() - 1) : std::span(open);
    const bool dropped = !std::ranges::all_of(around, kept_branch);
    const bool kept = !own_directive && !dropped && (!inside_own || kept_branch(open.back()));
    copy.blanked_lines.push_back(!kept);
    copy.dropped_lines.push_back(dropped);
    if (!kept) {
      // A line's carriage return stays with it; every other byte is a space.
      for (std::size_t i = first; i < first + size; ++i) {
        if (copy.text[i] != '\r') copy.text[i] = ' ';
      }
    }
  });
  return copy;
}

}  // namespace

std::size_t conditional_branch_count(std::string_view text) {
  // A cheap test first: most files of a tree hold no directive at all.
  if (text.find('#') == std::string_view::npos) return 0;
  return conditionals_of(text, nullptr).most_branches();
}

std::size_t conditional_branch_count(std::string_view text, const std::vector<LineSpan>& near) {
  return BranchCopies(text, near).branch_count();
}

std::vector<ConditionalText> closed_conditionals(std::string_view text) {
  std::vector<ConditionalText> closed;
  if (text.find('#') == std::string_view::npos) return closed;
  std::vector<ConditionalText> open;
  walk_lines(text, [&](std::size_t first, std::size_t size, Directive directive, const std::vector<OpenConditional>&,
                       std::size_t owner) {
    if (directive == Directive::none || owner == kNoConditional) return;
    // A directive continued over lines reports each of them, the first one alone with its name.
    const std::string_view line = text.substr(first, size);
    const bool continued = directive_name(line).empty();
    const std::size_t end = first + size;
    if (continued) {
      // A closing directive's group has closed already.
      if (directive == Directive::close) {
        if (!closed.empty()) closed.back().directives.back().second = end;
        return;
      }
      if (open.empty()) return;
      ConditionalText& group = open.back();
      group.directives.back().second = end;
      group.branches.back() = {end, end};
      if (directive == Directive::open) {
        group.opening = text.substr(group.directives.front().first, end - group.directives.front().first);
      }
      return;
    }
    const std::size_t hash = text.find('#', first);
    if (directive == Directive::open) {
      ConditionalText group;
      group.opening = text.substr(hash, end - hash);
      open.push_back(std::move(group));
    } else {
      open.back().branches.back().second = hash;
      if (directive_name(line) == "else") open.back().has_else = true;
    }
    open.back().directives.emplace_back(hash, end);
    if (directive == Directive::close) {
      closed.push_back(std::move(open.back()));
      open.pop_back();
    } else {
      open.back().branches.emplace_back(end, end);
    }
  });
  return closed;
}

std::vector<std::uint32_t> conditional_directive_lines(std::string_view text) {
  std::vector<std::uint32_t> lines;
  if (text.find('#') == std::string_view::npos) return lines;
  std::uint32_t line = 0;
  walk_lines(text, [&](std::size_t, std::size_t, Directive directive, const std::vector<OpenConditional>&,
                       std::size_t) {
    ++line;
    if (directive != Directive::none) lines.push_back(line);
  });
  return lines;
}

std::optional<BranchCopy> keep_branch(std::string_view text, std::size_t branch) {
  if (text.find('#') == std::string_view::npos) return std::nullopt;
  return copy_keeping(text, branch, conditionals_of(text, nullptr));
}

std::optional<BranchCopy> keep_branch(std::string_view text, std::size_t branch, const std::vector<LineSpan>& near) {
  return BranchCopies(text, near).keep(branch);
}

BranchCopies::BranchCopies(std::string_view text, const std::vector<LineSpan>& near)
    : text_(text), found_(std::make_unique<Found>()) {
  if (text.find('#') != std::string_view::npos) *found_ = conditionals_of(text, &near);
}

BranchCopies::~BranchCopies() = default;

std::size_t BranchCopies::branch_count() const { return found_->most_branches(); }

std::optional<BranchCopy> BranchCopies::keep(std::size_t branch) const { return copy_keeping(text_, branch, *found_); }

}  // namespace vantrel::ingest
