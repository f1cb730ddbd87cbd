/*
 * Flattens use trees into leaves and turns these into two results, import paths and name bindings.
 * One walker serves both, so lists, aliases and globs are read the same way for each. For a
 * declaration, the paths are collected first and, inside inline modules, rewritten by nesting
 * depth; bindings follow only at the file's top level, where they are qualified through the crate
 * frame. Results are appended to what the caller's vectors already hold.
 */
#include "parsers/rust/rust_use_paths.hpp"

#include <utility>

#include "parsers/rust/rust_crate_paths.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::rust {
namespace {

// Inline modules between the file's top level and `module`: the "::" separators below the file's module path.
std::size_t nesting_depth(std::string_view module, std::string_view file_module) {
  // With the file module crate::net, the module crate::net::tcp::tests leaves "::tcp::tests",
  // which is depth 2.
  if (!module.starts_with(file_module)) return 0;
  std::string_view below = module.substr(file_module.size());
  std::size_t depth = 0;
  for (std::size_t at = below.find("::"); at != std::string_view::npos; at = below.find("::", at + 2)) ++depth;
  return depth;
}

}  // namespace

std::string join_rust_path(std::string_view prefix, std::string_view name) {
  // Walks start with an empty prefix, so the two empty cases keep a stray "::" off either end of
  // the path.
  if (prefix.empty()) return std::string(name);
  if (name.empty()) return std::string(prefix);
  std::string joined;
  joined.reserve(prefix.size() + 2 + name.size());
  joined.append(prefix).append("::").append(name);
  return joined;
}

namespace {

// One leaf of a use tree: the full path it names; for `path as alias` the alias; whether it is a glob; and
// whether it binds a name at all (a glob does not, nor an `as` clause the parser could not read whole).
struct UseLeaf {
  std::string path;
  std::string_view alias;
  bool glob = false;
  bool binds = true;
};

// Walks a use tree under `prefix` and hands each leaf to `visit`, in the order of the tree. Braced lists nest
// without bound in hostile input: an explicit stack, children pushed in reverse.
template <typename Visit>
void walk_use_tree(TSNode tree, std::string_view source, std::string_view prefix, Visit visit) {
  const RustSymbols& k = RustSymbols::get();
  std::vector<std::pair<TSNode, std::string>> pending;
  pending.emplace_back(tree, std::string(prefix));
  std::vector<TSNode> children;
  while (!pending.empty()) {
    // The entry is moved out before pop_back destroys it. Each branch then owns `base` and may
    // move it on, as at most one branch runs per node.
    auto [node, base] = std::move(pending.back());
    pending.pop_back();
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k.identifier || kind == k.scoped_identifier || kind == k.crate || kind == k.super) {
      visit(UseLeaf{join_rust_path(base, trim_unicode_space(node_text(node, source))), {}});
    } else if (kind == k.self) {
      // In `std::io::{self, Read}` the base is std::io, so self yields std::io itself; with no
      // base it names nothing.
      if (!base.empty()) visit(UseLeaf{std::move(base), {}});
    } else if (kind == k.use_wildcard) {
      std::string_view path = trim_unicode_space(node_text(node, source));
      if (path.ends_with("::*")) path.remove_suffix(3);
      if (!path.empty() && path != "*") visit(UseLeaf{join_rust_path(base, path), {}, true, false});
    } else if (kind == k.use_as_clause) {
      const TSNode path = ts_node_child_by_field_id(node, k.field_path);
      if (ts_node_is_null(path)) continue;
      const TSNode alias = ts_node_child_by_field_id(node, k.field_alias);
      const std::string_view written = trim_unicode_space(node_text(path, source));
      // A self here stands for the list's parent: `io::{self as stdio}` gives the path io under
      // the alias stdio.
      std::string full = written == "self" ? std::move(base) : join_rust_path(base, written);
      if (full.empty()) continue;
      if (ts_node_is_null(alias)) {
        visit(UseLeaf{std::move(full), {}, false, false});
      } else {
        visit(UseLeaf{std::move(full), node_text(alias, source)});
      }
    } else if (kind == k.use_list || kind == k.scoped_use_list) {
      std::string inner = std::move(base);
      if (kind == k.scoped_use_list) {
        const TSNode path = ts_node_child_by_field_id(node, k.field_path);
        // For `std::{fmt, io::{self, Read}}` the prefix grows from std to std::io on the way down.
        if (!ts_node_is_null(path)) inner = join_rust_path(inner, trim_unicode_space(node_text(path, source)));
      }
      children.clear();
      for_each_child(node, [&](TSNode child) {
        // A scoped list takes two turns: it extends the prefix and pushes its inner list, which
        // then pushes its own named children. Comments among them match no branch above and drop
        // out.
        if (kind == k.use_list ? ts_node_is_named(child) : is_kind(child, k.use_list)) children.push_back(child);
      });
      for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, inner);
    }
  }
}

}  // namespace

