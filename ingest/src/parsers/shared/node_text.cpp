#include "parsers/shared/node_text.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

bool kind_in(std::string_view kind, std::span<const std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  if (start > end || end > source.size()) {
    throw std::logic_error("internal error: syntax node range lies outside its source");
  }
  const std::string_view text = source.substr(start, end - start);
  return is_valid_utf8(text) ? text : std::string_view{};
}

std::optional<std::string_view> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind) {
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (std::string_view(ts_node_type(child)) != kind) continue;
    std::string_view text = trim_unicode_space(node_text(child, source));
    if (text.size() > 1 && ((text.front() == '[' && text.back() == ']') || (text.front() == '<' && text.back() == '>'))) {
      text = trim_unicode_space(text.substr(1, text.size() - 2));
    }
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

ComplexityMetrics complexity_metrics(TSNode body, std::span<const std::string_view> branch_kinds,
                                     std::span<const std::string_view> nested_definition_kinds) {
  // A cursor walk rather than recursion (syntax trees of generated sources can be very deep) and rather than
  // indexed child access, which scans from the first child on every call and so grows with the square of a
  // block's length.
  ComplexityMetrics metrics;
  std::uint32_t depth = 0;
  walk_subtree(
      body,
      [&](TSNode node) {
        const char* kind = ts_node_type(node);
        if (!ts_node_eq(node, body) && kind_in(kind, nested_definition_kinds)) return false;
        if (kind_in(kind, branch_kinds)) {
          ++metrics.branch_count;
          metrics.max_nesting = std::max(metrics.max_nesting, ++depth);
        }
        return true;
      },
      [&](TSNode node) {
        if (kind_in(ts_node_type(node), branch_kinds)) --depth;
      });
  return metrics;
}

}  // namespace vantrel::ingest
