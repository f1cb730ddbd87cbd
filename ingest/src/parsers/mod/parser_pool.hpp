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

namespace vantrel::ingest {

// A fault (an exception) raised by one item of a parallel job, with the item's index.
struct ItemFault {
  std::size_t index = 0;
  std::string message;
  bool out_of_memory = false;  // the item's allocation failed (std::bad_alloc)
};

// The worker pool reserved for parsing. Its threads are named after their index and get large stacks, because
// grammar walks recurse deeply on pathological sources; that is why it is hand-written rather than borrowed
// from a data-parallel library whose threads can be neither named nor sized.
class ParserPool {
 public:
  static constexpr std::size_t kStackBytes = 16u * 1024u * 1024u;
  static constexpr std::string_view kThreadNamePrefix = "tessel-parser-";

  // Starts `width` threads (at least one). Fails with the system's description when a thread cannot start.
  static std::expected<std::unique_ptr<ParserPool>, std::string> create(unsigned width,
                                                                        std::size_t stack_bytes = kStackBytes);

  ParserPool(const ParserPool&) = delete;
  ParserPool& operator=(const ParserPool&) = delete;
  ~ParserPool();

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
  // thread name, so from index 10 on the prefix gives up its last characters to keep every index whole and
  // every name distinct ("tessel-parser10", "tessel-parse100").
  static std::string thread_name(unsigned index);

  struct Job;
  struct Shared;

 private:
  explicit ParserPool(std::shared_ptr<Shared> shared);
  std::vector<ItemFault> run_job(std::size_t count, void (*run)(void*, std::size_t), void* context);

  std::shared_ptr<Shared> shared_;
  std::vector<pthread_t> threads_;
};

// The process-wide parser pool, built on first use with the available parallelism as its width and kept for
// the life of the process. When it cannot be built, this and every later call raise the internal fault
// "failed to build tessel parser thread pool: <reason>".
ParserPool& parser_pool();

}  // namespace vantrel::ingest
