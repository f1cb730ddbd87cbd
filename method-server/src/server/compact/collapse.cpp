#include "server/compact/collapse.hpp"

#include <re2/re2.h>

#include <vector>

#include "server/compact/element_store.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::compact {
namespace {

constexpr std::size_t kMaxInnerDetailsLines = 3;
constexpr std::size_t kMaxCodeLines = 20;
constexpr std::size_t kShownCodeLines = 5;

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

bool is_fence(std::string_view line) {
  const std::string_view trimmed = support::trim_space(line);
  return trimmed.size() >= 3 && trimmed.starts_with("```");
}

const RE2& summary_tag() {
  static const RE2 pattern("(?i)</?summary[^>]*>");
  return pattern;
}

const RE2& fence_language() {
  static const RE2 pattern("^```(\\w*)");
  return pattern;
}

// Folds the details section opening at line `at` when it is long enough; returns the line after it, or `at` when
// it was left alone.
std::size_t fold_details(const std::vector<std::string_view>& lines, std::size_t at, nlohmann::json* store,
                         std::vector<std::string>& out) {
  std::string summary;
  bool has_summary = false;
  std::size_t close = lines.size();
  for (std::size_t u = at + 1; u < lines.size(); ++u) {
    const std::string_view trimmed = support::trim_space(lines[u]);
    if (!has_summary && trimmed.size() >= 8 && starts_with_ascii_nocase(trimmed, "<summary")) {
      std::string stripped(trimmed);
      RE2::GlobalReplace(&stripped, summary_tag(), "");
      const std::string_view text = support::trim_space(stripped);
      if (!text.empty()) {
        summary = std::string(text);
        has_summary = true;
      }
    }
    if (trimmed.size() >= 9 && starts_with_ascii_nocase(trimmed, "</details")) {
      close = u;
      break;
    }
  }
  const std::size_t inner = close - at - 1;
  if (inner <= kMaxInnerDetailsLines) return at;
  if (!has_summary) summary = "collapsed section";
  std::string line = "[" + summary + " \u2014 " + std::to_string(inner) + " lines hidden";
  if (store != nullptr) {
    const std::string id = "details_" + std::to_string(allocate_element_number(*store));
    nlohmann::json element = nlohmann::json::object();
    element["type"] = "details";
    element["summary"] = summary;
    element["total_lines"] = inner;
    element["content"] = join_lines(lines, at + 1, close);
    (*store)[id] = std::move(element);
    line += ", id:" + id;
  }
  out.push_back(line + "]");
  return close < lines.size() ? close + 1 : lines.size();
}

// Copies or folds the fenced block opening at line `at`; returns the line after it.
std::size_t fold_code_block(const std::vector<std::string_view>& lines, std::size_t at, nlohmann::json* store,
                            std::vector<std::string>& out) {
  std::size_t close = lines.size();
  for (std::size_t u = at + 1; u < lines.size(); ++u) {
    if (is_fence(lines[u])) {
      close = u;
      break;
    }
  }
  const std::size_t content = close - at - 1;
  const std::size_t after = close < lines.size() ? close + 1 : lines.size();
  if (content <= kMaxCodeLines) {
    for (std::size_t i = at; i < after; ++i) out.emplace_back(lines[i]);
    return after;
  }
  if (store != nullptr) {
    const std::string id = "cb_" + std::to_string(allocate_element_number(*store));
    std::string language;
    const std::string trimmed(support::trim_space(lines[at]));
    if (!RE2::PartialMatch(trimmed, fence_language(), &language)) language.clear();
    nlohmann::json element = nlohmann::json::object();
    element["type"] = "code_block";
    element["language"] = language;
    element["total_lines"] = content;
    element["content"] = join_lines(lines, at + 1, close);
    (*store)[id] = std::move(element);
    out.push_back(std::string(lines[at]) + " [id:" + id + ", " + std::to_string(content) + " lines]");
  } else {
    out.emplace_back(lines[at]);
  }
  for (std::size_t i = at + 1; i < at + 1 + kShownCodeLines; ++i) out.emplace_back(lines[i]);
  out.push_back("  ... (" + std::to_string(content - 2 * kShownCodeLines) + " lines hidden)");
  for (std::size_t i = close - kShownCodeLines; i < close; ++i) out.emplace_back(lines[i]);
  if (close < lines.size()) out.emplace_back(lines[close]);
  return after;
}

}  // namespace

std::string collapse_text(std::string_view text, nlohmann::json* store) {
  if (text.empty()) return {};
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view trimmed = support::trim_space(lines[i]);
    if (trimmed.size() >= 8 && starts_with_ascii_nocase(trimmed, "<details")) {
      const std::size_t next = fold_details(lines, i, store, out);
      if (next != i) {
        i = next;
        continue;
      }
      out.emplace_back(lines[i]);
      ++i;
    } else if (is_fence(lines[i])) {
      i = fold_code_block(lines, i, store, out);
    } else {
      out.emplace_back(lines[i]);
      ++i;
    }
  }
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i != 0) result += '\n';
    result += out[i];
  }
  return result;
}

Truncated truncate_text(std::string_view text, std::size_t max_bytes, nlohmann::json* store) {
  if (text.empty()) return {};
  std::string collapsed = collapse_text(text, store);
  if (collapsed.size() <= max_bytes) return {std::move(collapsed), false};
  return {std::string(support::cut_at_byte(collapsed, max_bytes)) + "\u2026[truncated]", true};
}

}  // namespace ferrule::compact
