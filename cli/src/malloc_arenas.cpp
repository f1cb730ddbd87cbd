#include <malloc.h>

#include <cstdlib>

#include "cli_entry.hpp"

namespace vantrel::cli {

void limit_malloc_arenas(std::span<const std::string> arguments) {
  // Four arenas keep a load's threads from queueing on one lock, and cost 256 MiB of address space at the
  // most. A build parses on a thread per core, each allocating its records all the time: on four arenas its
  // parser threads queue on their locks (a build of the Python standard library took about 18% longer than on
  // eight, at the same peak memory), so a build has eight, 512 MiB of address space at the most.
  const bool build = arguments.size() > 1 && arguments[1] == "build";
  const int arenas = build ? 8 : 4;
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) ::mallopt(M_ARENA_MAX, arenas);
}

}  // namespace vantrel::cli
