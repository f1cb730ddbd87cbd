#include "text/regex_first_capture.hpp"

#include <re2/re2.h>

#include <cctype>
#include <charconv>
#include <vector>

namespace tessel::text {
namespace {

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The group a template reference names: a decimal number is a group index, anything else a group name.
std::optional<int> group_of(const re2::RE2& re, std::string_view name) {
  int index = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  if (error == std::errc() && end == name.data() + name.size()) return index;
  const auto& named = re.NamedCapturingGroups();
  auto found = named.find(std::string(name));
  if (found == named.end()) return std::nullopt;
  return found->second;
}

// "$$" is a dollar sign; "$name" takes the longest run of letters, digits and underscores; "${name}" is
// braced. A reference to a group that does not exist or did not take part in the match gives the empty
// text; a "$" that starts no reference stays as written.
std::string expand(const re2::RE2& re, std::string_view tmpl, const std::vector<re2::StringPiece>& groups) {
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const char c = tmpl[i];
    if (c != '$' || i + 1 >= tmpl.size()) {
      out += c;
      ++i;
      continue;
    }
    std::string_view name;
    std::size_t next = i + 1;
    if (tmpl[next] == '$') {
      out += '$';
      i = next + 1;
      continue;
    }
    if (tmpl[next] == '{') {
      const std::size_t close = tmpl.find('}', next + 1);
      if (close == std::string_view::npos || close == next + 1) {
        out += '$';
        ++i;
        continue;
      }
      name = tmpl.substr(next + 1, close - next - 1);
      next = close + 1;
    } else {
      std::size_t end = next;
      while (end < tmpl.size() && name_char(tmpl[end])) ++end;
      if (end == next) {
        out += '$';
        ++i;
        continue;
      }
      name = tmpl.substr(next, end - next);
      next = end;
    }
    if (auto group = group_of(re, name); group && *group >= 0 && static_cast<std::size_t>(*group) < groups.size()) {
      const re2::StringPiece& piece = groups[static_cast<std::size_t>(*group)];
      if (piece.data() != nullptr) out.append(piece.data(), piece.size());
    }
    i = next;
  }
  return out;
}

}  // namespace

std::optional<std::string> regex_first_capture(const re2::RE2& re, std::string_view text, std::string_view tmpl) {
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
  const re2::StringPiece subject(text.data(), text.size());
  if (!re.Match(subject, 0, text.size(), re2::RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
    return std::nullopt;
  }
  if (groups[0].data() != text.data() || groups[0].size() != text.size()) return std::nullopt;
  return expand(re, tmpl, groups);
}

}  // namespace tessel::text
