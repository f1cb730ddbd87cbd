#pragma once

#include "graph/explore/explore_report.hpp"

// The exploration report of a code graph as the front ends reach it: a free-text topic answered with the
// matching entities, their neighbourhood and, from inside the source roots, their source.
namespace tessel::graph::engine {

using explore::explore_report;
using explore::ExploreOptions;

}  // namespace tessel::graph::engine
