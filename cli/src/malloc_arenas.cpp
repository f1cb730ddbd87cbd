#include <malloc.h>

#include <cstdlib>

#include "cli_entry.hpp"

namespace vantrel::cli {

void limit_malloc_arenas() {
  // Four arenas keep the load's and the build's threads from queueing on one lock, and cost 256 MiB of
  // address space at the most.
  constexpr int kArenas = 4;
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) ::mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace vantrel::cli
