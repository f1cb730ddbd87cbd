#pragma once

// Iteration over tree-sitter syntax trees without recursion on the call stack. Source files come from outside
// and may nest expressions or blocks to any depth; a recursive walk would let such a file exhaust a parser
// thread's stack, so every whole-subtree walk goes through a tree cursor instead.

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel::ingest {

// A tree cursor placed on `node` for the duration of a walk. Creating a cursor allocates its stack and resetting
// one keeps it, so the cursors come from a small per-thread pool: walks nest (a walk of a body inside a walk of
// a module), and each level takes the next cursor. A cursor lives within the scope that made it.
class TreeCursor {
 public:
  // A node whose children a walk is going through, and how many of them it has not reached yet.
  struct OpenNode {
    TSNode node;
    std::uint32_t children_left;
  };

  explicit TreeCursor(TSNode node);
  ~TreeCursor();
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;

  TSNode node() const { return ts_tree_cursor_current_node(cursor_); }
  TSFieldId field_id() const { return ts_tree_cursor_current_field_id(cursor_); }
  bool first_child() { return ts_tree_cursor_goto_first_child(cursor_); }
  // Moves to the first child that ends past `byte` and returns its index among the children, -1 for none.
  std::int64_t first_child_past(std::uint32_t byte) {
    return ts_tree_cursor_goto_first_child_for_byte(cursor_, byte);
  }
  bool next_sibling() { return ts_tree_cursor_goto_next_sibling(cursor_); }
  bool parent() { return ts_tree_cursor_goto_parent(cursor_); }
  // The nodes a walk with this cursor has open, outermost first; empty when the cursor is made, and kept with
  // the cursor so that a walk allocates nothing once its thread has walked as deep before.
  std::vector<OpenNode>& open_nodes() { return *open_; }
  // How many nodes the walk has open: within walk_subtree, how deep below the walked root the current node
  // lies (0 for the root).
  std::size_t depth() const { return open_->size(); }

 private:
  TSTreeCursor* cursor_;
  std::vector<OpenNode>* open_;
};

// Calls `visit(child)` for every child of `node` (named or not), in source order. `visit` returns void, or
// bool where false stops the iteration. (Indexed access would scan from the first child on every call.)
// The node's child count says which child is the last, so the cursor never looks for a sibling past it (a
// failed step climbs through every hidden list node above the child before it gives up).
template <typename Visit>
void for_each_child(TSNode node, Visit&& visit) {
  const std::uint32_t count = ts_node_child_count(node);
  if (count == 0) return;
  TreeCursor cursor(node);
  cursor.first_child();
  for (std::uint32_t reached = 1;; ++reached) {
    if constexpr (std::is_same_v<decltype(visit(cursor.node())), bool>) {
      if (!visit(cursor.node())) return;
    } else {
      visit(cursor.node());
    }
    if (reached == count) return;
    cursor.next_sibling();
  }
}

// Calls `visit(child)` for every named child of `node`, in source order.
template <typename Visit>
void for_each_named_child(TSNode node, Visit&& visit) {
  for_each_child(node, [&](TSNode child) {
    if (ts_node_is_named(child)) visit(child);
  });
}

// The 1-based lines a node starts and ends on.
inline std::uint32_t start_line_of(TSNode node) { return ts_node_start_point(node).row + 1; }
inline std::uint32_t last_line_of(TSNode node) { return ts_node_end_point(node).row + 1; }

// Calls `visit(child, field_id)` for every child of `node`, in source order, with the id of the field that
// attaches the child (0 for none).
template <typename Visit>
void for_each_child_with_field(TSNode node, Visit&& visit) {
  const std::uint32_t count = ts_node_child_count(node);
  if (count == 0) return;
  TreeCursor cursor(node);
  cursor.first_child();
  for (std::uint32_t reached = 1;; ++reached) {
    visit(cursor.node(), cursor.field_id());
    if (reached == count) return;
    cursor.next_sibling();
  }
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

// What an `enter` may return in place of a bool: whether to walk below the node, and whether to pass over
// tokens among its children without stepping onto them. `inner_children` is for a node without errors whose
// grammar puts a token of one byte first and a token last (an argument list's parentheses, a block's braces),
// `all_but_last` for one whose grammar puts a token last (a statement's semicolon): a node's children start
// where it starts, and the parser never makes extras (comments) its last children, so those tokens are its
// first and last children.
enum class Descent : std::uint8_t { none, all_children, inner_children, all_but_last };

// Depth-first pre-order walk of `root` and its descendants in source order. `enter(node)` is called on every
// reached node and returns whether to walk that node's children (a bool or a Descent); `leave(node)` is called
// once the children of a node entered with true have been walked (also when it has none or when it has no
// inner ones). An `enter` that also takes the cursor, `enter(node, cursor)`, is given it standing on the node,
// to read its depth or the field that attaches it.
// Each open node keeps how many of its children are left, so the walk steps to a sibling only where there is
// one and climbs to the parent it already holds.
template <typename Enter, typename Leave>
void walk_subtree(TSNode root, Enter&& enter, Leave&& leave) {
  TreeCursor cursor(root);
  std::vector<TreeCursor::OpenNode>& open = cursor.open_nodes();
  TSNode node = root;
  const auto descent = [&] {
    const auto below = [&] {
      if constexpr (std::is_invocable_v<Enter&, TSNode, const TreeCursor&>) {
        return enter(node, std::as_const(cursor));
      } else {
        return enter(node);
      }
    }();
    if constexpr (std::is_same_v<decltype(below), const Descent>) {
      return below;
    } else {
      return below ? Descent::all_children : Descent::none;
    }
  };
  for (;;) {
    if (const Descent below = descent(); below != Descent::none) {
      const std::uint32_t children = ts_node_child_count(node);
      if (below == Descent::all_children && children > 0) {
        open.push_back({node, children - 1});
        cursor.first_child();
        node = cursor.node();
        continue;
      }
      if (below == Descent::inner_children && children > 2) {
        // The first child past the opening byte is the second child (no child but a missing token, which only
        // a tree with errors holds, takes no bytes); the last child is left out of the count.
        const auto reached = static_cast<std::uint32_t>(cursor.first_child_past(ts_node_start_byte(node) + 1));
        open.push_back({node, children - 2 - reached});
        node = cursor.node();
        continue;
      }
      if (below == Descent::all_but_last && children > 1) {
        open.push_back({node, children - 2});
        cursor.first_child();
        node = cursor.node();
        continue;
      }
      leave(node);
    }
    for (;;) {
      if (open.empty()) return;
      if (open.back().children_left > 0) {
        --open.back().children_left;
        cursor.next_sibling();
        node = cursor.node();
        break;
      }
      cursor.parent();
      const TSNode done = open.back().node;
      open.pop_back();
      leave(done);
    }
  }
}

// The same walk for visitors that need no leave step.
template <typename Enter>
void walk_subtree(TSNode root, Enter&& enter) {
  walk_subtree(root, std::forward<Enter>(enter), [](TSNode) {});
}

}  // namespace vantrel::ingest
