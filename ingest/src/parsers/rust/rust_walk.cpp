#include "parsers/rust/rust_walk.hpp"

#include <string>
#include <vector>

#include "parsers/rust/rust_item_readers.hpp"
#include "parsers/rust/rust_items.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/rust/rust_type_names.hpp"
#include "parsers/rust/rust_use_paths.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

// One node the walk has entered: the file root or an inline module's body (a list of items), or an inline
// module item itself, whose only child of interest is its body. Inline modules nest without bound in hostile
// input, so the walk keeps these on its own stack instead of recursing.
// The module paths of the levels are the prefixes of one text, each level keeping the length of its own.
struct Level {
  bool is_list = false;
  bool body_entered = false;  // for a module item: its first declaration list was entered
  std::size_t module_length = 0;
  bool in_test = false;
  LeadingRun leading;
};

// A module is a test module inside test code or when one of its attributes mentions cfg(test).
bool is_test_module(std::span<const std::string> attributes) {
  for (const std::string& attribute : attributes) {
    if (attribute.find("cfg(test)") != std::string::npos) return true;
  }
  return false;
}

class ItemWalk {
 public:
  ItemWalk(const RustWalkStart& start, ParsedFile& file, ParseResult& result, std::uint32_t macro_depth = 0)
      : start_(start), file_(file), result_(result), k_(RustSymbols::get()), macro_depth_(macro_depth) {}

  void run(TSNode root) {
    walk_subtree(root, [&](TSNode node) { return enter(node); }, [&](TSNode) { leave(); });
  }

 private:
  bool enter(TSNode node) {
    if (levels_.empty()) {
      module_ = start_.module;
      levels_.push_back(Level{true, false, module_.size(), start_.in_test, {}});
      return true;
    }
    Level& parent = levels_.back();
    if (!parent.is_list) {
      if (parent.body_entered || !is_kind(node, k_.declaration_list)) return false;
      parent.body_entered = true;
      levels_.push_back(Level{true, false, parent.module_length, parent.in_test, {}});
      return true;
    }
    if (!ts_node_is_named(node)) return false;
    const bool enter_module = visit_item(node, parent);
    // `parent` may have moved when a module level was pushed: feed the run through the list's own level.
    levels_[levels_.size() - (enter_module ? 2 : 1)].leading.feed(node);
    return enter_module;
  }

  void leave() {
    levels_.pop_back();
    if (!levels_.empty()) module_.resize(levels_.back().module_length);
  }

  // Records one item of a list; returns whether it is an inline module whose body must be walked.
  bool visit_item(TSNode item, const Level& list) {
    const TSSymbol kind = ts_node_symbol(item);
    const std::span<const TSNode> leading = list.leading.items();
    const ItemScope scope{start_.source, module_, start_.file_path, list.in_test, start_.field_types};
    if (kind == k_.mod_item) return enter_module(item, list);
    if (kind == k_.function_item) {
      record_free_function(item, leading, scope, result_);
    } else if (kind == k_.impl_item) {
      record_impl(item, leading, scope, result_);
    } else if (kind == k_.trait_item) {
      record_trait(item, leading, scope, result_);
    } else if (kind == k_.struct_item) {
      record_struct(item, leading, scope, result_);
    } else if (kind == k_.enum_item) {
      record_enum(item, leading, scope, result_);
    } else if (kind == k_.const_item || kind == k_.static_item) {
      record_constant(item, scope, result_);
    } else if (kind == k_.type_item) {
      record_type_alias(item, scope, result_);
    } else if (kind == k_.use_declaration) {
      record_use_declaration(item, start_.source, module_, start_.frame, file_);
    } else if (kind == k_.macro_invocation) {
      walk_macro_body(item, list);
    }
    return false;
  }

  // Crates gate items behind macro calls (`cfg_net! { pub struct TcpStream ... }`, `pin_project! { ... }`):
  // the grammar leaves such a body a tree of tokens, so it is read again as items of the enclosing module.
  // A body that does not read as items without error (a macro of its own syntax) gives nothing.
  void walk_macro_body(TSNode macro, const Level& list) {
    if (macro_depth_ >= kMaxMacroDepth) return;
    const SyntaxTree tree = macro_body_as_items(macro, start_.source);
    if (!tree) return;
    const TSNode root = ts_tree_root_node(tree.get());
    RustWalkStart inner = start_;
    inner.module = module_;
    inner.in_test = list.in_test;
    ItemWalk(inner, file_, result_, macro_depth_ + 1).run(root);
  }

  bool enter_module(TSNode item, const Level& list) {
    const std::optional<std::string_view> name = first_child_text(item, start_.source, k_.identifier);
    if (!name) return false;
    if (ts_node_is_null(first_child_of(item, k_.declaration_list))) {
      // Declared here, defined in another file.
      file_.submodules.emplace_back(*name);
      return false;
    }
    const bool in_test = list.in_test || is_test_module(rust_attributes(list.leading.items(), start_.source));
    module_.append("::").append(*name);
    levels_.push_back(Level{false, false, module_.size(), in_test, {}});
    return true;
  }

  const RustWalkStart& start_;
  ParsedFile& file_;
  ParseResult& result_;
  const RustSymbols& k_;
  std::uint32_t macro_depth_;
  std::vector<Level> levels_;
  std::string module_;  // the module path of the innermost level
};

}  // namespace

void walk_rust_node(TSNode root, const RustWalkStart& start, ParsedFile& file, ParseResult& result) {
  ItemWalk(start, file, result).run(root);
}

}  // namespace vantrel::ingest::rust
