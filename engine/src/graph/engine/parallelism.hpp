#pragma once

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/thread_start.hpp"
#include "graph/parallel/worker_team.hpp"

// The engine's CPU-count policy as front ends size their own threads by it, its way of starting a thread
// that answers a refused start as a value, and its team of helper threads kept between steps.
namespace tessel::graph::engine {

using parallel::available_parallelism;
using parallel::SideTask;
using parallel::Thread;
using parallel::WorkerTeam;

}  // namespace tessel::graph::engine
