#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "graph/parallel/worker_pool.hpp"

// The pool on which one engine's statements run their data-parallel regions. It is started by the first
// region that goes parallel, never when the engine is made, and lives as long as its owner. Its width comes
// from TESSEL_QUERY_THREADS (read when the pool starts) when that holds a valid positive count, else from
// the available parallelism; its workers are named "tessel-query-N" and run on 8 MiB stacks, because region
// bodies may recurse deeply (pattern expansion, nested expressions). The workers are its own threads, so
// neither their number nor their stacks change anything for the rest of the process.
namespace tessel::graph::parallel {

inline constexpr std::size_t kQueryWorkerStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kQueryThreadNamePrefix = "tessel-query-";

// The width a TESSEL_QUERY_THREADS value asks for: an optional '+' and decimal digits only, fitting 64 bits
// and above zero; none for anything else (and for an unset variable).
std::optional<std::uint64_t> query_threads_from_text(std::optional<std::string_view> text);

class QueryPool {
 public:
  // `width`: the pool's width; none takes it from the environment as described above.
  explicit QueryPool(std::optional<std::uint64_t> width = std::nullopt) : asked_width_(width) {}
  QueryPool(const QueryPool&) = delete;
  QueryPool& operator=(const QueryPool&) = delete;

  // Whether the pool exists (starting it on the first call); false when it could not be started.
  bool available();
  // The pool's width, starting it on first use; none when it could not be started.
  std::optional<std::size_t> width();

  // Calls `item(i)` for every i below `count` on the pool's workers, in runs of consecutive items, and
  // returns when all are done: a plain thread hands the work over and waits, a thread of this pool takes
  // part. An item that answers false ends its run and keeps the runs not yet started from starting. A
  // fault inside an item stops the runs not yet started and is raised again on the calling thread.
  // Requires available().
  void run_items(std::size_t count, const std::function<bool(std::size_t)>& item);

 private:
  std::optional<std::uint64_t> asked_width_;
  std::once_flag started_;
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace tessel::graph::parallel
