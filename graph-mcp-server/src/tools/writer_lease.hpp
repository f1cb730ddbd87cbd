#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "graph/engine/graph_writes.hpp"
#include "tools/file_stamp.hpp"

// A writable server's hold on the file it serves: the file's writer lock, taken at the first write and
// given up by a save or a reload, and the stamp of the file as this server last loaded or saved it, so that
// a file another process rewrote is never overwritten.
namespace tessel::mcp::tools {

namespace lease {

// Another process holds the file's writer lock; `message` names the path and the holder.
struct Held {
  graph::engine::LeaseHolder holder;
  std::string message;
};
// The file changed on disk since this server loaded or saved it.
struct Stale {
  std::filesystem::path path;
};
// Any other failure: opening or locking the lock file, reading the stamp, or the save itself.
struct Failed {
  std::string message;
};

using Refusal = std::variant<Held, Stale, Failed>;

}  // namespace lease

// Not thread-safe: every operation runs under the served-graph state's exclusive lock of the active graph.
// Invariant: `snapshot_` is set from the acquire that took the lock until the next save or release, so it is
// always the graph as it stood before the first write that the lock covers.
class WriterLease {
 public:
  WriterLease(std::filesystem::path path, std::optional<std::string> label, StampRead stamp,
              std::uint64_t generation);

  // Holds the writer lock, the file unchanged since the last load or save. True when this call took it.
  std::expected<bool, lease::Refusal> acquire(const graph::engine::Graph& served);

  // Holds `lock`, which the caller took for a graph it is creating at the lease path, as if the first write had
  // taken it: a release puts back the graph as it is now (or as it was when an earlier lock of this lease was
  // taken). With `hold`, saves keep the lock until a release or a rebind; the graph's generation is returned.
  std::uint64_t adopt_lock(graph::engine::WriterLockGuard lock, const graph::engine::Graph& served, bool hold);
  // Gives up the lock and puts back the graph as it was when the lock was taken, dropping every write made
  // since. True when a graph was put back.
  bool release(graph::engine::Graph& served);

  // Writes the served graph to the lease path under the lock, then lets the lock go unless it is held. A save
  // done answers what it could not do after it (the engine's warning), if anything.
  std::expected<std::optional<std::string>, lease::Refusal> save(graph::engine::Graph& served);

  // Points the lease at another file (save as); the old file's lock is given up, the graph is not touched.
  void rebind(std::filesystem::path path, StampRead stamp);

  bool has_unsaved_changes(const graph::engine::Graph& served) const {
    return graph::engine::graph_generation(served) != clean_generation_;
  }
  bool holds_lock() const { return lock_.has_value(); }
  // Whether a save keeps the lock; set by adopt_lock, cleared by a release or a rebind.
  bool holds_across_saves() const { return hold_; }
  const std::filesystem::path& path() const { return path_; }
  const StampRead& stamp() const { return stamp_; }

 private:
  std::optional<lease::Refusal> take_lock();
  void raise_seen(const graph::engine::Graph& served);

  std::filesystem::path path_;
  std::optional<std::string> label_;
  std::optional<graph::engine::WriterLockGuard> lock_;
  StampRead stamp_;
  std::uint64_t clean_generation_ = 0;
  std::uint64_t seen_generation_ = 0;
  std::optional<graph::engine::Graph> snapshot_;
  bool hold_ = false;
};

}  // namespace tessel::mcp::tools
