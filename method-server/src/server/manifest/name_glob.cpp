#include "server/manifest/name_glob.hpp"

namespace ferrule::manifest {
namespace {

// One pattern element: a literal character, any one character, any run, or a bracket class.
struct Element {
  enum class Kind { literal, one, run, set } kind;
  char literal = 0;
  bool negated = false;
  std::vector<std::pair<char, char>> ranges;
};
using Sequence = std::vector<Element>;
constexpr std::size_t kMaxAlternatives = 1024;

// The pattern as alternatives of element sequences: the braces of one group multiply the sequences on either
// side, so `a{b,c}d` becomes abd and acd. Groups do not nest, which bounds the count by the pattern's length.
std::expected<std::vector<Sequence>, std::string> compile(std::string_view pattern) {
  const auto refuse = [&](std::string_view reason) {
    return std::unexpected("error parsing glob '" + std::string(pattern) + "': " + std::string(reason));
  };
  std::vector<Sequence> done{Sequence{}};
  std::vector<Sequence> group;  // alternatives of the open group, the current one last
  bool in_group = false;
  auto current = [&]() -> Sequence& { return in_group ? group.back() : done.front(); };
  std::vector<Sequence> heads;  // the sequences before the open group
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    Element element{Element::Kind::literal, 0, false, {}};
    if (c == '\\') {
      if (i + 1 == pattern.size()) return refuse("dangling '\\'");
      element.literal = pattern[++i];
    } else if (c == '?') {
      element.kind = Element::Kind::one;
    } else if (c == '*') {
      element.kind = Element::Kind::run;
    } else if (c == '[') {
      element.kind = Element::Kind::set;
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) element.negated = true, ++j;
      bool first = true;
      bool closed = false;
      for (; j < pattern.size(); ++j) {
        if (pattern[j] == ']' && !first) {
          closed = true;
          break;
        }
        first = false;
        char low = pattern[j];
        char high = low;
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          high = pattern[j + 2];
          j += 2;
        }
        element.ranges.emplace_back(low, high);
      }
      if (!closed) return refuse("unclosed character class; missing ']'");
      i = j;
    } else if (c == '{') {
      if (in_group) return refuse("nested alternate groups are not allowed");
      in_group = true;
      heads = std::move(done);
      group.assign(1, Sequence{});
      continue;
    } else if (c == ',' && in_group) {
      group.emplace_back();
      continue;
    } else if (c == '}') {
      if (!in_group) return refuse("unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)");
      in_group = false;
      done.clear();
      for (const Sequence& head : heads) {
        for (const Sequence& alternative : group) {
          Sequence joined = head;
          joined.insert(joined.end(), alternative.begin(), alternative.end());
          done.push_back(std::move(joined));
        }
      }
      // Each group multiplies the alternatives; a pattern meant for one directory name never needs this many.
      if (done.size() > kMaxAlternatives) return refuse("too many alternatives (more than 1024)");
      continue;
    } else {
      element.literal = c;
    }
    if (in_group) {
      current().push_back(std::move(element));
    } else {
      for (Sequence& sequence : done) sequence.push_back(element);
    }
  }
  if (in_group) return refuse("unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)");
  return done;
}

bool element_accepts(const Element& element, char c) {
  switch (element.kind) {
    case Element::Kind::literal: return element.literal == c;
    case Element::Kind::one: return true;
    case Element::Kind::run: return true;
    case Element::Kind::set: {
      bool listed = false;
      for (const auto& [low, high] : element.ranges) listed = listed || (c >= low && c <= high);
      return listed != element.negated;
    }
  }
  return false;
}

// Iterative matching with one back-track point for the last run: linear in practice, never exponential.
bool matches(const Sequence& sequence, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < sequence.size() && sequence[p].kind == Element::Kind::run) {
      star = p++;
      resume = n;
    } else if (p < sequence.size() && element_accepts(sequence[p], name[n])) {
      ++p, ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < sequence.size() && sequence[p].kind == Element::Kind::run) ++p;
  return p == sequence.size();
}

}  // namespace

std::expected<void, std::string> check_name_glob(std::string_view pattern) {
  auto compiled = compile(pattern);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return {};
}

bool name_glob_matches(std::string_view pattern, std::string_view name) {
  const auto compiled = compile(pattern);
  if (!compiled) return false;
  for (const Sequence& sequence : *compiled) {
    if (matches(sequence, name)) return true;
  }
  return false;
}

bool any_name_glob_matches(const std::vector<std::string>& patterns, std::string_view name) {
  for (const std::string& pattern : patterns) {
    if (name_glob_matches(pattern, name)) return true;
  }
  return false;
}

}  // namespace ferrule::manifest
