#include "builder/call_edges/call_target.hpp"

#include <algorithm>

#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest::call_edges {

std::optional<std::pair<std::string_view, std::string_view>> split_call_target(std::string_view text) {
  // Each candidate is (start of the separator, end of the separator); the one ending furthest right wins.
  std::optional<std::pair<std::size_t, std::size_t>> best;
  const auto consider = [&](std::string_view separator) {
    const std::size_t at = text.rfind(separator);
    if (at == std::string_view::npos) return;
    const std::size_t end = at + separator.size();
    if (!best || end > best->second) best = std::pair{at, end};
  };
  consider("::");
  consider(".");
  consider("/");
  if (!best) return std::nullopt;
  return std::pair{text.substr(0, best->first), text.substr(best->second)};
}

std::string_view simple_part(std::string_view text) {
  const auto split = split_call_target(text);
  return split ? split->second : text;
}

bool has_nesting_depth(const ParsedFunction& function) {
  return extra_positive_integer(function.extra, "nesting_depth");
}

std::optional<std::string_view> digest_base(std::string_view qualified_name) {
  constexpr std::size_t kDigits = 64;
  const std::size_t hash = qualified_name.rfind('#');
  if (hash == std::string_view::npos || qualified_name.size() - hash - 1 != kDigits) return std::nullopt;
  for (const char c : qualified_name.substr(hash + 1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
  }
  return qualified_name.substr(0, hash);
}

std::string_view scope_path(std::string_view qualified) {
  const std::size_t first = qualified.find("::");
  return first == std::string_view::npos ? qualified : qualified.substr(first + 2);
}

std::string_view enclosing_scope(std::string_view path) {
  const std::size_t cut = path.rfind("::");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
}

bool same_parameter_types(const ParsedFunction& a, const ParsedFunction& b) {
  return std::equal(a.parameters.begin(), a.parameters.end(), b.parameters.begin(), b.parameters.end(),
                    [](const ParsedParameter& x, const ParsedParameter& y) {
                      return x.type_annotation == y.type_annotation && x.kind == y.kind;
                    });
}

std::uint8_t group_from_name(std::string_view qualified_name) {
  if (qualified_name.find("::") != std::string_view::npos) return 0;
  if (qualified_name.find('/') != std::string_view::npos) return 1;
  return 2;
}

}  // namespace vantrel::ingest::call_edges
