#pragma once

#include <set>
#include <string>

#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
class DuplicateIdCollector;
}

namespace tessel::graph::languages::cypher {
class MatchNamesStore;
}

namespace tessel::graph::languages::cypher::planner {

// What a pass may read besides the statement: the graph it will run on, the call's parameters, and whether
// the statement runs under a valid-time guard (counts kept by the storage do not respect one). The nested
// queries of the statement are optimised with the passes it switched off (`skip_passes`, `fusions_off`) and
// two scopes: the names bound when the plan starts (`outer_scope`) and the names that stay bound through
// every WITH of it (`import_scope`, the imports of a CALL (a, b) { } or CALL (*) { } body).
struct PassContext {
  const dir_graph::DirGraph& graph;
  const param::QueryParams& params;
  bool guarded = false;
  const std::set<std::string>* skip_passes = nullptr;
  bool fusions_off = false;
  std::set<std::string> outer_scope = {};
  std::set<std::string> import_scope = {};
  // Where an id index an estimate builds warns of repeated ids: the statement's collector, or standard error.
  dir_graph::DuplicateIdCollector* duplicate_ids = nullptr;
  // Where the MATCH steps of the statement's plans find their slot names: the parsed statement's; none, and
  // each plan makes its own.
  MatchNamesStore* match_names = nullptr;
};

}  // namespace tessel::graph::languages::cypher::planner
