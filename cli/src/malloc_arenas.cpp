#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "graph/engine/parallelism.hpp"

#include "cli_entry.hpp"

namespace vantrel::cli {

int malloc_arena_limit(std::span<const std::string> arguments, unsigned parallelism) {
  // Four arenas keep a load's threads from queueing on one lock, and cost 256 MiB of address space at the
  // most. A build parses on a thread per processor, each allocating its records all the time: on fewer arenas
  // than parser threads they queue on the arenas' locks (a build of the Python standard library on four took
  // about 18% longer than on eight; one of the Go standard library on 15 processors, about 10% longer on eight
  // than on sixteen), so a build has one arena per parser thread and one for the calling thread, eight at the
  // least: 64 MiB of address space a processor.
  const bool build = arguments.size() > 1 && arguments[1] == "build";
  if (!build) return 4;
  return static_cast<int>(std::max(8u, std::min(parallelism, 4096u) + 1));
}

void limit_malloc_arenas(std::span<const std::string> arguments) {
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
  ::mallopt(M_ARENA_MAX, malloc_arena_limit(arguments, tessel::graph::engine::available_parallelism()));
}

}  // namespace vantrel::cli
