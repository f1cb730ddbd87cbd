#pragma once

// Iteration over tree-sitter syntax trees without recursion on the call stack. Source files come from outside
// and may nest expressions or blocks to any depth; a recursive walk would let such a file exhaust a parser
// thread's stack, so every whole-subtree walk goes through a tree cursor instead.

#include <tree_sitter/api.h>

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vantrel::ingest {

// Owns one tree cursor for the duration of a walk.
class TreeCursor {
 public:
  explicit TreeCursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  ~TreeCursor() { ts_tree_cursor_delete(&cursor_); }
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;

  TSNode node() const { return ts_tree_cursor_current_node(&cursor_); }
  TSFieldId field_id() const { return ts_tree_cursor_current_field_id(&cursor_); }
  bool first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
  bool next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
  bool parent() { return ts_tree_cursor_goto_parent(&cursor_); }

 private:
  TSTreeCursor cursor_;
};

// Children with more than this many siblings are reached through a cursor: indexed access costs a scan
// from the first child, so a long block read by index would take quadratic time.
inline constexpr std::uint32_t kIndexedChildLimit = 8;

// Calls `visit(child)` for every child of `node` (named or not), in source order. `visit` returns void, or
// bool where false stops the iteration.
template <typename Visit>
void for_each_child(TSNode node, Visit&& visit) {
  auto call = [&](TSNode child) -> bool {
    if constexpr (std::is_same_v<decltype(visit(child)), bool>) {
      return visit(child);
    } else {
      visit(child);
      return true;
    }
  };
  const std::uint32_t count = ts_node_child_count(node);
  if (count <= kIndexedChildLimit) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!call(ts_node_child(node, i))) return;
    }
    return;
  }
  TreeCursor cursor(node);
  if (!cursor.first_child()) return;
  do {
    if (!call(cursor.node())) return;
  } while (cursor.next_sibling());
}

// Calls `visit(child, field_id)` for every child of `node`, in source order, with the id of the field that
// attaches the child (0 for none).
template <typename Visit>
void for_each_child_with_field(TSNode node, Visit&& visit) {
  TreeCursor cursor(node);
  if (!cursor.first_child()) return;
  do {
    visit(cursor.node(), cursor.field_id());
  } while (cursor.next_sibling());
}

// The first child of `node` whose symbol is `symbol`, or a null node.
inline TSNode first_child_of(TSNode node, TSSymbol symbol) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (ts_node_symbol(child) != symbol) return true;
    found = child;
    return false;
  });
  return found;
}

// Depth-first pre-order walk of `root` and its descendants in source order. `enter(node)` is called on every
// reached node and returns whether to walk that node's children; `leave(node)` is called once the children of
// a node entered with true have been walked (also when it has none).
template <typename Enter, typename Leave>
void walk_subtree(TSNode root, Enter&& enter, Leave&& leave) {
  TreeCursor cursor(root);
  for (;;) {
    const TSNode node = cursor.node();
    if (enter(node)) {
      if (cursor.first_child()) continue;
      leave(node);
    }
    for (;;) {
      if (cursor.next_sibling()) break;
      if (!cursor.parent()) return;
      leave(cursor.node());
    }
  }
}

// The same walk for visitors that need no leave step.
template <typename Enter>
void walk_subtree(TSNode root, Enter&& enter) {
  walk_subtree(root, std::forward<Enter>(enter), [](TSNode) {});
}

}  // namespace vantrel::ingest
