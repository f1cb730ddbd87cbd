// PROVISIONAL: stands for the shared parse helpers until the driver branch lands them.
#include "parsers/python/provisional_shared.hpp"

#include <algorithm>
#include <unordered_set>

#include "parsers/shared/text_utils.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

// The view points into `source`, so it must not outlive that buffer. A slice that is not valid
// UTF-8 comes back empty, which callers cannot tell from a node without text.
std::string_view node_text(TSNode node, std::string_view source) {
  const std::string_view text = source.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node));
  return is_valid_utf8(text) ? text : std::string_view{};
}

// Takes the first child of this kind and strips at most one bracket pair: `[ T ]` gives `T`,
// `[[T]]` gives `[T]`, and `[ ]` gives nothing.
std::optional<std::string> child_text_unbracketed(TSNode node, std::string_view source, std::string_view kind) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (kind != ts_node_type(child)) return true;
    found = child;
    return false;
  });
  if (ts_node_is_null(found)) return std::nullopt;
  std::string_view text = trim_white_space(node_text(found, source));
  // The size test keeps a lone bracket from being read as both ends of a pair.
  if (text.size() > 1 && ((text.front() == '[' && text.back() == ']') || (text.front() == '<' && text.back() == '>'))) {
    text = trim_white_space(text.substr(1, text.size() - 2));
  }
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Returns the number of branch nodes and their deepest nesting. An `if` holding a `for`, followed
// by a `while`, gives {3, 2} when all three are branch kinds.
std::pair<std::uint32_t, std::uint32_t> complexity_metrics(TSNode body, std::span<const std::string_view> branch_kinds,
                                                           std::span<const std::string_view> nested_kinds) {
  std::uint32_t branches = 0, depth = 0, max_depth = 0;
  const auto in = [](std::span<const std::string_view> kinds, TSNode n) {
    return std::find(kinds.begin(), kinds.end(), std::string_view(ts_node_type(n))) != kinds.end();
  };
  walk_subtree(
      body,
      [&](TSNode n) {
        // The body itself may be of a nested kind, so it is exempt; otherwise the walk would end
        // at its root.
        if (!ts_node_eq(n, body) && in(nested_kinds, n)) return false;
        if (in(branch_kinds, n)) {
          ++branches;
          max_depth = std::max(max_depth, ++depth);
        }
        return true;
      },
      [&](TSNode n) {
        if (in(branch_kinds, n)) --depth;
      });
  return {branches, max_depth};
}

std::vector<std::string> procedure_names(std::string_view) { return {}; }

// A dot precedes each part after the prefix: `m`, {`A`, `B`}, `f` give `m.A.B.f`.
std::string join_scoped_name(std::string_view prefix, std::span<const std::string> scopes, std::string_view name) {
  std::string joined(prefix);
  for (const std::string& scope : scopes) joined.append(".").append(scope);
  joined.append(".").append(name);
  return joined;
}

void set_scope_props(ParsedFunction& function, std::string_view module, std::span<const std::string> scopes,
                     std::uint32_t depth) {
  if (!scopes.empty()) {
    // The last scope is passed as the name, so {`A`, `B`} in module `m` gives `m.A.B`, the scope
    // itself without the function.
    function.extra.insert_or_assign("parent_scope", join_scoped_name(module, scopes.first(scopes.size() - 1), scopes.back()));
  }
  // Depth zero writes no key, and disambiguate_nested_functions reads a missing key as not nested.
  if (depth != 0) function.extra.insert_or_assign("nesting_depth", JsonValue(depth));
}

std::optional<std::string_view> content_skip_reason(std::string_view) { return std::nullopt; }

std::optional<std::vector<Annotation>> collect_annotations(TSNode, std::string_view, std::span<const std::string_view>) {
  return std::nullopt;
}

void disambiguate_nested_functions(std::vector<ParsedFunction>& functions) {
  std::unordered_set<std::string> seen;
  for (ParsedFunction& f : functions) {
    if (seen.insert(f.qualified_name).second) continue;
    auto it = f.extra.find("nesting_depth");
    if (it == f.extra.end() || !it->second.is_positive_integer()) continue;
    f.qualified_name += "#" + std::to_string(f.line_number);
    seen.insert(f.qualified_name);
  }
}

}  // namespace vantrel::ingest
