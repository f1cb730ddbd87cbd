#include "tools/writer_lease.hpp"

#include <algorithm>
#include <limits>

namespace tessel::mcp::tools {

namespace {

// Long enough to ride out another server's save, short enough that a tool call never hangs on a held file.
constexpr std::chrono::milliseconds kLockWait{250};

}  // namespace

WriterLease::WriterLease(std::filesystem::path path, std::optional<std::string> label, StampRead stamp,
                         std::uint64_t generation)
    : path_(std::move(path)),
      label_(std::move(label)),
      stamp_(std::move(stamp)),
      clean_generation_(generation),
      seen_generation_(generation) {}

void WriterLease::raise_seen(const graph::engine::Graph& served) {
  seen_generation_ = std::max(seen_generation_, graph::engine::graph_generation(served));
}

std::optional<lease::Refusal> WriterLease::take_lock() {
  auto taken = graph::engine::acquire_writer_lock(path_, kLockWait, label_);
  if (auto* busy = std::get_if<graph::engine::WriterLockBusy>(&taken)) {
    return lease::Held{std::move(busy->holder), std::move(busy->error.message)};
  }
  if (auto* error = std::get_if<tessel::error::IoError>(&taken))
    return lease::Failed{graph::engine::writer_lock_failure_text(path_, error->message)};
  lock_.emplace(std::move(std::get<graph::engine::WriterLockGuard>(taken)));
  return std::nullopt;
}

std::expected<bool, lease::Refusal> WriterLease::acquire(const graph::engine::Graph& served) {
  if (lock_) {
    raise_seen(served);
    return false;
  }
  if (auto refused = take_lock()) return std::unexpected(std::move(*refused));
  auto current = read_stamp(path_);
  if (!current || *current != stamp_) {
    lock_.reset();
    if (!current) return std::unexpected(lease::Failed{std::move(current.error())});
    return std::unexpected(lease::Stale{path_});
  }
  // A second handle of the graph: the first write copies the graph and leaves this one as it was.
  snapshot_ = served;
  raise_seen(served);
  return true;
}

std::uint64_t WriterLease::adopt_lock(graph::engine::WriterLockGuard lock, const graph::engine::Graph& served,
                                      bool hold) {
  lock_.reset();  // a lock held before is given up first, never beside the new one
  lock_.emplace(std::move(lock));
  hold_ = hold;
  // A snapshot already kept is older than any write the adopted lock may cover, so it is the one to put back.
  if (!snapshot_) snapshot_ = served;
  raise_seen(served);
  return graph::engine::graph_generation(served);
}

bool WriterLease::release(graph::engine::Graph& served) {
  raise_seen(served);
  bool restored = false;
  if (snapshot_) {
    served = std::move(*snapshot_);
    snapshot_.reset();
    // Above every generation a reader may have seen, so views of the abandoned writes are rebuilt.
    const std::uint64_t next =
        seen_generation_ == std::numeric_limits<std::uint64_t>::max() ? seen_generation_ : seen_generation_ + 1;
    graph::engine::set_graph_generation(served, next);
    clean_generation_ = next;
    seen_generation_ = next;
    restored = true;
  }
  lock_.reset();
  hold_ = false;
  return restored;
}

std::expected<std::optional<std::string>, lease::Refusal> WriterLease::save(graph::engine::Graph& served) {
  if (!lock_) {
    if (auto refused = take_lock()) return std::unexpected(std::move(*refused));
  }
  auto current = read_stamp(path_);
  if (!current) return std::unexpected(lease::Failed{std::move(current.error())});
  if (*current != stamp_) {
    if (!has_unsaved_changes(served) && !hold_) lock_.reset();
    return std::unexpected(lease::Stale{path_});
  }
  std::optional<std::string> warning;
  graph::engine::SaveOptions options;
  options.on_warning = [&](std::string_view text) { warning = std::string(text); };
  if (auto saved = graph::engine::save_graph(served, path_, options); !saved) {
    return std::unexpected(lease::Failed{std::move(saved.error())});
  }
  auto written = read_stamp(path_);
  if (!written) return std::unexpected(lease::Failed{std::move(written.error())});
  stamp_ = std::move(*written);
  clean_generation_ = graph::engine::graph_generation(served);
  raise_seen(served);
  snapshot_.reset();
  if (!hold_) lock_.reset();
  return warning;
}

void WriterLease::rebind(std::filesystem::path path, StampRead stamp) {
  lock_.reset();
  hold_ = false;
  path_ = std::move(path);
  stamp_ = std::move(stamp);
}

}  // namespace tessel::mcp::tools
