#pragma once

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/thread_start.hpp"

// The engine's CPU-count policy as front ends size their own threads by it, and its way of starting a thread
// that answers a refused start as a value.
namespace tessel::graph::engine {

using parallel::available_parallelism;
using parallel::SideTask;
using parallel::Thread;

}  // namespace tessel::graph::engine