void collect_use_paths(TSNode tree, std::string_view source, std::string_view prefix, std::vector<std::string>& out) {
  walk_use_tree(tree, source, prefix, [&out](UseLeaf leaf) { out.push_back(std::move(leaf.path)); });
}

std::string rewrite_relative_use_path(std::string_view path, std::size_t depth) {
  std::string_view rest = trim_unicode_space(path);
  std::size_t climbs = 0;
  while (rest.starts_with("super::")) {
    rest.remove_prefix(7);
    ++climbs;
  }
  if (rest == "super") {
    ++climbs;
    rest = {};
  }
  // Without a leading super the path goes back exactly as given, untrimmed.
  if (climbs == 0) return std::string(path);
  std::string result;
  // At depth 1, super::a::B climbs once and becomes self::a::B, while super::super::a climbs past
  // the file's top level and becomes super::a.
  if (climbs <= depth) {
    result = "self::";
  } else {
    for (std::size_t i = 0; i < climbs - depth; ++i) result.append("super::");
  }
  result.append(rest);
  // A path of supers alone leaves a trailing separator: `super` at depth 1 has become "self::" and
  // is cut to self.
  if (result.size() > 1 && result.ends_with("::")) result.resize(result.size() - 2);
  return result;
}

void collect_use_bindings(TSNode tree, std::string_view source, std::vector<NameBinding>& out) {
  walk_use_tree(tree, source, "", [&out](UseLeaf leaf) {
    if (!leaf.binds) return;
    // The name may be a view into leaf.path. The braces below evaluate left to right, so it is
    // copied before the path is moved away.
    const std::string_view name = leaf.alias.empty() ? last_path_segment(leaf.path) : leaf.alias;
    if (name.empty() || name == "_" || name == "self" || name == "crate" || name == "super") return;
    out.push_back(NameBinding{std::string(name), std::move(leaf.path)});
  });
}

void record_use_declaration(TSNode declaration, std::string_view source, std::string_view module,
                            const CrateFrame& frame, ParsedFile& file) {
  const std::size_t depth = nesting_depth(module, file.module);
  std::vector<std::string> paths;
  // The keyword, the semicolon and a visibility modifier are passed in as well; the walker has no
  // branch for them, so they add nothing.
  for_each_child(declaration, [&](TSNode child) { collect_use_paths(child, source, "", paths); });
  for (std::string& path : paths) {
    file.imports.push_back(depth == 0 ? std::move(path) : rewrite_relative_use_path(path, depth));
  }
  // Names bound inside inline modules are not visible at the file's top level.
  if (module != file.module) return;
  std::vector<NameBinding> bindings;
  for_each_child(declaration, [&](TSNode child) { collect_use_bindings(child, source, bindings); });
  for (NameBinding& binding : bindings) {
    // Targets are still as written up to here. Appending them in source order matters, since
    // rust_trait_target searches bindings from the back to let the later use win.
    binding.target = qualified_rust_path(binding.target, frame.self_module, frame);
    file.bindings.push_back(std::move(binding));
  }
}

}  // namespace vantrel::ingest::rust
