#include "parsers/shared/tree_walk.hpp"

#include <memory>
#include <vector>

#include "graph/parallel/thread_owned.hpp"

namespace vantrel::ingest {
namespace {

struct CursorDeleter {
  void operator()(TSTreeCursor* cursor) const {
    ts_tree_cursor_delete(cursor);
    delete cursor;
  }
};

// The cursors of one thread; the first `in_use` are held by live walks, innermost last.
struct CursorPool {
  std::vector<std::unique_ptr<TSTreeCursor, CursorDeleter>> cursors;
  std::size_t in_use = 0;
};

CursorPool& thread_cursor_pool() { return tessel::graph::parallel::thread_owned<CursorPool>(); }

}  // namespace

TreeCursor::TreeCursor(TSNode node) {
  CursorPool& pool = thread_cursor_pool();
  if (pool.in_use == pool.cursors.size()) {
    pool.cursors.emplace_back(new TSTreeCursor(ts_tree_cursor_new(node)));
  } else {
    ts_tree_cursor_reset(pool.cursors[pool.in_use].get(), node);
  }
  cursor_ = pool.cursors[pool.in_use++].get();
}

TreeCursor::~TreeCursor() { --thread_cursor_pool().in_use; }

}  // namespace vantrel::ingest
