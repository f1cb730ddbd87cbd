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

// One cursor of a pool with the open nodes of the walk that holds it.
struct PooledCursor {
  std::unique_ptr<TSTreeCursor, CursorDeleter> cursor;
  std::vector<TreeCursor::OpenNode> open;
};

// The cursors of one thread; the first `in_use` are held by live walks, innermost last. Entries are held by
// pointer so that a walk's cursor stays put while a nested walk grows the pool.
struct CursorPool {
  std::vector<std::unique_ptr<PooledCursor>> cursors;
  std::size_t in_use = 0;
};

CursorPool& thread_cursor_pool() { return tessel::graph::parallel::thread_owned<CursorPool>(); }

}  // namespace

TreeCursor::TreeCursor(TSNode node) {
  CursorPool& pool = thread_cursor_pool();
  if (pool.in_use == pool.cursors.size()) {
    auto fresh = std::make_unique<PooledCursor>();
    fresh->cursor.reset(new TSTreeCursor(ts_tree_cursor_new(node)));
    pool.cursors.push_back(std::move(fresh));
  } else {
    ts_tree_cursor_reset(pool.cursors[pool.in_use]->cursor.get(), node);
  }
  PooledCursor& pooled = *pool.cursors[pool.in_use++];
  pooled.open.clear();
  cursor_ = pooled.cursor.get();
  open_ = &pooled.open;
}

TreeCursor::~TreeCursor() { --thread_cursor_pool().in_use; }

}  // namespace vantrel::ingest
