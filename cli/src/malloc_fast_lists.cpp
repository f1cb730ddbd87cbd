#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "cli_entry.hpp"

namespace vantrel::cli {

void merge_small_frees_at_once() {
  // The C library parks small freed blocks on per-size fast lists and merges them with their neighbours only
  // when a larger request next comes. A served call frees the previous call's answer and rows, some thousands
  // of small blocks, after its answer is out; left on the fast lists, their merging fell on the next statement's
  // first large allocation (about an eighth of the statement's own time for the callers of a hot function).
  // Merged as they are freed, the cost stays with the frees, most of which run after the answer.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, "glibc.malloc.mxfast") == nullptr) ::mallopt(M_MXFAST, 0);
}

}  // namespace vantrel::cli
