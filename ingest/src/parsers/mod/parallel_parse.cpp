#include "parsers/mod/parallel_parse.hpp"

#include <cstdio>
#include <new>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

std::vector<ParseResult> parse_in_parallel(std::span<const ParseTask> tasks, const std::filesystem::path& base,
                                           ParserPool& pool, SourceReadObserver* observer,
                                           const std::atomic<bool>* cancel) {
  // Pre-sized slots, one per task: each thread writes only its own slot, so order needs no lock or sort.
  std::vector<ParseResult> results(tasks.size());
  const std::vector<ItemFault> faults = pool.for_each_index(tasks.size(), [&](std::size_t index) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
    results[index] = tasks[index].parser->parse_file(tasks[index].path, base, observer);
  });
  // Memory running out is no fault of one file: the parse cannot go on, and a graph missing the files whose
  // parse ran out would pass for a complete one, so it ends the whole parse on the calling thread.
  for (const ItemFault& fault : faults) {
    if (fault.out_of_memory) throw std::bad_alloc();
  }
  for (const ItemFault& fault : faults) {
    std::fprintf(stderr, "internal error: parser fault in %s: %s\n",
                 utf8_lossy(tasks[fault.index].path.native()).c_str(), fault.message.c_str());
  }
  return results;
}

}  // namespace vantrel::ingest
