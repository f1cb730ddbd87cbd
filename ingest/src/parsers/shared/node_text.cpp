#include "parsers/shared/node_text.hpp"

#include <stdexcept>

#include "parsers/shared/text_utils.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

std::string_view node_text(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  if (start > end || end > source.size()) {
    throw std::logic_error("internal error: syntax node range lies outside its source text");
  }
  const std::string_view text = source.substr(start, end - start);
  return is_valid_utf8(text) ? text : std::string_view{};
}

std::optional<std::string> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (kind != ts_node_type(child)) return true;
    found = child;
    return false;
  });
  if (ts_node_is_null(found)) return std::nullopt;
  std::string_view text = trim_white_space(node_text(found, source));
  if (text.empty()) return std::nullopt;
  const bool bracketed = (text.front() == '[' && text.back() == ']') || (text.front() == '<' && text.back() == '>');
  if (text.size() > 1 && bracketed) text = trim_white_space(text.substr(1, text.size() - 2));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace vantrel::ingest
