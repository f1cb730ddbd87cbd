#pragma once

#include "graph/parallel/available_parallelism.hpp"

// The engine's CPU-count policy as front ends size their own threads by it.
namespace tessel::graph::engine {

using parallel::available_parallelism;

}  // namespace tessel::graph::engine
