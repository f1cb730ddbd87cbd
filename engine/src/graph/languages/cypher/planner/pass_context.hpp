#pragma once

#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace tessel::graph::languages::cypher::planner {

// What a pass may read besides the statement: the graph it will run on, the call's parameters, and whether
// the statement runs under a valid-time guard (counts kept by the storage do not respect one).
struct PassContext {
  const dir_graph::DirGraph& graph;
  const param::QueryParams& params;
  bool guarded = false;
};

}  // namespace tessel::graph::languages::cypher::planner
