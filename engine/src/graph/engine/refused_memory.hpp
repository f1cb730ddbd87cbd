#pragma once

namespace tessel::graph::engine {

// Hands back to the system the memory a refused statement has just freed. A statement refused at a ceiling
// (or out of memory) frees what it built up to that ceiling, in the arenas of the threads that built it; the
// allocator keeps those pages for its next requests, so a served graph would otherwise stay near the peak
// of every hostile statement it refused. Called at the engine's statement entries once a statement has
// failed, never inside one; a statement that succeeds keeps the allocator's pages for the next.
void release_refused_memory() noexcept;

}  // namespace tessel::graph::engine
