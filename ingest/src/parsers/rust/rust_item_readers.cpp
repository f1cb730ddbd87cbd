/*
 * Reads attributes, doc text, visibility and Python names from the nodes in and around an item.
 * The run of nodes before an item comes either from LeadingRun, filled during a forward walk, or
 * from leading_run_of, which searches backwards; both give source order. The attribute and doc
 * readers scan that run from the item outwards, each with its own rule for where to stop.
 */
#include "parsers/rust/rust_item_readers.hpp"

#include <algorithm>

#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/fixed_pattern.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::rust {
namespace {

bool is_leading_kind(TSNode node) {
  const RustSymbols& k = RustSymbols::get();
  const TSSymbol kind = ts_node_symbol(node);
  return kind == k.attribute_item || kind == k.line_comment || kind == k.block_comment;
}

const FixedPattern& py_name_pattern() {
  // Built once, on the first call, and shared from then on. Group 1 is the text between the
  // quotes, which must hold at least one character.
  static const FixedPattern pattern(R"re(name\s*=\s*"([^"]+)")re", "py_name regex compiles");
  return pattern;
}

// The lines of a "/** ... */" comment after its opening, each trimmed and stripped of a leading "* " or "*".
std::string block_doc_text(std::string_view trimmed) {
  std::string_view rest = trimmed.substr(3);
  if (rest.size() > 1 && trimmed.ends_with("*/")) rest.remove_suffix(2);
  std::string joined;
  bool first = true;
  for (;;) {
    const std::size_t newline = rest.find('\n');
    // On the last line newline is npos, and substr then takes all that remains.
    std::string_view line = trim_unicode_space(rest.substr(0, newline));
    if (line.starts_with("* ")) {
      line.remove_prefix(2);
    } else if (line.starts_with('*')) {
      line.remove_prefix(1);
    }
    if (!first) joined.push_back('\n');
    joined.append(line);
    first = false;
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  // The usual layout leaves an empty first and last line, which this trim removes: a block with `
  // * Reads.` between its opening and closing lines gives just `Reads.`
  return std::string(trim_unicode_space(joined));
}

}  // namespace

void LeadingRun::feed(TSNode named_child) {
  if (is_leading_kind(named_child)) {
    nodes_.push_back(named_child);
  } else {
    // Feeding an item after its visit clears the run, so its attributes do not pass to the next
    // item. Any feed may invalidate a span taken earlier from items().
    nodes_.clear();
  }
}

std::vector<TSNode> leading_run_of(TSNode item) {
  std::vector<TSNode> run;
  for (TSNode sibling = ts_node_prev_named_sibling(item); !ts_node_is_null(sibling) && is_leading_kind(sibling);
       sibling = ts_node_prev_named_sibling(sibling)) {
    run.push_back(sibling);
  }
  std::reverse(run.begin(), run.end());
  return run;
}

std::vector<std::string> rust_attributes(std::span<const TSNode> leading, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  auto first = leading.end();
  while (first != leading.begin()) {
    const TSNode previous = *(first - 1);
    if (!is_kind(previous, k.attribute_item) && !is_kind(previous, k.line_comment)) break;
    --first;
  }
  std::vector<std::string> attributes;
  for (auto it = first; it != leading.end(); ++it) {
    if (is_kind(*it, k.attribute_item)) attributes.emplace_back(node_text(*it, source));
  }
  return attributes;
}

std::vector<std::string> rust_attributes(TSNode item, std::string_view source) {
  return rust_attributes(leading_run_of(item), source);
}

std::string_view visibility_of_modifier(std::string_view modifier_text) {
  // `pub(in crate::net)` also gives "pub(crate)", while `pub(super)` gives "pub".
  return modifier_text.find("crate") != std::string_view::npos ? "pub(crate)" : "pub";
}

std::string_view rust_visibility(TSNode item, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  std::string_view visibility = "private";
  for_each_child(item, [&](TSNode child) {
    if (!is_kind(child, k.visibility_modifier)) return true;
    visibility = visibility_of_modifier(node_text(child, source));
    return false;
  });
  return visibility;
}

std::optional<std::string> rust_doc_comment(std::span<const TSNode> leading, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  // Entries are found nearest first; they are put back into source order at the end.
  std::vector<std::string> entries;
  for (auto it = leading.rbegin(); it != leading.rend(); ++it) {
    const TSSymbol kind = ts_node_symbol(*it);
    if (kind == k.attribute_item) continue;
    const std::string_view trimmed = trim_unicode_space(node_text(*it, source));
    if (kind == k.line_comment) {
      // A `//` or `//!` line ends the scan, but the `///` lines already found below it are kept.
      if (!trimmed.starts_with("///")) break;
      std::string_view entry = trimmed.substr(3);
      // Just one space is dropped, so deeper indentation, as in a code sample, survives.
      if (entry.starts_with(' ')) entry.remove_prefix(1);
      entries.emplace_back(entry);
      continue;
    }
    // A block comment: a doc block ends the scan with its text, any other ends it without.
    if (trimmed.starts_with("/**")) {
      // A block standing above `///` lines already gathered is added to them and comes first in
      // the result.
      std::string text = block_doc_text(trimmed);
      if (!text.empty()) entries.push_back(std::move(text));
    }
    break;
  }
  if (entries.empty()) return std::nullopt;
  std::string doc;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it != entries.rbegin()) doc.push_back('\n');
    doc.append(*it);
  }
  return doc;
}

std::optional<std::string> rust_doc_comment(TSNode item, std::string_view source) {
  return rust_doc_comment(leading_run_of(item), source);
}

std::optional<std::string> py_name_from_attributes(std::span<const std::string> attributes, std::string_view marker) {
  for (const std::string& attribute : attributes) {
    if (attribute.find(marker) == std::string::npos) continue;
    const auto groups = py_name_pattern().search(attribute);
    // An attribute with the marker but no name does not end the search; the next one is tried.
    if (groups && (*groups)[1]) return std::string(*(*groups)[1]);
  }
  return std::nullopt;
}

}  // namespace vantrel::ingest::rust
