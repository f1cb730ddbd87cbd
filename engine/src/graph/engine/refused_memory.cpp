/*
 * Returns freed heap pages through glibc's `malloc_trim`, keeping no padding.
 */
#include "graph/engine/refused_memory.hpp"

#include <malloc.h>

namespace tessel::graph::engine {

void release_refused_memory() noexcept { (void)::malloc_trim(0); }

}  // namespace tessel::graph::engine
