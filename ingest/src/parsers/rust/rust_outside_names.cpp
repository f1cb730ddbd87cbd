/*
 * Gathers the identifiers written in const and static values, macro arguments and macro expansions
 * that lie outside functions. collect_outside_names picks the subtrees that count and calls itself
 * on braced macro bodies read again as items, while collect_identifiers copies names into one
 * shared vector. Repeats pile up during the walk and are removed once at the end.
 */
#include "parsers/rust/rust_outside_names.hpp"

#include <algorithm>

#include "parsers/rust/rust_items.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

// Path segments count one by one: `Header::tracing_id` adds both `Header` and `tracing_id`. The
// names are copied, so they outlive the trees they came from.
void collect_identifiers(TSNode node, std::string_view source, std::vector<std::string>& names) {
  const RustSymbols& k = RustSymbols::get();
  walk_subtree(node, [&](TSNode inner) {
    if (is_kind(inner, k.identifier)) {
      names.emplace_back(node_text(inner, source));
      return false;
    }
    return true;
  });
}

void collect_outside_names(TSNode root, std::string_view source, std::uint32_t depth, std::vector<std::string>& names) {
  const RustSymbols& k = RustSymbols::get();
  walk_subtree(root, [&](TSNode node) {
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k.function_item) return false;
    if (kind == k.const_item || kind == k.static_item) {
      // The item's own name and type stand before the `=`, so `static A: T = make(b)` adds `make`
      // and `b` but not `A`. A trait's `const N: usize;` has no `=` and adds nothing.
      bool equals_seen = false;
      for_each_child(node, [&](TSNode child) {
        if (is_kind(child, k.equals)) {
          equals_seen = true;
        } else if (equals_seen) {
          collect_identifiers(child, source, names);
        }
      });
      return false;
    }
    // What a macro expands to is written where it is used: the names of each rule's expansion are uses.
    if (kind == k.macro_definition) {
      for_each_child(node, [&](TSNode rule) {
        if (!is_kind(rule, k.macro_rule)) return;
        const TSNode expansion = ts_node_child_by_field_id(rule, k.field_right);
        if (!ts_node_is_null(expansion)) collect_identifiers(expansion, source, names);
      });
      return false;
    }
    if (kind == k.macro_invocation) {
      const TSNode tokens = first_child_of(node, k.token_tree);
      if (!ts_node_is_null(tokens) && ts_node_child_count(tokens) > 0) {
        // The first child of a token tree is its opening delimiter.
        const std::string_view open = node_text(ts_node_child(tokens, 0), source);
        if (open == "(" || open == "[") {
          collect_identifiers(tokens, source, names);
        } else if (depth < kMaxMacroDepth) {
          // A braced body holds items, read as the items around it are.
          if (const SyntaxTree body = macro_body_as_items(node, source)) {
            collect_outside_names(ts_tree_root_node(body.get()), source, depth + 1, names);
          }
        }
      }
      return false;
    }
    return true;
  });
}

}  // namespace

std::vector<std::string> rust_names_outside_functions(TSNode root, std::string_view source) {
  std::vector<std::string> names;
  collect_outside_names(root, source, 0, names);
  // unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vantrel::ingest::rust
