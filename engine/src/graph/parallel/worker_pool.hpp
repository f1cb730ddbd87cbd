#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessel::graph::parallel {

// A fault (an exception) raised by one item of a parallel job, with the item's index.
struct ItemFault {
  std::size_t index = 0;
  std::string message;
  bool out_of_memory = false;  // the item's allocation failed (std::bad_alloc)
};

// A pool of threads named after a prefix and their index, each with a stack of a chosen size. Pools whose work
// recurses deeply (grammar walks, statement regions) need both, and a data-parallel library can set stack
// sizes only for the whole process, which would reach into a host program's own use of it; hence this
// hand-written pool, one per owner, that touches nothing outside itself.
class WorkerPool {
 public:
  // Starts `width` threads (at least one) named thread_name(name_prefix, index), each with `stack_bytes` of
  // stack. Fails with the system's description when a thread cannot start.
  static std::expected<std::unique_ptr<WorkerPool>, std::string> create(unsigned width, std::string_view name_prefix,
                                                                        std::size_t stack_bytes);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  unsigned width() const { return static_cast<unsigned>(threads_.size()); }

  // True on one of this pool's own threads.
  bool owns_current_thread() const;

  // Calls `body(i)` for every i in [0, count) on the pool's threads and blocks until all calls have returned.
  // On a thread of this pool the caller takes part in the work, so nested use cannot deadlock; any other
  // thread only waits. A fault in one call does not stop the others: it is caught and returned, by index, an
  // exhausted allocation flagged as such.
  template <typename Body>
  std::vector<ItemFault> for_each_index(std::size_t count, Body&& body) {
    using Decayed = std::remove_reference_t<Body>;
    return run_job(count, [](void* context, std::size_t index) { (*static_cast<Decayed*>(context))(index); },
                   static_cast<void*>(&body));
  }

  // The kernel name of thread `index`: the prefix followed by the decimal index. Linux keeps 15 bytes of a
  // thread name, so once the name would be longer the prefix gives up its last characters to keep every index
  // whole and every name distinct ("tessel-parser10", "tessel-parse100").
  static std::string thread_name(std::string_view prefix, unsigned index);

  struct Job;
  struct Shared;

 private:
  explicit WorkerPool(std::shared_ptr<Shared> shared);
  std::vector<ItemFault> run_job(std::size_t count, void (*run)(void*, std::size_t), void* context);

  std::shared_ptr<Shared> shared_;
  std::vector<pthread_t> threads_;
};

}  // namespace tessel::graph::parallel
