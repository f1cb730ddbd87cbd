/*
 * Decides whether timing lines are wanted and prints the time elapsed since a given start.
 */
#include "builder/shared/build_timing.hpp"

#include <cstdio>
#include <cstdlib>

namespace vantrel::ingest {

bool timing_enabled(bool verbose) { return verbose || std::getenv("TESSEL_CODE_TREE_VERBOSE") != nullptr; }

void write_timing(std::string_view label, BuildClock::time_point start, std::string_view suffix) {
  const double seconds = std::chrono::duration<double>(BuildClock::now() - start).count();
  // The explicit lengths are needed because a string view need not end in a null character.
  std::fprintf(stderr, "[timing] %.*s: %.3fs%.*s\n", static_cast<int>(label.size()), label.data(), seconds,
               static_cast<int>(suffix.size()), suffix.data());
}

}  // namespace vantrel::ingest
